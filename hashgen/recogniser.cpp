// The recogniser's lookup file and header, as C that compiles cleanly as
// C89 to C17 and C++11 to C++20.

#include "recogniser.h"

#include <cstring>
#include <string>
#include <vector>

#include "write.h"

namespace {

bool namebyte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == '-' || c == '+';
}

std::string upper(std::string_view s)
{
    std::string u(s);
    for (char &c : u)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return u;
}

std::string num(size_t v)
{
    return std::to_string(v);
}

const unsigned char *keyat(const keyset *ks, size_t i)
{
    return ks->first[i];
}

size_t keylength(const keyset *ks, size_t i)
{
    return std::strlen(reinterpret_cast<const char *>(ks->first[i]));
}

struct lengths {
    size_t shortest, longest, pool;  // pool: every key and its NUL
};

lengths lengthsof(const keyset *ks)
{
    lengths l{0, 0, 0};
    for (size_t i = 0; i < keycount(ks); i++) {
        size_t n = keylength(ks, i);
        if (i == 0 || n < l.shortest)
            l.shortest = n;
        if (n > l.longest)
            l.longest = n;
        l.pool += n + 1;
    }
    return l;
}

// A key in a comment: no "*/" to end it early and no "/*" for -Wcomment.
std::string incomment(const unsigned char *key, size_t len)
{
    std::string q = cquote(key, len), s;
    for (size_t i = 0; i < q.size(); i++) {
        bool nextstar = i + 1 < q.size() && q[i + 1] == '*';
        if (q[i] == '/' && ((i > 0 && q[i - 1] == '*') || nextstar))
            s += "\\057";
        else
            s += q[i];
    }
    return s;
}

// Values ten to a line, in the layout of hashout's tables.
struct rows {
    output &o;
    int onrow = 0;
    void value(size_t v)
    {
        put(o, onrow == 0 ? "\t" : " ");
        put(o, num(v));
        put(o, ",");
        if (++onrow == 10)
            end();
    }
    void end()
    {
        if (onrow > 0)
            put(o, "\n");
        onrow = 0;
    }
};

// Bytes as integers, not string literals: one literal of every key would
// pass C89's 509 characters (and C99's 4095) for all but small sets, and
// split literals still count as one.  Each key is a row of its own, its
// text in a comment.
void writepool(output &o, const recogniser &r, const keyset *ks)
{
    put(o, "/* The keys, each ended by a NUL, in the order of their indexes. */\n");
    put(o, "static const unsigned char " + r.prefix + "pool[] = {\n");
    for (size_t i = 0; i < keycount(ks); i++) {
        const unsigned char *k = keyat(ks, i);
        size_t n = keylength(ks, i);
        put(o, "\t/* " + num(i) + " " + incomment(k, n) + " */\n");
        rows row{o};
        for (size_t j = 0; j <= n; j++)
            row.value(k[j]);
        row.end();
    }
    put(o, "};\n\n");
}

// Offsets in place of pointers: the table needs no relocation, and the
// narrowest type that holds them keeps it small.  The emitted function
// already needs an int of 32 bits.
void writestarts(output &o, const recogniser &r, const keyset *ks, size_t pool)
{
    put(o, "/* Where each key starts in " + r.prefix + "pool, and one past the last. */\n");
    put(o, std::string("static const unsigned ") + (pool <= 65535 ? "short " : "int ") + r.prefix +
               "start[] = {\n");
    rows row{o};
    size_t at = 0;
    for (size_t i = 0; i < keycount(ks); i++) {
        row.value(at);
        at += keylength(ks, i) + 1;
    }
    row.value(at);
    row.end();
    put(o, "};\n\n");
}

// A byte that no key holds gives 0, which no key holds either: the lookup
// rejects it at once, and the function never indexes a column past its
// tables.
void writebytes(output &o, const recogniser &r, const keyset *ks)
{
    bool held[256] = {};
    for (size_t i = 0; i < keycount(ks); i++)
        for (const unsigned char *p = keyat(ks, i); *p; p++)
            held[*p] = true;
    put(o, r.fold ? "/* Each byte folded to lower case, or 0 when no key holds it. */\n"
                  : "/* Each byte as it is, or 0 when no key holds it. */\n");
    put(o, "static const unsigned char " + r.prefix + "byte[256] = {\n");
    rows row{o};
    for (int c = 0; c < 256; c++) {
        int f = r.fold && c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
        row.value(held[f] ? static_cast<size_t>(f) : 0);
    }
    row.end();
    put(o, "};\n\n");
}

void writelengthtest(output &o, const lengths &l)
{
    if (l.shortest == l.longest)
        put(o, "\tif (len != " + num(l.longest) + ")\n");
    else if (l.shortest == 0)
        put(o, "\tif (len > " + num(l.longest) + ")\n");
    else
        put(o, "\tif (len < " + num(l.shortest) + " || len > " + num(l.longest) + ")\n");
    put(o, "\t\treturn -1;\n");
}

// Keys in slots of one size, when that costs at most twice the pool and
// its offsets: the key and its end are then one read from one place, and
// compared a word at a time.  The size holds the longest key and a NUL,
// in whole words of 8 bytes; 0 for the pool.
size_t slotsize(size_t count, const lengths &l)
{
    size_t slot = (l.longest + 1 + 7) / 8 * 8;
    size_t pooled = l.pool + (count + 1) * (l.pool <= 65535 ? 2 : 4);
    return slot <= 64 && count * slot <= 2 * pooled ? slot : 0;
}

// Zeros fill each slot past its key: the rows need no NUL of their own.
void writeslots(output &o, const recogniser &r, const keyset *ks, size_t slot)
{
    put(o, "/* The keys in the order of their indexes, each padded with zeros. */\n");
    put(o, "static const unsigned char " + r.prefix + "slot[][" + num(slot) + "] = {\n");
    for (size_t i = 0; i < keycount(ks); i++) {
        const unsigned char *k = keyat(ks, i);
        size_t n = keylength(ks, i);
        put(o, "\t/* " + num(i) + " " + incomment(k, n) + " */\n\t{");
        for (size_t j = 0; j < n; j++)
            put(o, (j > 0 ? ", " : "") + num(k[j]));
        put(o, n == 0 ? "0},\n" : "},\n");
    }
    put(o, "};\n\n");
}

// The first and the last byte of the keys of each length, a bit a byte
// value: most tokens that are no key stop here, before the function runs.
// Bytes as the lookup folds them; a byte of no key is 0, which no key ends
// or begins with.
void writeends(output &o, const recogniser &r, const keyset *ks, const lengths &l)
{
    std::vector<unsigned char> bits(2 * (l.longest + 1) * 32);
    for (size_t i = 0; i < keycount(ks); i++) {
        const unsigned char *k = keyat(ks, i);
        size_t n = keylength(ks, i);
        if (n == 0)
            continue;
        for (size_t end = 0; end < 2; end++) {
            unsigned char c = k[end == 0 ? 0 : n - 1];
            bits[(end * (l.longest + 1) + n) * 32 + c / 8] |= static_cast<unsigned char>(1u << (c % 8));
        }
    }
    put(o, "/* The first and the last byte of the keys of each length, a bit each. */\n");
    put(o, "static const unsigned char " + r.prefix + "ends[2][" + num(l.longest + 1) + "][32] = {\n");
    for (size_t end = 0; end < 2; end++) {
        put(o, "\t{\n");
        for (size_t n = 0; n <= l.longest; n++) {
            put(o, "\t\t{");
            for (size_t j = 0; j < 32; j++)
                put(o, (j > 0 ? ", " : "") + num(bits[(end * (l.longest + 1) + n) * 32 + j]));
            put(o, "},\n");
        }
        put(o, "\t},\n");
    }
    put(o, "};\n\n");
}

// The ends of the token against those of the keys of its length; the
// empty key has no ends, so a token of length 0 passes to the rest.
void writeendstest(output &o, const recogniser &r, const lengths &l)
{
    std::string p = r.prefix, t = l.shortest == 0 ? "\t\t" : "\t";
    if (l.shortest == 0)
        put(o, "\tif (len > 0) {\n");
    put(o, t + "first = " + p + "byte[(unsigned char)s[0]];\n" + t + "last = " + p +
               "byte[(unsigned char)s[len - 1]];\n" + t + "if (!(" + p + "ends[0][len][first >> 3] >> (first & 7) & " +
               p + "ends[1][len][last >> 3] >> (last & 7) & 1))\n" + t + "\treturn -1;\n");
    if (l.shortest == 0)
        put(o, "\t}\n");
}

// The ends table costs 64 bytes a length: past this it stays out.
constexpr size_t endsmax = 255;

// The token is checked and copied into buf, which ends it with a NUL,
// before the function reads it: the function reads to a NUL, and indexes
// its tables by bytes and positions that only keys' lengths and bytes keep
// in range.
void writecopy(output &o, const recogniser &r, const char *buf)
{
    put(o, std::string("\tfor (i = 0; i < len; i++)\n\t\tif ((") + buf + "[i] = " + r.prefix +
               "byte[(unsigned char)s[i]]) == 0)\n\t\t\treturn -1;\n");
}

// buf, zeroed first, holds the token as the slot holds a key: equal words
// are an equal key, its length included, and no branch waits on them.
void writeslotlookup(output &o, const recogniser &r, const lengths &l, size_t slot)
{
    std::string p = r.prefix, words = num(slot) + " / sizeof(unsigned long)";
    put(o, "int\n" + p + "lookup(const char *s, size_t len)\n{\n\tunsigned long buf[" + words +
               "] = {0}, key[" + words + "], diff = 0;\n\tunsigned char *b = (unsigned char *)buf;\n"
               "\tsize_t i;\n\tint h, first, last;\n\n");
    writelengthtest(o, l);
    writeendstest(o, r, l);
    writecopy(o, r, "b");
    put(o, "\th = " + p + "hash(b);\n\tmemcpy(key, " + p + "slot[h], sizeof key);\n"
           "\tfor (i = 0; i < sizeof key / sizeof key[0]; i++)\n\t\tdiff |= key[i] ^ buf[i];\n"
           "\treturn diff ? -1 : h;\n}\n\n");
}

void writepoollookup(output &o, const recogniser &r, const lengths &l)
{
    std::string p = r.prefix;
    bool ends = l.longest <= endsmax;
    put(o, "int\n" + p + "lookup(const char *s, size_t len)\n{\n\tunsigned char buf[" + num(l.longest + 1) +
               "];\n\tsize_t i;\n\tint h" + (ends ? ", first, last" : "") + ";\n\n");
    writelengthtest(o, l);
    if (ends)
        writeendstest(o, r, l);
    writecopy(o, r, "buf");
    put(o, "\tbuf[len] = 0;\n\th = " + p + "hash(buf);\n");
    put(o, "\tif ((size_t)(" + p + "start[h + 1] - " + p + "start[h]) != len + 1 ||\n\t    memcmp(" + p +
               "pool + " + p + "start[h], buf, len) != 0)\n\t\treturn -1;\n\treturn h;\n}\n\n");
}

}  // namespace

recogniser recogniserof(const std::string &source, std::string_view prefix, bool fold)
{
    recogniser r{};
    size_t slash = source.rfind('/');
    std::string name = slash == std::string::npos ? source : source.substr(slash + 1);
    if (name.size() < 3 || name.compare(name.size() - 2, 2, ".c") != 0)
        return r;
    for (char c : name)
        if (!namebyte(c))
            return r;
    std::string stem = source.substr(0, source.size() - 2);
    r.source = source;
    r.header = stem + ".h";
    r.hashfile = name.substr(0, name.size() - 2) + "_hash.c";
    r.prefix = prefix;
    r.fold = fold;
    return r;
}

void writelookup(output &o, const recogniser &r, const keyset *ks)
{
    size_t count = keycount(ks);
    lengths l = lengthsof(ks);
    std::string p = r.prefix, headername = r.header.substr(r.header.rfind('/') + 1);
    put(o, "/*\n * " + p + "lookup(s, len): the index of the key s[0..len-1], its line in the\n"
           " * key list less one, or -1 when it is not a key.  Written by hashgen with\n"
           " * hashout's function for the same keys, which it includes:\n *\n"
           " *\thashgen" + (r.fold ? std::string(" -I") : "") + (p.empty() ? "" : " -K " + p) +
           " -R " + r.source.substr(r.source.rfind('/') + 1) + " < keys | hashout > " + r.hashfile +
           "\n */\n\n#include <string.h>\n\n#include \"" + headername + "\"\n\n");
    if (count == 0) {
        // No keys: no tables, and no function to include.
        put(o, "int\n" + p + "lookup(const char *s, size_t len)\n{\n\t(void)s;\n\t(void)len;\n"
               "\treturn -1;\n}\n\nconst char *\n" + p + "key(int i)\n{\n\t(void)i;\n\treturn 0;\n}\n");
        return;
    }
    // hashout always names its function hash: a static name of this
    // prefix, declared before the definition, lets other recognisers link
    // beside this one.
    put(o, "#define hash " + p + "hash\nstatic int " + p + "hash(const unsigned char *key);\n#include \"" +
               r.hashfile + "\"\n#undef hash\n#undef uchar\n\n");
    size_t slot = slotsize(count, l);
    if (slot > 0) {
        writeslots(o, r, ks, slot);
        writebytes(o, r, ks);
        writeends(o, r, ks, l);
        writeslotlookup(o, r, l, slot);
    } else {
        writepool(o, r, ks);
        writestarts(o, r, ks, l.pool);
        writebytes(o, r, ks);
        if (l.longest <= endsmax)
            writeends(o, r, ks, l);
        writepoollookup(o, r, l);
    }
    put(o, "const char *\n" + p + "key(int i)\n{\n\tif (i < 0 || i >= " + num(count) + ")\n\t\treturn 0;\n");
    put(o, slot > 0 ? "\treturn (const char *)" + p + "slot[i];\n}\n"
                    : "\treturn (const char *)" + p + "pool + " + p + "start[i];\n}\n");
}

void writeheader(output &o, const recogniser &r, const keyset *ks)
{
    lengths l = lengthsof(ks);
    std::string p = r.prefix, u = upper(p);
    put(o, "/* The recogniser " + p + "lookup, written by hashgen. */\n#ifndef " + u + "LOOKUP_H\n#define " + u +
               "LOOKUP_H\n\n#include <stddef.h>\n\n");
    put(o, "/* The number of keys, and the lengths of the shortest and the longest. */\n");
    put(o, "#define " + u + "NKEYS " + num(keycount(ks)) + "\n#define " + u + "MINKLEN " + num(l.shortest) +
               "\n#define " + u + "MAXKLEN " + num(l.longest) + "\n\n");
    put(o, "#ifdef __cplusplus\nextern \"C\" {\n#endif\n\n");
    put(o, std::string("/*\n * The index of the key s[0..len-1], from 0 to ") + u +
               "NKEYS - 1 in the order of the\n * key list, or -1 when it is not a key.  s need not end in "
               "a NUL: no byte\n * past s[len-1] is read.  " +
               (r.fold ? "ASCII letters match in either case.\n" : "Every byte must match.\n") + " */\n");
    put(o, "int " + p + "lookup(const char *s, size_t len);\n\n");
    put(o, std::string("/* The key of index i, ended by a NUL") + (r.fold ? ", in lower case" : "") +
               "; a null pointer when there is none. */\n");
    put(o, "const char *" + p + "key(int i);\n\n#ifdef __cplusplus\n}\n#endif\n\n#endif\n");
}
