// libFuzzer harness: the run-time library's loader and evaluator over one
// input.  The first byte chooses the load (bit 0 HE_CHECK, bit 1 in place);
// the rest is the description.  It is loaded from memory and from a memory
// file, by descriptor and by path, mapped and read: every load gives the
// same code.  When it loads, strings cut from the input are evaluated and
// compared with the tests' oracle of the emitted function, and the input
// is tried as a key list too, the same ways.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "hasheval.h"
#include "oracle.h"

namespace {

// A memory file holding the bytes, or -1.
int memfile(const void *data, size_t size)
{
    int fd = memfd_create("hashevalfuzz", MFD_CLOEXEC);
    if (fd < 0)
        return -1;
    if (size > 0 && write(fd, data, size) != static_cast<ssize_t>(size)) {
        close(fd);
        return -1;
    }
    return fd;
}

// The load of the bytes from a file: by descriptor or by its path, mapped
// or read (way 0 to 3).
int loadfile(hefunc **f, int fd, int way, int flags, heerror *err)
{
    int copy = way & 1 ? HE_COPY : 0;
    if (way & 2)
        return heloadfd(f, fd, (flags & HE_CHECK) | copy, err);
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    return heload(f, path.c_str(), (flags & HE_CHECK) | copy, err);
}

int loadkeysfile(hekeys **k, const hefunc *f, int fd, int way, int flags, heerror *err)
{
    int copy = way & 1 ? HE_COPY : 0;
    if (way & 2)
        return heloadkeysfd(k, f, fd, (flags & HE_CHECK) | copy, err);
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    return heloadkeys(k, f, path.c_str(), (flags & HE_CHECK) | copy, err);
}

// A failed load leaves no object and a code with its one line.
void failedwell(const void *object, int rc, const heerror &err)
{
    if (object || err.code != rc || !std::memchr(err.msg, 0, sizeof err.msg) || err.msg[0] == 0)
        __builtin_trap();
}

int32_t le(const uint8_t *p)
{
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

// A binary description's values, read from the input itself, with the
// header the library gives: the oracle's evaluation of the emitted
// function, apart from the library's; text descriptions are only run, not
// compared.
described plain(const heheader *h, const uint8_t *g)
{
    described x{};
#define HEADFIELD_COPY(name, type) x.name = h->name;
    HEADFIELDS(HEADFIELD_COPY)
#undef HEADFIELD_COPY
    size_t values = static_cast<size_t>(h->n) + static_cast<size_t>(h->d) * static_cast<size_t>(h->maxlen) * 256;
    for (size_t i = 0; i < values; i++)
        (i < static_cast<size_t>(h->n) ? x.g : x.t).push_back(le(g + 4 * i));
    return x;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    int flags = (data[0] & 1 ? HE_CHECK : 0) | (data[0] & 2 ? HE_INPLACE : 0);
    const uint8_t *desc = data + 1;
    size_t dsize = size - 1;
    hefunc *f = nullptr;
    heerror err;
    int rc = heloadmem(&f, desc, dsize, flags, &err);
    if (rc != HE_OK)
        failedwell(f, rc, err);
    // The same load from a file, each way: the same code, and the same
    // message but for a system call's.
    std::vector<hefunc *> files;
    int fd = memfile(desc, dsize);
    for (int way = 0; fd >= 0 && way < 4; way++) {
        hefunc *g = nullptr;
        heerror ferr;
        int frc = loadfile(&g, fd, way, flags, &ferr);
        if (frc != rc || (rc != HE_OK && std::strcmp(ferr.msg, err.msg) != 0))
            __builtin_trap();
        if (frc != HE_OK)
            failedwell(g, frc, ferr);
        else
            files.push_back(g);
    }
    if (fd >= 0)
        close(fd);
    if (rc != HE_OK)
        return 0;
    const heheader *h = hehead(f);
    if (h->size != sizeof *h || hememory(f) < 4 * (static_cast<size_t>(h->n) + static_cast<size_t>(h->d) * h->maxlen * 256))
        __builtin_trap();
    described x{};
    if (h->binary) {
        // The binary part starts after the flag and its white space.
        size_t at = dsize - 56 - 4 * (static_cast<size_t>(h->n) + static_cast<size_t>(h->d) * h->maxlen * 256);
        x = plain(h, desc + at + 56);
    }
    // Strings cut from the input: every length from each of a few starts,
    // up to a bound; then all of them through heevalmany.
    std::vector<const void *> cut;
    std::vector<size_t> cutlen;
    std::vector<int> values;
    for (size_t start = 0; start < size; start += 1 + size / 8)
        for (size_t len = 0; start + len <= size && len <= 64; len++) {
            int v = heeval(f, data + start, len);
            int64_t want;
            cut.push_back(data + start);
            cutlen.push_back(len);
            values.push_back(v);
            if (v < -(h->m - 1) || v > h->m - 1)
                if (v != -1)
                    __builtin_trap();
            if ((flags & HE_CHECK) && v < -1)
                __builtin_trap();
            if (h->binary && value(x, data + start, len, {true, true, false}, want) && want != v)
                __builtin_trap();
        }
    std::vector<int> many(cut.size());
    heevalmany(f, cut.size(), cut.data(), cutlen.data(), many.data());
    if (many != values)
        __builtin_trap();
    for (hefunc *g : files) {
        heevalmany(g, cut.size(), cut.data(), cutlen.data(), many.data());
        if (many != values || hehead(g)->n != h->n)
            __builtin_trap();
        hefree(g);
    }
    // The input as the key list, from memory and from a file, with the
    // key check as the first byte says: mostly refused, sometimes the
    // function's.
    hekeys *k = nullptr;
    int krc = heloadkeysmem(&k, f, data, size, flags, &err);
    if (krc == HE_OK) {
        size_t count = hekeycount(k);
        if ((count != static_cast<size_t>(h->m) && !(count == 0 && h->m == 1)) ||
            hekeysmemory(k) > size + 8 * count + 4096)
            __builtin_trap();
        for (size_t i = 0; i < count && i < 64; i++)
            helookup(k, data, i);
        hekeysfree(k);
    } else {
        failedwell(k, krc, err);
    }
    if ((fd = memfile(data, size)) >= 0) {
        for (int way = 0; way < 4; way++) {
            heerror ferr;
            k = nullptr;
            int frc = loadkeysfile(&k, f, fd, way, flags, &ferr);
            if (frc != krc || (krc != HE_OK && std::strcmp(ferr.msg, err.msg) != 0))
                __builtin_trap();
            hekeysfree(k);
        }
        close(fd);
    }
    // A list of m keys cut from the input, of 8 lengths from one that the
    // first byte chooses (so that slots of every width are taken): each
    // string, a key or a key with a byte changed, is found exactly where
    // its value names a key equal to it.
    if (h->m <= 256) {
        std::vector<std::string> keys;
        std::string list;
        size_t shortest = static_cast<size_t>(data[0] >> 2) % 32;
        for (int32_t i = 0; i < h->m; i++) {
            size_t at = (static_cast<size_t>(i) * 7) % size, len = shortest + static_cast<size_t>(i) % 8;
            std::string key;
            for (size_t j = 0; j < len; j++) {
                uint8_t b = data[(at + j) % size];
                key += static_cast<char>(b == 0 || b == '\n' ? 'k' : b);
            }
            keys.push_back(key);
            list += key + "\n";
        }
        // With the check, the list loads when each key has its index.
        bool indexed = true;
        for (size_t i = 0; i < keys.size(); i++)
            indexed = indexed && heeval(f, keys[i].data(), keys[i].size()) == static_cast<int>(i);
        krc = heloadkeysmem(&k, f, list.data(), list.size(), flags, &err);
        if (krc != (indexed || !(flags & HE_CHECK) ? HE_OK : HE_EKEYS))
            __builtin_trap();
        if (krc != HE_OK)
            flags &= ~HE_CHECK;
        if (krc != HE_OK && heloadkeysmem(&k, f, list.data(), list.size(), flags, &err) != HE_OK)
            __builtin_trap();
        if (hekeycount(k) != keys.size())
            __builtin_trap();
        std::vector<std::string> probe;
        std::vector<int> found;
        for (size_t i = 0; i < 2 * keys.size() + 8; i++) {
            std::string s = i < keys.size() ? keys[i]
                            : i < 2 * keys.size()
                                ? keys[i - keys.size()]
                                : std::string(reinterpret_cast<const char *>(data), std::min(size, i));
            if (i >= keys.size() && i < 2 * keys.size() && !s.empty())
                s[i % s.size()] = static_cast<char>(s[i % s.size()] ^ 1);
            int v = heeval(f, s.data(), s.size());
            int want = v >= 0 && keys[static_cast<size_t>(v)] == s ? v : -1;
            if (helookup(k, s.data(), s.size()) != want)
                __builtin_trap();
            probe.push_back(s);
            found.push_back(want);
        }
        std::vector<const void *> key;
        std::vector<size_t> len;
        for (const std::string &s : probe) {
            key.push_back(s.data());
            len.push_back(s.size());
        }
        std::vector<int> indexes(probe.size());
        helookupmany(k, probe.size(), key.data(), len.data(), indexes.data());
        if (indexes != found)
            __builtin_trap();
        hekeysfree(k);
    }
    hefree(f);
    return 0;
}
