// The process's allocators, counted and made to fail at the n'th call from
// when a test arms them: glibc's own beneath.  Under the sanitizers, whose
// allocators these would clash with, they are left out.  One file of a
// test program includes this.
#pragma once

#include <atomic>
#include <cerrno>
#include <cstddef>

namespace failalloc {

#ifdef SANITIZED
constexpr bool available = false;
inline void failat(long) {}
inline bool failed() { return false; }
inline long live() { return 0; }
#else
constexpr bool available = true;

inline std::atomic<long> calls{0}, target{0}, held{0};
inline std::atomic<bool> hit{false};

// From now, the n'th allocation fails; 0 for none.
inline void failat(long n)
{
    calls = 0;
    hit = false;
    target = n;
}

// Whether the allocation armed has failed.
inline bool failed()
{
    return hit;
}

// The blocks allocated and not yet freed, as counted here.
inline long live()
{
    return held;
}

inline bool fails()
{
    if (target == 0 || ++calls != target)
        return false;
    hit = true;
    errno = ENOMEM;
    return true;
}
#endif

}  // namespace failalloc

#ifndef SANITIZED
extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void *__libc_memalign(size_t, size_t);
void __libc_free(void *);

void *malloc(size_t n)
{
    void *p = failalloc::fails() ? nullptr : __libc_malloc(n);
    failalloc::held += p != nullptr;
    return p;
}

void *calloc(size_t n, size_t size)
{
    void *p = failalloc::fails() ? nullptr : __libc_calloc(n, size);
    failalloc::held += p != nullptr;
    return p;
}

void *realloc(void *p, size_t n)
{
    if (!p)
        return malloc(n);
    if (failalloc::fails())
        return nullptr;
    void *q = __libc_realloc(p, n);
    failalloc::held -= n == 0 && q == nullptr;
    return q;
}

void *memalign(size_t align, size_t n)
{
    void *p = failalloc::fails() ? nullptr : __libc_memalign(align, n);
    failalloc::held += p != nullptr;
    return p;
}

void *aligned_alloc(size_t align, size_t n)
{
    return memalign(align, n);
}

int posix_memalign(void **out, size_t align, size_t n)
{
    void *p = memalign(align, n);
    if (!p)
        return ENOMEM;
    *out = p;
    return 0;
}

void free(void *p)
{
    failalloc::held -= p != nullptr;
    __libc_free(p);
}
}
#endif
