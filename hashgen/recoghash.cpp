// The recogniser's methods: the words a token gives each, the search for
// constants that separate the keys, and the same computation as C.  The
// C is written with 32-bit unsigned ints, as the computation here.

#include "recoghash.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <tuple>

namespace {

// The displacement d moves a bucket by d times this, before the multiply.
constexpr uint32_t pilot = 0x9e3779b9u;

uint32_t load(const unsigned char *p)
{
    return p[0] | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// The four bytes of w with ASCII capitals made small, all at once: the
// high bit of a byte's two sums differs only from 'A' to 'Z'.
uint32_t fold(uint32_t w)
{
    uint32_t low = w & 0x7f7f7f7fu;
    return w | (((low + 0x3f3f3f3fu) ^ (low + 0x25252525u)) & ~w & 0x80808080u) >> 2;
}

uint32_t word(const unsigned char *p, bool f)
{
    return f ? fold(load(p)) : load(p);
}

// A word of a token, four bytes from its front or its back, the j-th
// there; a token too short for the place gives the word nearest it, and
// one of fewer than four bytes the bytes at its start, middle and end.
uint32_t wordat(const unsigned char *p, size_t len, bool f, wordkind k)
{
    size_t at = 4 * static_cast<size_t>(k.j);
    uint32_t w;
    if (len >= 4)
        w = load(p + (k.back ? (len >= at + 4 ? len - 4 - at : 0) : (len >= at + 4 ? at : len - 4)));
    else
        w = len == 0 ? 0
                     : p[0] | static_cast<uint32_t>(p[len >> 1]) << 8 | static_cast<uint32_t>(p[len - 1]) << 16;
    return f ? fold(w) : w;
}

uint32_t rotl(uint32_t x, int r)
{
    return r == 0 ? x : x << r | x >> (32 - r);
}

// The words that hold every byte of a key of at most maxklen bytes, up to
// the first and last 16: half from the front, the rest from the back,
// the last word the token's last four bytes.  whole needs that one alone.
std::vector<wordkind> kindsof(recogmethod how, size_t maxklen)
{
    if (how == recogmethod::whole)
        return {{true, 0}};
    int count = static_cast<int>(std::clamp<size_t>((maxklen + 3) / 4, 1, mostwords));
    std::vector<wordkind> v;
    for (int j = 0; j < (count + 1) / 2; j++)
        v.push_back({false, j});
    for (int j = count / 2 - 1; j >= 0; j--)
        v.push_back({true, j});
    return v;
}

words wordsof(const unsigned char *p, size_t len, bool f, const std::vector<wordkind> &kinds)
{
    words w{};
    for (size_t k = 0; k < kinds.size(); k++)
        w[k] = wordat(p, len, f, kinds[k]);
    return w;
}

// The words a hash may read, the fewest first: of ends the first and last
// four bytes, of ends8 the first and last eight; then every word.
std::vector<std::vector<size_t>> hashings(recogmethod how, const std::vector<wordkind> &kinds)
{
    std::vector<size_t> few, all;
    for (size_t k = 0; k < kinds.size(); k++) {
        all.push_back(k);
        if (kinds[k].j <= (how == recogmethod::ends ? 0 : 1))
            few.push_back(k);
    }
    if (few == all)
        return {all};
    return {few, all};
}

// The multipliers: the hashed words' from 0, the length's, the slot's.
constexpr size_t lengthmul = mostwords, slotmul = mostwords + 1;

// Each word's product turned by its own count of bits, four apart: a sum
// of the products alone would meet for keys that differ only in the high
// bytes of two words whenever their differences times the multipliers
// cancel, one time in 256.
int turn(size_t k)
{
    return static_cast<int>(8 * k % 32 + 4 * (k / 4));
}

uint32_t ends8word(const words &w, uint32_t len, const recogplan &p)
{
    uint32_t x = len * p.mul[lengthmul];
    for (size_t k = 0; k < p.hashed.size(); k++)
        x += rotl(w[p.hashed[k]] * p.mul[k], turn(k));
    return x;
}

// The two words of the whole key: the bucket's and the slot's.
std::pair<uint32_t, uint32_t> wholewords(const unsigned char *p, size_t len, const recogplan &pl)
{
    const uint32_t *m = pl.mul;
    uint32_t h = m[0] + static_cast<uint32_t>(len), x = m[1] ^ static_cast<uint32_t>(len);
    for (size_t k = 0; k + 4 < len; k += 4) {
        uint32_t w = word(p + k, pl.fold);
        h = rotl((h ^ w) * m[2], 15);
        x = rotl((x + w) * m[3], 13);
    }
    uint32_t w = wordat(p, len, pl.fold, {true, 0});
    return {(h ^ w) * m[2], (x + w) * m[3]};
}

uint32_t slotof(uint32_t sw, uint8_t d, const recogplan &p)
{
    return ((sw ^ d * pilot) * p.mul[slotmul]) >> (32 - p.bits);
}

// Constants from a seed, the same on every machine.
struct draws {
    uint64_t state;
    uint32_t odd()
    {
        return static_cast<uint32_t>(mix(state += 0x9e3779b97f4a7c15u) >> 32) | 1;
    }
};

int log2up(size_t n)
{
    int b = 0;
    while ((size_t{1} << b) < n)
        b++;
    return b;
}

// Whether the tuples are all different.
template <typename T> bool distinct(std::vector<T> v)
{
    std::sort(v.begin(), v.end());
    return std::adjacent_find(v.begin(), v.end()) == v.end();
}

// The token's words for the method how, and the fewest of them to hash
// that tell every key from the others with its length; false when all of
// them do not, or the keys are more than most.
bool choosewords(const keyset *ks, recogmethod how, size_t most, recogplan &p, std::vector<words> &w)
{
    size_t n = keycount(ks);
    if (n > most)
        return false;
    p.how = how;
    p.kinds = kindsof(p.how, lengthsof(ks).longest);
    w.resize(n);
    for (size_t i = 0; i < n; i++)
        w[i] = wordsof(keyat(ks, i), keylength(ks, i), p.fold, p.kinds);
    for (const std::vector<size_t> &hashed : hashings(p.how, p.kinds)) {
        std::vector<std::pair<words, size_t>> sums(n);
        for (size_t i = 0; i < n; i++) {
            for (size_t k = 0; k < hashed.size(); k++)
                sums[i].first[k] = w[i][hashed[k]];
            sums[i].second = keylength(ks, i);
        }
        if (distinct(sums)) {
            p.hashed = hashed;
            return true;
        }
    }
    return false;
}

// One multiply-shift over words from the ends and the length.  Small sets
// only, where a table of slots stays small.
constexpr size_t endsmost = 512;

// Under narrow, the bytes at the front or the back of a token, the first
// the lowest.
uint32_t endof(const unsigned char *p, size_t len, int narrow, bool back)
{
    const unsigned char *e = back ? p + len - narrow : p;
    return narrow == 2 ? e[0] | static_cast<uint32_t>(e[1]) << 8 : e[0];
}

// The hash's inputs where keys are shorter than a word: the bytes at each
// end that every token of a key's length has, one or two, the front's
// with the length, so that the hash reads nothing past the token and needs
// no branch.  The check then compares the whole token.  Empty when the
// keys are folded or none is that short or the ends do not tell them apart.
std::vector<uint32_t> narrowins(const keyset *ks, recogplan &p)
{
    size_t least = lengthsof(ks).shortest;
    if (p.fold || least == 0 || least >= 4)
        return {};
    p.narrow = least >= 2 ? 2 : 1;
    std::vector<uint32_t> in;
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    for (size_t i = 0; i < keycount(ks); i++) {
        const unsigned char *k = keyat(ks, i);
        size_t len = keylength(ks, i);
        in.push_back(endof(k, len, p.narrow, false) ^ static_cast<uint32_t>(len) << 16);
        in.push_back(endof(k, len, p.narrow, true));
        pairs.push_back({in[in.size() - 2], in.back()});
    }
    if (!distinct(pairs)) {
        p.narrow = 0;
        return {};
    }
    return in;
}

// The hash's inputs laid out for the search: each key's ends under
// narrow, else its hashed words, the first with its length.
bool endsinputs(const keyset *ks, recogplan &p, bool narrow, std::vector<uint32_t> &in, size_t &h)
{
    size_t n = keycount(ks);
    p.how = recogmethod::ends;
    p.narrow = 0;
    if (narrow) {
        in = narrowins(ks, p);
        h = 2;
        return p.narrow != 0;
    }
    std::vector<words> w;
    if (!choosewords(ks, recogmethod::ends, endsmost, p, w))
        return false;
    h = p.hashed.size();
    in.resize(n * h);
    for (size_t i = 0; i < n; i++)
        for (size_t k = 0; k < h; k++)
            in[i * h + k] = w[i][p.hashed[k]] ^ (k == 0 ? static_cast<uint32_t>(keylength(ks, i)) : 0);
    return true;
}

bool planends(const keyset *ks, recogplan &p, draws &r, bool narrow)
{
    size_t n = keycount(ks), h = 0;
    std::vector<uint32_t> in;
    if (n > endsmost || !endsinputs(ks, p, narrow, in, h))
        return false;
    auto slotof = [&](size_t i) {
        uint32_t x = 0;
        for (size_t k = 0; k < h; k++)
            x += in[i * h + k] * p.mul[k];
        return x >> (32 - p.bits);
    };
    // From the fewest slots where tries may succeed, to sixty-four a key: a
    // slot costs a byte or two, a try a pass over the keys up to the first
    // two that meet.  Two keys meet in 2^b slots one try in 2^(b-1) or
    // less, so that n keys meet nowhere about once in e^(n(n-1)/2^b)
    // tries; sizes where that passes e^12 are skipped.
    int lg = log2up(n);
    std::vector<uint32_t> seen;
    p.bits = std::max(1, lg + 1);
    while (n * (n - 1) > size_t{12} << p.bits)
        p.bits++;
    for (; p.bits <= std::min(lg + 6, 16); p.bits++) {
        seen.assign(size_t{1} << p.bits, 0);
        for (uint32_t stamp = 1; stamp <= 4096; stamp++) {
            p.tries++;
            for (size_t k = 0; k < h; k++)
                p.mul[k] = r.odd();
            size_t i = 0;
            for (; i < n && seen[slotof(i)] != stamp; i++)
                seen[slotof(i)] = stamp;
            if (i < n)
                continue;
            p.slot.assign(size_t{1} << p.bits, static_cast<uint32_t>(n));
            for (i = 0; i < n; i++)
                p.slot[slotof(i)] = static_cast<uint32_t>(i);
            return true;
        }
    }
    return false;
}

// Places the buckets, the largest first, each at the first displacement
// that moves all its keys to free slots; false when one has none.
bool displace(const std::vector<uint32_t> &bw, const std::vector<uint32_t> &sw, recogplan &p)
{
    size_t n = bw.size(), nb = size_t{1} << p.bucketbits;
    std::vector<uint32_t> start(nb + 1, 0), order(n);
    auto bucket = [&](size_t i) { return bw[i] >> (32 - p.bucketbits); };
    for (size_t i = 0; i < n; i++)
        start[bucket(i) + 1]++;
    for (size_t b = 0; b < nb; b++)
        start[b + 1] += start[b];
    std::vector<uint32_t> at(start.begin(), start.end() - 1);
    for (size_t i = 0; i < n; i++)
        order[at[bucket(i)]++] = static_cast<uint32_t>(i);
    std::vector<uint32_t> byfill(nb);
    for (size_t b = 0; b < nb; b++)
        byfill[b] = static_cast<uint32_t>(b);
    std::stable_sort(byfill.begin(), byfill.end(),
                     [&](uint32_t x, uint32_t y) { return start[x + 1] - start[x] > start[y + 1] - start[y]; });
    p.slot.assign(size_t{1} << p.bits, static_cast<uint32_t>(n));
    p.disp.assign(nb, 0);
    for (uint32_t b : byfill) {
        uint32_t first = start[b], end = start[b + 1];
        if (first == end)
            break;
        bool placed = false;
        for (int d = 0; d < 256 && !placed; d++) {
            uint32_t k = first;
            for (; k < end; k++) {
                uint32_t s = slotof(sw[order[k]], static_cast<uint8_t>(d), p);
                if (p.slot[s] != n)
                    break;
                p.slot[s] = order[k];
            }
            placed = k == end;
            if (!placed)
                while (k-- > first)
                    p.slot[slotof(sw[order[k]], static_cast<uint8_t>(d), p)] = static_cast<uint32_t>(n);
            else
                p.disp[b] = static_cast<uint8_t>(d);
        }
        if (!placed)
            return false;
    }
    return true;
}

// The sizes of the displacement methods: at most four keys in five slots,
// two keys a bucket; larger on each eighth failure, up to four times.
void displacesizes(recogplan &p, size_t n, int attempt)
{
    p.bits = std::max(1, log2up(n + n / 4 + 1)) + std::min(attempt / 8, 2);
    p.bucketbits = std::max(1, log2up(n / 2 + 1));
}

// The words from the ends and the length in one word, whose high bits
// pick the bucket.  Two keys of one word can never part, and among more
// than this many keys two such are likely.
constexpr size_t ends8most = 1 << 18;

bool planends8(const keyset *ks, recogplan &p, draws &r)
{
    size_t n = keycount(ks);
    std::vector<words> w;
    if (!choosewords(ks, recogmethod::ends8, ends8most, p, w))
        return false;
    // Constants under which two keys share a word are drawn again without
    // growing the table, which would not part them.
    std::vector<uint32_t> x(n);
    for (int attempt = 0, grown = 0; attempt < 32 && grown < 24; attempt++) {
        displacesizes(p, n, grown);
        p.tries++;
        for (uint32_t &m : p.mul)
            m = r.odd();
        for (size_t i = 0; i < n; i++)
            x[i] = ends8word(w[i], static_cast<uint32_t>(keylength(ks, i)), p);
        if (!distinct(x))
            continue;
        grown++;
        if (displace(x, x, p)) {
            return true;
        }
    }
    return false;
}

bool planwhole(const keyset *ks, recogplan &p, draws &r)
{
    size_t n = keycount(ks);
    p.how = recogmethod::whole;
    p.kinds = kindsof(p.how, lengthsof(ks).longest);
    std::vector<uint32_t> bw(n), sw(n);
    for (int attempt = 0; attempt < 64; attempt++) {
        displacesizes(p, n, attempt);
        p.tries++;
        for (uint32_t &m : p.mul)
            m = r.odd();
        for (size_t i = 0; i < n; i++)
            std::tie(bw[i], sw[i]) = wholewords(keyat(ks, i), keylength(ks, i), p);
        if (displace(bw, sw, p)) {
            p.slotword = sw;
            return true;
        }
    }
    return false;
}

std::string num(long v)
{
    return std::to_string(v);
}

// Four bytes at e as the lookup's word: folded under fold.
std::string wordof(const std::string &prefix, bool fold, const std::string &e)
{
    std::string w = prefix + "load(" + e + ")";
    return fold ? prefix + "fold(" + w + ")" : w;
}

std::string wordof(const recogplan &p, const std::string &prefix, const std::string &e)
{
    return wordof(prefix, p.fold, e);
}

// The bytes that the check words of the ends methods hold from the front
// of a key, and in all.
size_t frontbytes(const recogplan &p)
{
    return 4 * ((p.kinds.size() + 1) / 2);
}

size_t wordbytes(const recogplan &p)
{
    return 4 * p.kinds.size();
}

// Whether a key's bytes must be compared beside its check words.
bool compares(const recogplan &p, size_t maxklen)
{
    return p.how == recogmethod::whole || maxklen > wordbytes(p);
}

// The C of e turned left by r bits.
std::string turned(const std::string &e, int r)
{
    return r == 0 ? e : "(" + e + " << " + num(r) + " | " + e + " >> " + num(32 - r) + ")";
}

// The C of the word of kind k of the len bytes at base, at least 4 of
// them, as wordat takes it; folded under fold.
std::string wordc(const std::string &prefix, const std::string &base, bool fold, wordkind k)
{
    std::string at = num(4 * k.j), past = num(4 * k.j + 4);
    if (k.j == 0)
        return wordof(prefix, fold, k.back ? base + " + len - 4" : base);
    return wordof(prefix, fold,
                  base + (k.back ? " + (len >= " + past + " ? len - " + past + " : 0)"
                                 : " + (len >= " + past + " ? " + at + " : len - 4)"));
}

// The word of the len bytes at base when they are fewer than four.
std::string shortc(const std::string &prefix, const std::string &base, bool fold, size_t minklen)
{
    std::string three = base + "[0] | (unsigned int)" + base + "[len >> 1] << 8 | (unsigned int)" + base +
                        "[len - 1] << 16";
    if (minklen == 0)
        three = "len > 0 ? " + three + " : 0";
    return fold ? prefix + "fold(" + three + ")" : three;
}

// Statements, a tab in, one more tab in.
std::string indented(const std::string &statements)
{
    std::string v;
    for (size_t at = 0; at < statements.size();) {
        size_t nl = statements.find('\n', at) + 1;
        v += '\t';
        v.append(statements, at, nl - at);
        at = nl;
    }
    return v;
}

// The statements longer, for tokens of at least four bytes, and shorter
// for the others: one branch, none where no key is that short.
std::string bylength(const std::string &longer, const std::string &shorter, size_t minklen)
{
    if (minklen >= 4)
        return longer;
    return "\tif (len >= 4) {\n" + indented(longer) + "\t} else\n" + indented(shorter);
}

// The C statements that set w[] to the token's words; the offsets of the
// middle words are chosen without a branch.
std::string wordsc(const recogplan &p, const std::string &prefix, size_t minklen)
{
    std::string loads, all;
    for (size_t k = 0; k < p.kinds.size(); k++) {
        std::string w = "w[" + num(static_cast<long>(k)) + "]";
        loads += "\t" + w + " = " + wordc(prefix, "p", p.fold, p.kinds[k]) + ";\n";
        all += w + " = ";
    }
    return bylength(loads, "\t" + all + shortc(prefix, "p", p.fold, minklen) + ";\n", minklen);
}

// The bytes of a little-endian field that holds most, 1 to 4.
size_t bytesfor(size_t most)
{
    size_t n = 1;
    while (n < 4 && most >> (8 * n) != 0)
        n++;
    return n;
}

// The C of a field of the entry before key: n bytes from back bytes
// before it, the lowest first.
std::string fieldc(size_t back, size_t n)
{
    std::string v;
    for (size_t b = 0; b < n; b++) {
        std::string byte = "key[-" + num(static_cast<long>(back - b)) + "]";
        v += b == 0 ? byte : " | (unsigned int)" + byte + " << " + num(static_cast<long>(8 * b));
    }
    return n > 1 ? "(" + v + ")" : v;
}

}  // namespace

const unsigned char *keyat(const keyset *ks, size_t i)
{
    return ks->first[i];
}

size_t keylength(const keyset *ks, size_t i)
{
    return std::strlen(reinterpret_cast<const char *>(ks->first[i]));
}

lengths lengthsof(const keyset *ks)
{
    lengths l{0, 0};
    for (size_t i = 0; i < keycount(ks); i++) {
        size_t n = keylength(ks, i);
        if (i == 0 || n < l.shortest)
            l.shortest = n;
        l.longest = std::max(l.longest, n);
    }
    return l;
}

recogplan planrecogniser(const keyset *ks, bool fold, uint64_t seed)
{
    recogplan p{};
    p.fold = fold;
    draws r{seed};
    if (keycount(ks) > 0 && !planends(ks, p, r, true) && !planends(ks, p, r, false) && !planends8(ks, p, r) &&
        !planwhole(ks, p, r))
        fatal("planrecogniser", "recoghash", "a displacement separates the whole keys");
    return p;
}

std::string hexword(uint32_t v)
{
    char b[16];
    std::snprintf(b, sizeof b, "0x%08xu", v);
    return b;
}

std::string methodname(const recogplan &p)
{
    if (p.how == recogmethod::whole)
        return "every byte, displaced";
    if (p.narrow != 0)
        return std::string(p.narrow == 1 ? "the first and last bytes" : "the first 2 and last 2 bytes") +
               ", one multiply";
    size_t front = 0;
    for (size_t k : p.hashed)
        front += !p.kinds[k].back;
    size_t back = p.hashed.size() - front;
    return "the first " + num(static_cast<long>(4 * front)) +
           (back > 0 ? " and last " + num(static_cast<long>(4 * back)) : "") + " bytes, " +
           (p.how == recogmethod::ends ? "one multiply" : "displaced");
}

bool readswords(const recogplan &p)
{
    return p.narrow == 0 && p.how != recogmethod::whole;
}

void writehelpers(output &o, const recogplan &p, const std::string &prefix, size_t maxklen)
{
    const std::string &q = prefix;
    if (p.narrow == 2)
        put(o, "/* Two bytes at p, the first the lowest. */\nstatic unsigned int\n" + q +
                   "load2(const unsigned char *p)\n{\n\treturn p[0] | (unsigned int)p[1] << 8;\n}\n\n");
    if (p.narrow == 0)
        put(o, "/* Four bytes at p, the first the lowest. */\nstatic unsigned int\n" + q +
                   "load(const unsigned char *p)\n{\n\treturn p[0] | (unsigned int)p[1] << 8 | "
                   "(unsigned int)p[2] << 16 | (unsigned int)p[3] << 24;\n}\n\n");
    if (p.fold)
        put(o, "/* The bytes of w with ASCII capitals made small, all at once. */\nstatic unsigned int\n" + q +
                   "fold(unsigned int w)\n{\n\tunsigned int low = w & 0x7f7f7f7fu;\n\n"
                   "\treturn w | (((low + 0x3f3f3f3fu) ^ (low + 0x25252525u)) & ~w & 0x80808080u) >> 2;\n}\n\n");
    if (p.fold && compares(p, maxklen))
        put(o, "/* Whether the len bytes at s, folded, are those of the key at k. */\nstatic int\n" + q +
                   "same(const unsigned char *s, const unsigned char *k, size_t len)\n{\n\tsize_t i;\n\n"
                   "\tif (len < 4) {\n\t\tfor (i = 0; i < len; i++)\n"
                   "\t\t\tif ((unsigned int)(s[i] - 'A') < 26 ? s[i] + 32 != k[i] : s[i] != k[i])\n"
                   "\t\t\t\treturn 0;\n\t\treturn 1;\n\t}\n\tfor (i = 0; i + 4 < len; i += 4)\n\t\tif (" +
                   wordof(p, q, "s + i") + " != " + q + "load(k + i))\n\t\t\treturn 0;\n\treturn " +
                   wordof(p, q, "s + len - 4") + " == " + q + "load(k + len - 4);\n}\n\n");
}

void writehash(output &o, const recogplan &p, const std::string &prefix, size_t minklen)
{
    const std::string &q = prefix;
    const uint32_t *m = p.mul;
    std::string slot = "\ti = " + q + "slot[";
    std::string shift = ") >> " + num(32 - p.bits) + "];\n";
    auto word = [&](size_t k) { return "w[" + num(static_cast<long>(p.hashed[k])) + "]"; };
    if (p.narrow != 0) {
        auto end = [&](const std::string &at) { return p.narrow == 2 ? q + "load2(p" + at + ")" : "p[" + at + "]"; };
        put(o, slot + "((" + end(p.narrow == 2 ? "" : "0") + " ^ (unsigned int)len << 16) * " + hexword(m[0]) +
                   " +\n\t    " + end(p.narrow == 2 ? " + len - 2" : "len - 1") + " * " + hexword(m[1]) + shift);
        return;
    }
    // The token's words, those the hash reads and the check compares.
    if (p.how != recogmethod::whole)
        put(o, wordsc(p, q, minklen));
    switch (p.how) {
    case recogmethod::ends: {
        std::string sum = "(" + word(0) + " ^ (unsigned int)len) * " + hexword(m[0]);
        for (size_t k = 1; k < p.hashed.size(); k++)
            sum += " +\n\t    " + word(k) + " * " + hexword(m[k]);
        put(o, slot + "(" + sum + shift);
        break;
    }
    case recogmethod::ends8: {
        std::string sum = "\tx = (unsigned int)len * " + hexword(m[lengthmul]);
        for (size_t k = 0; k < p.hashed.size(); k++)
            sum += " +\n\t    " + turned(word(k) + " * " + hexword(m[k]), turn(k));
        put(o, sum + ";\n" + slot + "((x ^ " + q + "disp[x >> " + num(32 - p.bucketbits) + "] * " + hexword(pilot) +
                   ") * " + hexword(m[slotmul]) + shift);
        break;
    }
    case recogmethod::whole:
        put(o, "\th = " + hexword(m[0]) + " + (unsigned int)len;\n\tx = " + hexword(m[1]) +
                   " ^ (unsigned int)len;\n\tfor (k = 0; k + 4 < len; k += 4) {\n\t\tv = " + wordof(p, q, "p + k") +
                   ";\n\t\th = (h ^ v) * " + hexword(m[2]) + ";\n\t\th = h << 15 | h >> 17;\n\t\tx = (x + v) * " +
                   hexword(m[3]) + ";\n\t\tx = x << 13 | x >> 19;\n\t}\n" + wordsc(p, q, minklen) + "\th = (h ^ w[0]) * " +
                   hexword(m[2]) + ";\n\tx = (x + w[0]) * " + hexword(m[3]) + ";\n" + slot + "((x ^ " + q + "disp[h >> " +
                   num(32 - p.bucketbits) + "] * " + hexword(pilot) + ") * " + hexword(m[slotmul]) + shift);
        break;
    }
}

void writecheck(output &o, const recogplan &p, const std::string &prefix, const entry &e, size_t minklen,
                size_t maxklen)
{
    const std::string &q = prefix;
    std::string index = fieldc(e.lengthbytes + e.indexbytes, e.indexbytes);
    std::string length = "(unsigned int)(" + fieldc(e.lengthbytes, e.lengthbytes) + " ^ len)";
    // The bytes of the key past what its words hold.
    auto differ = [&](const std::string &from, const std::string &count) {
        std::string args = "p" + from + ", key" + from + ", " + count;
        return p.fold ? "!" + q + "same(" + args + ")" : "memcmp(" + args + ") != 0";
    };
    put(o, "\tkey = " + q + "pool + i;\n");
    if (p.narrow != 0) {
        put(o, "\tif (" + length + " != 0 || " + differ("", "len") + ")\n\t\treturn -1;\n\treturn (int)" + index +
                   ";\n");
        return;
    }
    if (p.how == recogmethod::whole) {
        // memcmp is given no pointer of a token of no bytes.
        put(o, "\tif (((" + q + "load(key - " + num(static_cast<long>(entryhead(e))) + ") ^ x) | " + length +
                   ") != 0 ||\n\t    (" + (p.fold || minklen > 0 ? "" : "len > 0 && ") + differ("", "len") +
                   "))\n\t\treturn -1;\n\treturn (int)" + index + ";\n");
        return;
    }
    // The key's words at the token's offsets, all tested at once: the pool
    // holds the longest token's reach past every key.
    std::string test;
    for (size_t k = 0; k < p.kinds.size(); k++)
        test += std::string(k == 0 ? "" : " |\n\t    ") + "(" + wordc(q, "key", false, p.kinds[k]) + " ^ w[" +
                num(static_cast<long>(k)) + "])";
    put(o, "\td = " + length + ";\n" +
               bylength("\td |= " + test + ";\n", "\td |= (" + shortc(q, "key", false, minklen) + ") ^ w[0];\n",
                        minklen));
    if (compares(p, maxklen))
        put(o, "\tif (d != 0 || (len > " + num(static_cast<long>(wordbytes(p))) + " && " +
                   differ(" + " + num(static_cast<long>(frontbytes(p))), "len - " + num(static_cast<long>(wordbytes(p)))) +
                   "))\n\t\treturn -1;\n\treturn (int)" + index + ";\n");
    else
        put(o, "\treturn (int)" + index + " | -(int)(d != 0);\n");
}

std::string hashlocals(const recogplan &p)
{
    std::string key = "\tconst unsigned char *key;\n";
    if (p.narrow != 0)
        return key + "\tunsigned int i;\n";
    switch (p.how) {
    case recogmethod::ends:
    case recogmethod::ends8: {
        std::string k = num(static_cast<long>(p.kinds.size()));
        return key + "\tunsigned int w[" + k + "], " + std::string(p.how == recogmethod::ends8 ? "x, " : "") + "i, d;\n";
    }
    case recogmethod::whole:
        return key + "\tunsigned int w[1], h, x, v, i;\n\tsize_t k;\n";
    }
    return "";
}

entry entryof(const recogplan &p, size_t count, size_t maxklen)
{
    return {p.how == recogmethod::whole ? size_t{4} : 0, bytesfor(count > 0 ? count - 1 : 0), bytesfor(maxklen)};
}

size_t entryhead(const entry &e)
{
    return e.checkbytes + e.indexbytes + e.lengthbytes;
}
