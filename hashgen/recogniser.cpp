// The recogniser's lookup file and header, as C that compiles cleanly as
// C89 to C17 and C++11 to C++20.

#include "recogniser.h"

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

// Where each key's bytes start in the pool, in the order of the indexes;
// the bytes past the last key that the check reads there, reach bytes
// from its start, and the size of the pool with them.
struct poollayout {
    std::vector<size_t> start;
    size_t pad, size;
};

poollayout layoutof(const keyset *ks, const entry &e, size_t reach)
{
    poollayout l{{}, 0, 0};
    for (size_t i = 0; i < keycount(ks); i++) {
        l.start.push_back(l.size + entryhead(e));
        l.size += entryhead(e) + keylength(ks, i) + 1;
    }
    if (!l.start.empty() && l.start.back() + reach > l.size)
        l.pad = l.start.back() + reach - l.size;
    l.size += l.pad;
    return l;
}

// Bytes as integers, not string literals: one literal of every key would
// pass C89's 509 characters (and C99's 4095) for all but small sets, and
// split literals still count as one.  Each key's entry is a row of its
// own, its text in a comment.
void writepool(output &o, const recogniser &r, const keyset *ks, const entry &e, const poollayout &l)
{
    put(o, "/* The keys in the order of their indexes, each after its " +
               std::string(e.checkbytes > 0 ? "slot word, " : "") +
               "index and length\n * (little-endian) and ended by a NUL" +
               (readswords(r.plan) ? "; then the bytes past the last that the\n * longest token's words reach. */\n"
                                   : ". */\n"));
    put(o, "static const unsigned char " + r.prefix + "pool[" + num(l.size) + "] = {\n");
    auto field = [](rows &row, size_t v, size_t n) {
        for (size_t b = 0; b < n; b++)
            row.value(v >> (8 * b) & 0xff);
    };
    for (size_t i = 0; i < keycount(ks); i++) {
        const unsigned char *k = keyat(ks, i);
        size_t n = keylength(ks, i);
        put(o, "\t/* " + num(i) + " " + incomment(k, n) + " */\n");
        rows row{o};
        if (e.checkbytes > 0)
            field(row, r.plan.slotword[i], e.checkbytes);
        field(row, i, e.indexbytes);
        field(row, n, e.lengthbytes);
        for (size_t j = 0; j <= n; j++)
            row.value(k[j]);
        row.end();
    }
    rows row{o};
    for (size_t j = 0; j < l.pad; j++)
        row.value(0);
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

// The narrowest unsigned type that holds every value up to most.
const char *typeupto(size_t most)
{
    return most <= 255 ? "unsigned char" : most <= 65535 ? "unsigned short" : "unsigned int";
}

// Where the key of each slot starts in the pool.  An empty slot is given
// key 0, whose check no token there passes: a token that is key 0 has key
// 0's slot.
void writeslots(output &o, const recogniser &r, const poollayout &l)
{
    put(o, "/* Where the key of each slot starts in " + r.prefix + "pool; key 0's for none, whose check fails "
           "there. */\nstatic const " + std::string(typeupto(l.start.back())) + " " + r.prefix + "slot[" +
               num(r.plan.slot.size()) + "] = {\n");
    rows row{o};
    for (uint32_t v : r.plan.slot)
        row.value(l.start[v == l.start.size() ? 0 : v]);
    row.end();
    put(o, "};\n\n");
}

// Where each key starts, for PREFIXkey.
void writestarts(output &o, const recogniser &r, const poollayout &l)
{
    put(o, "/* Where each key starts in " + r.prefix + "pool. */\nstatic const " +
               std::string(typeupto(l.start.back())) + " " + r.prefix + "start[" + num(l.start.size()) + "] = {\n");
    rows row{o};
    for (size_t v : l.start)
        row.value(v);
    row.end();
    put(o, "};\n\n");
}

void writedisp(output &o, const recogniser &r)
{
    put(o, "/* The displacement of each bucket's slots. */\nstatic const unsigned char " + r.prefix + "disp[" +
               num(r.plan.disp.size()) + "] = {\n");
    rows row{o};
    for (uint8_t v : r.plan.disp)
        row.value(v);
    row.end();
    put(o, "};\n\n");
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
           " * key list less one, or -1 when it is not a key.  Written by hashgen:\n *\n"
           " *\thashgen" + (r.fold ? std::string(" -I") : "") + (p.empty() ? "" : " -K " + p) +
           " -R " + r.source.substr(r.source.rfind('/') + 1) + " < keys\n");
    if (count > 0)
        put(o, " *\n * The hash: " + methodname(r.plan) + ".\n");
    put(o, " */\n\n#include <string.h>\n\n#include \"" + headername + "\"\n\n");
    if (count == 0) {
        // No keys: no tables.
        put(o, "int\n" + p + "lookup(const char *s, size_t len)\n{\n\t(void)s;\n\t(void)len;\n"
               "\treturn -1;\n}\n\nconst char *\n" + p + "key(int i)\n{\n\t(void)i;\n\treturn 0;\n}\n");
        return;
    }
    entry e = entryof(r.plan, count, l.longest);
    poollayout pl = layoutof(ks, e, readswords(r.plan) ? l.longest : 0);
    writepool(o, r, ks, e, pl);
    writeslots(o, r, pl);
    writestarts(o, r, pl);
    if (!r.plan.disp.empty())
        writedisp(o, r);
    writehelpers(o, r.plan, p, l.longest);
    put(o, "int\n" + p + "lookup(const char *s, size_t len)\n{\n\tconst unsigned char *p = (const unsigned char *)s;\n" +
               hashlocals(r.plan) + "\n");
    writelengthtest(o, l);
    writehash(o, r.plan, p, l.shortest);
    writecheck(o, r.plan, p, e, l.shortest, l.longest);
    put(o, "}\n\nconst char *\n" + p + "key(int i)\n{\n\tif (i < 0 || i >= " + num(count) + ")\n\t\treturn 0;\n" +
               "\treturn (const char *)" + p + "pool + " + p + "start[i];\n}\n");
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
