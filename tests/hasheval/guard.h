// Arrays that end where a page that cannot be touched begins: a read or
// write one entry past the end faults at once, in any build.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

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

// Each string copied to end where a page that cannot be read begins, with
// no NUL after it: a read past a key faults.
struct pagekeys {
    std::vector<std::unique_ptr<guarded<char>>> mem;
    std::vector<const void *> key;
    std::vector<size_t> len;

    explicit pagekeys(const std::vector<std::string> &strings)
    {
        for (const std::string &s : strings) {
            mem.push_back(std::make_unique<guarded<char>>(s.size()));
            if (!mem.back()->ok())
                throw std::bad_alloc();
            std::memcpy(mem.back()->data(), s.data(), s.size());
            key.push_back(mem.back()->data());
            len.push_back(s.size());
        }
    }
};
