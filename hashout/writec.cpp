// The C writer.

#include "writec.h"

#include <charconv>
#include <string_view>

namespace hashout {

// ---- writers: comment block ---------------------------------------------------

namespace {

// The comment line of header value k: hasseed has none, and chooses the
// form of seed's.
void commentline(buffer &o, const header &h, int k, int32_t v)
{
    if (k == HF_hasseed)
        return;
    if (k == HF_seed && !h.hasseed)
        puttext(o, " * seed=\n");
    else
        putf(o, " * %s=%d\n", headname(k), v);
}

void commentline(buffer &o, const header &, int k, double v)
{
    putf(o, " * %s=%g\n", headname(k), v);
}

}  // namespace

void writeheader(reader &r, buffer &o)
{
    header &h = r.h;
    h.binary = readflag(r);
    puttext(o, "/*\n");
#define HEADFIELD_COMMENT(name, type) \
    readvalue(r, h.name);             \
    commentline(o, h, HF_##name, h.name);
    HEADFIELDS(HEADFIELD_COMMENT)
#undef HEADFIELD_COMMENT
    puttext(o, " */\n");
}

// ---- writers: tables ----------------------------------------------------------

namespace {

// Ten values to a line, each followed by a comma; a space between values on
// a line and a newline after the tenth.  The counter runs across rows.
struct layout {
    int col = 0;
};

[[gnu::always_inline]] inline void putvalue(buffer &o, layout &l, int32_t v)
{
    room(o, 24);
    // A local pointer: stores through char may alias the buffer's record.
    char *p = o.data + o.pos;
    if (l.col == 0)
        *p++ = '\t';
    p = putdec(p, v);
    *p++ = ',';
    if (++l.col == 10) {
        *p++ = '\n';
        l.col = 0;
    } else {
        *p++ = ' ';
    }
    o.pos = static_cast<size_t>(p - o.data);
}

void closetable(buffer &o, const layout &l)
{
    if (l.col != 0)
        puttext(o, "\n");
    puttext(o, "};\n");
}

}  // namespace

void writeg(reader &r, buffer &o, const header &h)
{
    puttext(o, "\n");
    puttext(o, "static int g[] = {\n");
    layout l;
    for (int32_t i = 0; i < h.n; i++)
        putvalue(o, l, readint(r));
    closetable(o, l);
}

// Every row carries 256 values; with charrange only the columns minchar to
// maxchar are written.
void writet(reader &r, buffer &o, const header &h, const settings &s, int32_t t)
{
    puttext(o, "\n");
    // "static int T%d[] = {\n", without a format call: a description may
    // declare millions of empty tables.
    char name[24];
    puttext(o, "static int T");
    puttext(o, {name, static_cast<size_t>(std::to_chars(name, name + sizeof name, t).ptr - name)});
    puttext(o, "[] = {\n");
    layout l;
    for (int32_t row = 0; row < h.maxlen; row++)
        for (int32_t b = 0; b < 256; b++) {
            int32_t v = readint(r);
            if (!s.charrange || (h.minchar <= b && b <= h.maxchar))
                putvalue(o, l, v);
        }
    closetable(o, l);
}

// ---- writers: function --------------------------------------------------------

namespace {

// The header's int32 arithmetic wraps; compute it in uint32 so that no header
// overflows.
int32_t wrapadd(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

int32_t wrapmul(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

int32_t wrapneg(int32_t a)
{
    return static_cast<int32_t>(0u - static_cast<uint32_t>(a));
}

}  // namespace

void writehash(buffer &o, const header &h, const settings &s)
{
    // base: index of byte 0 in row 0; nchars: width of a row; wrap: first
    // index past the last row.
    int32_t base = s.charrange ? wrapneg(h.minchar) : 0;
    int32_t nchars = s.charrange ? wrapadd(wrapadd(h.maxchar, wrapneg(h.minchar)), 1) : 256;
    int32_t wrap = s.charrange ? wrapadd(wrapmul(h.maxlen, nchars), wrapneg(h.minchar))
                               : wrapmul(h.maxlen, 256);
    // The two-table forms when d is 2, the three-table forms otherwise; the
    // lines that touch f2 and T2 only when d is 3 (a d of 4 takes the
    // three-table forms but has no such lines).
    bool twoforms = h.d == 2, f2lines = h.d == 3;

    puttext(o, "\n");
    puttext(o, "#define uchar unsigned char\n");
    puttext(o, "\n");
    puttext(o, "int\n");
    putf(o, "hash(const uchar *key%s)\n", s.withlen ? ", int len" : "");
    puttext(o, "{\n");
    if (h.maxlen > 1)
        puttext(o, "\tint i;\n");
    puttext(o, "\tunsigned ");
    puttext(o, twoforms ? "f0, f1;\n" : "f0, f1, f2;\n");
    puttext(o, "\tconst uchar *kp = key;\n");
    puttext(o, "\n");
    if (s.strict && s.withlen) {
        putf(o, "\tif (len < %d || len > %d)\n", h.minklen, h.maxklen);
        puttext(o, "\t\treturn -1;\n");
        puttext(o, "\n");
    }
    puttext(o, "\tfor (");
    if (h.maxlen > 1)
        putf(o, "i=%d, ", base);
    puttext(o, twoforms ? "f0=f1=0; *kp; ++kp) {\n" : "f0=f1=f2=0; *kp; ++kp) {\n");
    if (s.strict && s.charrange) {
        putf(o, "\t\tif (*kp < %d || *kp > %d)\n", h.minchar, h.maxchar);
        puttext(o, "\t\t\treturn -1;\n");
    }
    if (s.strict && !s.withlen) {
        putf(o, "\t\tif (kp-key > %d)\n", wrapadd(h.maxklen, -1));
        puttext(o, "\t\t\treturn -1;\n");
    }
    if (h.maxlen > 1) {
        // Cycling rows: the index walks one row per byte and, when keys may
        // be longer than the table, starts over at row 0.
        puttext(o, "\t\tf0 += T0[i + *kp];\n");
        puttext(o, "\t\tf1 += T1[i + *kp];\n");
        if (f2lines)
            puttext(o, "\t\tf2 += T2[i + *kp];\n");
        putf(o, "\t\ti += %d;\n", nchars);
        if (h.maxlen < h.maxklen)
            putf(o, "\t\tif (i >= %d)\n\t\t\ti = %d;\n", wrap, base);
    } else {
        // One row: every byte uses row 0 at a fixed offset.
        putf(o, "\t\tf0 += T0[%d + *kp];\n", base);
        putf(o, "\t\tf1 += T1[%d + *kp];\n", base);
        if (f2lines)
            putf(o, "\t\tf2 += T2[%d + *kp];\n", base);
    }
    puttext(o, "\t}\n");
    if (s.strict && !s.withlen) {
        puttext(o, "\n");
        putf(o, "\tif (kp-key < %d)\n", h.minklen);
        puttext(o, "\t\treturn -1;\n");
    }
    puttext(o, "\n");
    putf(o, "\tf0 %%= %d;\n", h.n);
    putf(o, "\tf1 %%= %d;\n", h.n);
    if (f2lines)
        putf(o, "\tf2 %%= %d;\n", h.n);
    puttext(o, "\n");
    if (h.loop) {
        // Step the later sums away from positions already taken.
        putf(o, "\tif (f1 == f0 && ++f1 >= %d)\n", h.n);
        puttext(o, "\t\tf1 = 0;\n");
        if (!twoforms) {
            putf(o, "\tif (f2 == f0 && ++f2 >= %d)\n", h.n);
            puttext(o, "\t\tf2 = 0;\n");
            puttext(o, "\tif (f1 == f2) {\n");
            putf(o, "\t\tif (++f2 >= %d)\n", h.n);
            puttext(o, "\t\t\tf2 = 0;\n");
            putf(o, "\t\tif (f2 == f0 && ++f2 >= %d)\n", h.n);
            puttext(o, "\t\t\tf2 = 0;\n");
            puttext(o, "\t}\n");
        }
        puttext(o, "\n");
    }
    if (twoforms)
        putf(o, "\treturn (g[f0] + g[f1]) %% %d;\n", h.m);
    else
        putf(o, "\treturn (g[f0] + g[f1] + g[f2]) %% %d;\n", h.m);
    puttext(o, "}\n");
}

}  // namespace hashout
