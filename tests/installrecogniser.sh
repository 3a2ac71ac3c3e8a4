#!/bin/sh
# Installs the build BUILD into a temporary prefix and builds a consumer
# project against it, as a user would: find_package(hashtools) and
# hashgen_add_recogniser, three recognisers (one with IGNORE_CASE, one of
# the empty prefix) in one C++ program; runs it, then changes a key file and checks that the build
# makes the recogniser again.  SRC is the source tree, CMAKE the cmake to
# use.
set -eu
build=$1 src=$2 cmake=${3:-cmake}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

"$cmake" --install "$build" --prefix "$tmp/usr" >/dev/null
mkdir "$tmp/consumer"
cp "$src/examples/keywords.txt" "$tmp/consumer/keywords.txt"
printf 'SELECT\nFrom\nwhere\n' > "$tmp/consumer/sql.txt"
printf 'Host\nAccept\n' > "$tmp/consumer/http.txt"
cat > "$tmp/consumer/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.20)
project(consumer CXX)
find_package(hashtools REQUIRED)
add_executable(tokens main.cpp)
hashgen_add_recogniser(tokens KEYS keywords.txt PREFIX kw_)
hashgen_add_recogniser(tokens KEYS sql.txt PREFIX sql_ IGNORE_CASE D 2)
hashgen_add_recogniser(tokens KEYS http.txt PREFIX "")
EOF
cat > "$tmp/consumer/main.cpp" <<'EOF'
#include <cstdio>
#include <cstring>

#include "kw.h"
#include "lookup.h"
#include "sql.h"

// Each line: its index among the C keywords, the SQL words and the header
// names.
int main()
{
    char line[4097];
    std::printf("%d %d %d\n", KW_NKEYS, SQL_NKEYS, NKEYS);
    while (std::fgets(line, sizeof line, stdin)) {
        size_t len = std::strcspn(line, "\n");
        std::printf("%d %d %d\n", kw_lookup(line, len), sql_lookup(line, len), lookup(line, len));
    }
    return 0;
}
EOF
"$cmake" -S "$tmp/consumer" -B "$tmp/cbuild" -DCMAKE_PREFIX_PATH="$tmp/usr" >"$tmp/log" 2>&1 ||
  { cat "$tmp/log"; echo "installrecogniser: the consumer does not configure"; exit 1; }
"$cmake" --build "$tmp/cbuild" >"$tmp/log" 2>&1 ||
  { cat "$tmp/log"; echo "installrecogniser: the consumer does not build"; exit 1; }
got=$(printf 'while\nselect\nWHERE\nfrom\nauto\nmain\nAccept\n' | "$tmp/cbuild/tokens" | tr '\n' ' ')
while=$(($(grep -nx while "$src/examples/keywords.txt" | cut -d: -f1) - 1))
want="44 3 2 $while -1 -1 -1 0 -1 -1 2 -1 -1 1 -1 0 -1 -1 -1 -1 -1 -1 -1 1 "
test "$got" = "$want" || { echo "installrecogniser: got '$got', want '$want'"; exit 1; }

# A new key: the next build makes the recogniser again.
sleep 1
printf 'main\n' >> "$tmp/consumer/keywords.txt"
"$cmake" --build "$tmp/cbuild" >"$tmp/log" 2>&1 ||
  { cat "$tmp/log"; echo "installrecogniser: the rebuild failed"; exit 1; }
got=$(printf 'main\n' | "$tmp/cbuild/tokens" | tr '\n' ' ')
test "$got" = "45 3 2 44 -1 -1 " || { echo "installrecogniser: after the change got '$got'"; exit 1; }
# A repeated key: the build fails, says so, and leaves no recogniser behind
# for the next build to take as made.
printf 'while\n' >> "$tmp/consumer/keywords.txt"
if "$cmake" --build "$tmp/cbuild" >"$tmp/log" 2>&1; then
  echo "installrecogniser: a key list hashgen refuses still built"; exit 1
fi
grep -q 'hashgen_add_recogniser: hashgen failed' "$tmp/log" ||
  { cat "$tmp/log"; echo "installrecogniser: no word of the failed generation"; exit 1; }
for f in kw.c kw.h; do
  test ! -e "$tmp/cbuild/hashtools_recognisers/$f" || { echo "installrecogniser: $f left behind"; exit 1; }
done

# A call without PREFIX fails at configure time with the function's usage.
mkdir "$tmp/bad"
printf 'int main() { return 0; }\n' > "$tmp/bad/main.cpp"
cat > "$tmp/bad/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.20)
project(bad CXX)
find_package(hashtools REQUIRED)
add_executable(tokens main.cpp)
hashgen_add_recogniser(tokens KEYS keywords.txt)
EOF
if "$cmake" -S "$tmp/bad" -B "$tmp/badbuild" -DCMAKE_PREFIX_PATH="$tmp/usr" >"$tmp/log" 2>&1; then
  echo "installrecogniser: a call without PREFIX configured"; exit 1
fi
grep -qF 'hashgen_add_recogniser(target KEYS file PREFIX prefix' "$tmp/log" ||
  { cat "$tmp/log"; echo "installrecogniser: no usage for a call without PREFIX"; exit 1; }
# The README's make rule, with the installed programs on the PATH.
if ! command -v make >/dev/null 2>&1; then
  test "${CI:-}" != true || { echo "installrecogniser: make not found (Debian package make; CI=true)"; exit 1; }
  echo "installrecogniser: make not found (Debian package make): the make rule is not tried"
else
  mkdir "$tmp/make"
  cp "$src/examples/keywords.txt" "$src/examples/lookup.c" "$tmp/make/"
  printf '.DELETE_ON_ERROR:\nlookup: kw.o lookup.c kw.h\n\t$(CC) -o lookup kw.o lookup.c\nkw.c: keywords.txt\n\thashgen -K kw_ -R kw.c < keywords.txt\nkw.h: kw.c ;\nkw.o: kw.c kw.h\n' \
    > "$tmp/make/Makefile"
  (cd "$tmp/make" && PATH="$tmp/usr/bin:$PATH" make -j4 >"$tmp/log" 2>&1) ||
    { cat "$tmp/log"; echo "installrecogniser: the make rule failed"; exit 1; }
  test "$(printf 'while\nmain\n' | "$tmp/make/lookup" | tr '\n' ' ')" = "while $while main - " ||
    { echo "installrecogniser: the make rule's lookup is wrong"; exit 1; }
  sleep 1
  printf 'main\n' >> "$tmp/make/keywords.txt"
  (cd "$tmp/make" && PATH="$tmp/usr/bin:$PATH" make >"$tmp/log" 2>&1) ||
    { cat "$tmp/log"; echo "installrecogniser: the make rule's rebuild failed"; exit 1; }
  test "$(printf 'main\n' | "$tmp/make/lookup")" = "main 44" ||
    { echo "installrecogniser: make did not follow the key file"; exit 1; }
fi

echo "installrecogniser: a consumer of the installed package builds, runs and follows its key file"
