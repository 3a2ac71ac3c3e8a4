// Arrays that end where a page that cannot be touched begins: a read or
// write one entry past the end faults at once, in any build.
#pragma once

#include <cstddef>
#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

template <typename T>
class guarded {
public:
    explicit guarded(size_t count) : count_(count)
    {
        size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        size_t bytes = count * sizeof(T);
        size_ = (bytes + page - 1) / page * page + page;
        void *p = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) {
            base_ = nullptr;
            return;
        }
        base_ = static_cast<char *>(p);
        mprotect(base_ + size_ - page, page, PROT_NONE);
        data_ = reinterpret_cast<T *>(base_ + size_ - page - bytes);
    }
    ~guarded()
    {
        if (base_)
            munmap(base_, size_);
    }
    guarded(const guarded &) = delete;
    guarded &operator=(const guarded &) = delete;
    T *data() { return data_; }
    T &operator[](size_t i) { return data_[i]; }
    bool ok() const { return base_ != nullptr; }

private:
    size_t count_, size_;
    char *base_;
    T *data_ = nullptr;
};
