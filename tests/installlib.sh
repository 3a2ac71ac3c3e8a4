#!/bin/sh
# Installs the build BUILD under a temporary prefix and builds two small
# consumers of the installed library: one through pkg-config (shared, and
# static with the C compiler alone), one as a CMake project through
# find_package(hashtools) and hashtools::hasheval.  Each evaluates and looks
# up a key list that the installed hashgen described, then builds the same
# function from a vector of keys, looks them all up and writes hashgen's
# bytes.  The shared library
# must export the interface alone, at its versions, and the static one no
# other name outside hasheval_.  SRC is the source
# tree, CC the C compiler, CMAKE the cmake that built BUILD, FLAGS the
# compiler flags the library needs in its users (the sanitizers of a
# sanitized build).
#
#   installlib.sh BUILD SRC CC CMAKE [FLAGS]
set -eu
. "$(dirname "$0")/missing.sh"
build=$1 src=$2 cc=$3 cmake=$4 flags=${5:-}
command -v pkg-config >/dev/null 2>&1 || missing "pkg-config not installed (Debian package pkg-config)"
command -v nm >/dev/null 2>&1 || missing "nm not installed (Debian package binutils)"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/usr
"$cmake" --install "$build" --prefix "$prefix" >/dev/null
pc=$(find "$prefix" -name hasheval.pc)
test -n "$pc" || { echo "installlib: no hasheval.pc installed"; exit 1; }
libdir=$(dirname "$(dirname "$pc")")
for f in include/hasheval.h share/man/man3/hasheval.3 share/man/man1/hashquery.1 bin/hashquery; do
  test -f "$prefix/$f" || { echo "installlib: missing $f"; exit 1; }
done
test -f "$libdir/libhasheval.a" && test -e "$libdir/libhasheval.so" ||
  { echo "installlib: the static or shared library is missing from $libdir"; exit 1; }

# The interface: the functions the header declares.
api=$(sed -n 's/^HEAPI [^(]*[ *]\([a-z]*\)(.*/\1/p' "$prefix/include/hasheval.h" | sort)
test -n "$api" || { echo "installlib: no function found in hasheval.h"; exit 1; }
# The names of 1.0 at HASHEVAL_1.0, the build call's at HASHEVAL_1.1.
shared=$(nm -D --defined-only "$libdir/libhasheval.so" | awk '$2 ~ /[TDRB]/ { print $3 }' | sort)
want=$(for f in $api; do case $f in hebuild*|hewrite*) echo "$f@@HASHEVAL_1.1";; *) echo "$f@@HASHEVAL_1.0";; esac; done |
  sort)
test "$shared" = "$want" ||
  { echo "installlib: the shared library exports other than the interface at its versions:"; echo "$shared"; exit 1; }
other=$(nm -g --defined-only "$libdir/libhasheval.a" | awk 'NF == 3 { print $3 }' | sort -u |
  grep -v '^hasheval_' | grep -vxF "$api" || true)
test -z "$other" || { echo "installlib: the static library defines names outside hasheval_:"; echo "$other"; exit 1; }

cat > "$tmp/consumer.c" <<'CODE'
#include <stdio.h>
#include <string.h>
#include <hasheval.h>

#ifdef HEAPI
#error HEAPI is left defined after hasheval.h
#endif

/* Loads what hashgen wrote and looks up three strings; then builds the
 * same function from a vector of keys, looks every key up, and writes its
 * description to the third operand. */
int main(int argc, char **argv)
{
	static const char *const words[] = { "ant", "cat", "dog", "emu" };
	const void *keys[4];
	size_t lens[4];
	struct hefunc *f, *built;
	struct hekeys *k, *bk;
	struct hebuildopts o;
	struct heerror err;
	const char *probe[] = { "cat", "emu", "horse" };
	int i;

	if (heversion() != HE_VERSION || hestrerror(HE_OK)[0] == '\0') {
		fprintf(stderr, "consumer: version %d, header %d\n", heversion(), HE_VERSION);
		return 1;
	}
	if (argc != 4 || heload(&f, argv[1], HE_CHECK, &err) != HE_OK ||
	    heloadkeys(&k, f, argv[2], HE_CHECK, &err) != HE_OK) {
		fprintf(stderr, "consumer: %s\n", argc == 4 ? err.msg : "three operands");
		return 1;
	}
	for (i = 0; i < 3; i++)
		printf("%s %d\n", probe[i], helookup(k, probe[i], strlen(probe[i])));
	for (i = 0; i < 4; i++) {
		keys[i] = words[i];
		lens[i] = strlen(words[i]);
	}
	hebuildinit(&o);
	o.seed = 4;
	o.flags = HE_SEED;
	if (hebuild(&built, &bk, keys, lens, 4, &o, &err) != HE_OK ||
	    hewrite(built, argv[3], HE_BINARY, &err) != HE_OK) {
		fprintf(stderr, "consumer: %s\n", err.msg);
		return 1;
	}
	for (i = 0; i < 4; i++)
		if (helookup(bk, keys[i], lens[i]) != i || heeval(built, keys[i], lens[i]) != i) {
			fprintf(stderr, "consumer: %s is not %d\n", words[i], i);
			return 1;
		}
	hekeysfree(bk);
	hefree(built);
	hekeysfree(k);
	hefree(f);
	return 0;
}
CODE
printf 'ant\ncat\ndog\nemu\n' > "$tmp/keys"
"$prefix/bin/hashgen" -b -r 4 < "$tmp/keys" > "$tmp/desc"
want='cat 1
emu 3
horse -1'
# The build call writes the bytes hashgen wrote.
check() {
  rm -f "$tmp/built"
  got=$("$@" "$tmp/desc" "$tmp/keys" "$tmp/built") || { echo "installlib: $1 failed"; exit 1; }
  test "$got" = "$want" || { echo "installlib: $1 printed: $got"; exit 1; }
  cmp -s "$tmp/desc" "$tmp/built" || { echo "installlib: $1 built another description than hashgen's"; exit 1; }
}

export PKG_CONFIG_PATH="$libdir/pkgconfig"
# The header's version is the one pkg-config and the CMake package give.
hv=$(sed -n 's/^#define HE_VERSION_MAJOR \([0-9]*\)$/\1/p' "$prefix/include/hasheval.h").$(sed -n \
  's/^#define HE_VERSION_MINOR \([0-9]*\)$/\1/p' "$prefix/include/hasheval.h")
test "$(pkg-config --modversion hasheval)" = "$hv" ||
  { echo "installlib: pkg-config gives version $(pkg-config --modversion hasheval), the header $hv"; exit 1; }
# shellcheck disable=SC2046
"$cc" $flags -o "$tmp/shared" "$tmp/consumer.c" $(pkg-config --cflags --libs hasheval) -Wl,-rpath,"$libdir"
check "$tmp/shared"
# The static library with the C compiler: the C++ run time and threads
# that the build call needs come from pkg-config --static.
# shellcheck disable=SC2046
"$cc" $flags -o "$tmp/static" "$tmp/consumer.c" $(pkg-config --cflags hasheval) "$libdir/libhasheval.a" \
  $(pkg-config --static --libs hasheval | sed 's/-L[^ ]*//g; s/-lhasheval\( \|$\)//')
check "$tmp/static"

mkdir "$tmp/project"
cp "$tmp/consumer.c" "$tmp/project/"
cat > "$tmp/project/CMakeLists.txt" <<CODE
cmake_minimum_required(VERSION 3.20)
project(consumer C)
find_package(hashtools $hv EXACT REQUIRED)
add_executable(consumer consumer.c)
target_link_libraries(consumer hashtools::hasheval)
add_executable(staticconsumer consumer.c)
target_link_libraries(staticconsumer hashtools::hasheval_static)
CODE
"$cmake" -S "$tmp/project" -B "$tmp/project/build" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_COMPILER="$cc" \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
"$cmake" --build "$tmp/project/build" >/dev/null
check "$tmp/project/build/consumer"
check "$tmp/project/build/staticconsumer"
echo "installlib: the installed library works through pkg-config (shared and static) and find_package"
