// The build call: hashgen's run on keys in memory, and the description
// written from a loaded function.  Nothing here prints or exits: hashgen's
// checks throw on this thread (checksthrow), and every end is a code.

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "build.h"
#include "words.h"
#include "write.h"

extern "C" {
#include "func.h"
}

namespace {

// A line of a key list, with its newline, fits in a read of linemax bytes.
constexpr size_t longestkey = linemax - 1;

// The keys, NUL-ended in one allocation of their own, as the run reads
// them; after the run the NULs become newlines, for the key list.
struct copied {
    keyset set{};
    unsigned char *text = nullptr;
    size_t bytes = 0;
    ~copied()
    {
        std::free(set.first);
        std::free(text);
    }
};

int keyfault(heerror *err, const char *what, size_t line, long long byte)
{
    return hasheval_seterr(err, HE_EKEYS, byte, "savekey (keys): check failed: %s; at line %zu", what, line);
}

// The checks hashgen makes of a line, for key i at byte: under 4096 bytes,
// no NUL; and, for the key list, no newline.
int checkkey(const unsigned char *key, size_t len, size_t i, long long byte, heerror *err)
{
    if (i >= static_cast<size_t>(INT_MAX))
        return keyfault(err, "the line number fits an int", i + 1, byte);
    if (len > longestkey)
        return keyfault(err, "the line is shorter than 4096 bytes", i + 1, byte);
    if (len > 0 && std::memchr(key, '\0', len))
        return keyfault(err, "the line holds no NUL byte", i + 1, byte);
    if (len > 0 && std::memchr(key, '\n', len))
        return keyfault(err, "the key holds no newline", i + 1, byte);
    return HE_OK;
}

// Key i's faults, as hebuild checks them: a null pointer, then checkkey's.
int checkone(const void *const *keys, const size_t *lens, size_t i, heerror *err)
{
    auto *key = static_cast<const unsigned char *>(keys[i]);
    if (!key && lens[i] > 0)
        return hasheval_seterr(err, HE_EINVAL, -1, "a null pointer for key %zu", i + 1);
    return checkkey(key, lens[i], i, -1, err);
}

// The first fault of the keys before key upto, if any.
int checkkeys(const void *const *keys, const size_t *lens, size_t upto, heerror *err)
{
    for (size_t i = 0; i < upto; i++) {
        auto *key = static_cast<const unsigned char *>(keys[i]);
        size_t len = lens[i];
        if ((!key && len > 0) || i >= static_cast<size_t>(INT_MAX) || len > longestkey || nulornewline(key, len)) {
            int rc = checkone(keys, lens, i, err);
            if (rc != HE_OK)
                return rc;
        }
    }
    return HE_OK;
}

int nomem(heerror *err)
{
    return hasheval_seterr(err, HE_ENOMEM, -1, "%s", nomemoryline);
}

// Room for count keys of bytes in all.
int makeroom(copied &c, size_t count, size_t bytes, heerror *err)
{
    c.set.first = static_cast<unsigned char **>(std::malloc((count > 0 ? count : 1) * sizeof(unsigned char *)));
    c.text = static_cast<unsigned char *>(std::malloc(bytes + count + 1));
    if (!c.set.first || !c.text)
        return nomem(err);
    c.set.last = c.set.limit = c.set.first;
    return HE_OK;
}

void add(copied &c, const unsigned char *key, size_t len)
{
    unsigned char *to = c.text + c.bytes;
    if (len > 0)
        std::memcpy(to, key, len);
    to[len] = 0;
    c.bytes += len + 1;
    *c.set.last++ = to;
    c.set.longest = std::max(c.set.longest, static_cast<int32_t>(len));
}

struct optionrange {
    const char *name;
    long long value, lo, hi;
};

int checkoptions(const hebuildopts *o, heerror *err)
{
    if (o->size != sizeof *o)
        return hasheval_seterr(err, HE_EINVAL, -1, "the options' size is %u, not %zu: set them with hebuildinit",
                               static_cast<unsigned>(o->size), sizeof *o);
    const optionrange rows[] = {
        {"d", o->d, 0, 3},
        {"maxlen", o->maxlen, 0, mostmaxlen},
        {"seed", o->seed, 0, INT32_MAX},
        {"tries", o->tries, 1, mosttries},
        {"jobs", o->jobs, 0, mostjobs},
    };
    for (const optionrange &r : rows)
        if (r.value < r.lo || r.value > r.hi || (r.name[0] == 'd' && r.value == 1))
            return hasheval_seterr(err, HE_EINVAL, -1, "%s is %lld, not from %lld to %lld%s", r.name, r.value, r.lo,
                                   r.hi, r.name[0] == 'd' ? " but 1" : "");
    if (!(o->ratio == 0 || (o->ratio > 0 && o->ratio <= mostratio)))
        return hasheval_seterr(err, HE_EINVAL, -1, "ratio is %g, not 0 or above 0 and at most %g", o->ratio,
                               mostratio);
    if (o->flags & ~(HE_FOLD | HE_SEED))
        return hasheval_seterr(err, HE_EINVAL, -1, "flags %#x: an unknown flag", static_cast<unsigned>(o->flags));
    return HE_OK;
}

// The run on ks: the function, or a code.
int run(hefunc **f, keyset *ks, const hebuildopts *given, heerror *err)
{
    hebuildopts defaults;
    hebuildinit(&defaults);
    const hebuildopts *o = given ? given : &defaults;
    buildoptions b;
    b.d = o->d;
    b.maxlen = o->maxlen;
    b.seed = o->seed;
    b.seedgiven = o->flags & HE_SEED;
    b.ratio = o->ratio;
    b.tries = o->tries;
    b.fold = o->flags & HE_FOLD;
    b.jobs = o->jobs;
    // The key list, when asked for, is made from the text.
    b.keepkeys = false;
    b.checkkeys = ks->lens != nullptr;
    b.smallalone = true;
    built made;
    failure why;
    if (buildrun(ks, b, made, why) != 0) {
        // Past the keys' checks, made above, a run fails for memory alone.
        int code = why.status == 1 ? HE_EREFUSED : HE_ENOMEM;
        return hasheval_seterr(err, code, -1, "%s", lineof(why));
    }
    *f = made.func;
    return HE_OK;
}

// The key list of f from text, bytes of lines; f is let go when it fails.
int keylist(hefunc **f, hekeys **k, const unsigned char *text, size_t bytes, heerror *err)
{
    int rc = heloadkeysmem(k, *f, text, bytes, 0, err);
    if (rc != HE_OK) {
        hefree(*f);
        *f = nullptr;
    }
    return rc;
}

// The run on the copied keys: the function, and the key list when k;
// after the run the NULs become newlines, for the key list.
int build(hefunc **f, hekeys **k, copied &c, const hebuildopts *o, heerror *err)
{
    int rc = run(f, &c.set, o, err);
    if (rc != HE_OK || !k)
        return rc;
    for (size_t i = 0; i < c.bytes; i++)
        if (c.text[i] == 0)
            c.text[i] = '\n';
    return keylist(f, k, c.text, c.bytes, err);
}

// The run on a caller's keys where they lie, which only folding changes:
// the addresses as the run takes them, and the lengths as given.  The key
// list, when asked for, is made after.
int buildborrowed(hefunc **f, hekeys **k, const void *const *keys, const size_t *lens, size_t count,
                  size_t bytes, int32_t longest, const hebuildopts *o, heerror *err)
{
    keyset ks{};
    ks.first = static_cast<unsigned char **>(std::malloc((count > 0 ? count : 1) * sizeof(unsigned char *)));
    if (!ks.first)
        return nomem(err);
    for (size_t i = 0; i < count; i++)
        ks.first[i] = const_cast<unsigned char *>(static_cast<const unsigned char *>(keys[i]));
    ks.last = ks.limit = ks.first + count;
    ks.longest = longest;
    ks.lens = lens;
    // The run may let the addresses go, and then leaves the set empty.
    int rc = run(f, &ks, o, err);
    std::free(ks.first);
    if (rc != HE_OK || !k)
        return rc;
    std::unique_ptr<unsigned char, decltype(&std::free)> text(
        static_cast<unsigned char *>(std::malloc(bytes + count + 1)), &std::free);
    if (!text) {
        hefree(*f);
        *f = nullptr;
        return nomem(err);
    }
    unsigned char *to = text.get();
    for (size_t i = 0; i < count; i++) {
        if (lens[i] > 0)
            std::memcpy(to, keys[i], lens[i]);
        to += lens[i];
        *to++ = '\n';
    }
    return keylist(f, k, text.get(), bytes + count, err);
}

int start(hefunc **f, hekeys **k, const hebuildopts *o, heerror *err)
{
    if (!f)
        return hasheval_seterr(err, HE_EINVAL, -1, "a null pointer for the function");
    *f = nullptr;
    if (k)
        *k = nullptr;
    return o ? checkoptions(o, err) : HE_OK;
}

int writeflags(int flags, heerror *err)
{
    if (flags & ~HE_BINARY)
        return hasheval_seterr(err, HE_EINVAL, -1, "flags %#x: an unknown flag", static_cast<unsigned>(flags));
    return HE_OK;
}

}  // namespace

void hebuildinit(hebuildopts *o)
{
    *o = hebuildopts{};
    o->size = sizeof *o;
    o->tries = 100;
}

int hebuild(hefunc **f, hekeys **k, const void *const *keys, const size_t *lens, size_t count,
            const hebuildopts *o, heerror *err)
{
    int rc = start(f, k, o, err);
    if (rc != HE_OK)
        return rc;
    if (count > 0 && (!keys || !lens))
        return hasheval_seterr(err, HE_EINVAL, -1, "a null pointer for the keys or their lengths");
    // The faults of a key that its pointer and length show; those of its
    // bytes are sought in the run's first pass over them, or here for a
    // copy.  Either way the fault named is the first key's with any.
    bool fold = o && (o->flags & HE_FOLD);
    if (fold && (rc = checkkeys(keys, lens, count, err)) != HE_OK)
        return rc;
    size_t bytes = 0, longest = 0;
    for (size_t i = 0; i < count; i++) {
        size_t len = lens[i];
        if ((!keys[i] && len > 0) || i >= static_cast<size_t>(INT_MAX) || len > longestkey)
            return checkkeys(keys, lens, i + 1, err);
        bytes += len;
        longest = std::max(longest, len);
    }
    if (!fold) {
        rc = buildborrowed(f, k, keys, lens, count, bytes, static_cast<int32_t>(longest), o, err);
        // A run that fails may have stopped short of a faulty key.
        if (rc != HE_OK) {
            heerror fault;
            if (checkkeys(keys, lens, count, &fault) != HE_OK) {
                if (err)
                    *err = fault;
                return fault.code;
            }
        }
        return rc;
    }
    copied c;
    if ((rc = makeroom(c, count, bytes, err)) != HE_OK)
        return rc;
    for (size_t i = 0; i < count; i++)
        add(c, static_cast<const unsigned char *>(keys[i]), lens[i]);
    return build(f, k, c, o, err);
}

int hebuildlines(hefunc **f, hekeys **k, const void *data, size_t size, const hebuildopts *o, heerror *err)
{
    int rc = start(f, k, o, err);
    if (rc != HE_OK)
        return rc;
    if (!data && size > 0)
        return hasheval_seterr(err, HE_EINVAL, -1, "a null pointer for the data");
    auto *p = static_cast<const unsigned char *>(data);
    size_t count = 0;
    for (size_t at = 0; at < size; count++) {
        auto *nl = static_cast<const unsigned char *>(std::memchr(p + at, '\n', size - at));
        size_t len = nl ? static_cast<size_t>(nl - (p + at)) : size - at;
        if ((rc = checkkey(p + at, len, count, static_cast<long long>(at), err)) != HE_OK)
            return rc;
        at += len + 1;
    }
    copied c;
    if ((rc = makeroom(c, count, size, err)) != HE_OK)
        return rc;
    for (size_t at = 0; at < size;) {
        auto *nl = static_cast<const unsigned char *>(std::memchr(p + at, '\n', size - at));
        size_t len = nl ? static_cast<size_t>(nl - (p + at)) : size - at;
        add(c, p + at, len);
        at += len + 1;
    }
    return build(f, k, c, o, err);
}

namespace {

// hewritefd, its failures naming the output name.
int writenamed(const hefunc *f, int fd, const std::string &name, int flags, heerror *err)
{
    if (!f)
        return hasheval_seterr(err, HE_EINVAL, -1, "a null pointer for the function");
    if (!f->g)
        return hasheval_seterr(err, HE_EINVAL, -1, "a function loaded with HE_PACK holds no g to write");
    int rc = writeflags(flags, err);
    if (rc != HE_OK)
        return rc;
    std::unique_ptr<output> out(new (std::nothrow) output);
    if (!out)
        return nomem(err);
    out->fd = fd;
    out->name = name.c_str();
    out->len = 0;
    bool throwing = checksthrow;
    checksthrow = true;
    try {
        writedescription(*out, f, flags & HE_BINARY, teamsize(0, static_cast<size_t>(f->h.n)));
        flush(*out);
    } catch (const checkfailed &e) {
        rc = hasheval_seterr(err, HE_ESYS, -1, "%s", e.line.c_str());
    } catch (const std::bad_alloc &) {
        rc = nomem(err);
    }
    checksthrow = throwing;
    return rc;
}

}  // namespace

int hewritefd(const hefunc *f, int fd, int flags, heerror *err)
{
    return writenamed(f, fd, fd == 1 ? "standard output" : "descriptor " + std::to_string(fd), flags, err);
}

int hewrite(const hefunc *f, const char *path, int flags, heerror *err)
{
    if (!f || !path)
        return hasheval_seterr(err, HE_EINVAL, -1, "a null pointer for the function or the path");
    int rc = writeflags(flags, err);
    if (rc != HE_OK)
        return rc;
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return hasheval_syserr(err, errno, path);
    rc = writenamed(f, fd, path, flags, err);
    // A failed write leaves no part of a description behind in a file; a
    // device or a pipe is left as it is.
    struct stat st;
    bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (close(fd) != 0 && rc == HE_OK)
        rc = hasheval_syserr(err, errno, path);
    if (rc != HE_OK && regular)
        unlink(path);
    return rc;
}
