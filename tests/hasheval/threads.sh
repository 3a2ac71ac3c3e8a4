#!/bin/sh
# Builds the library's sources and a threaded driver under ThreadSanitizer,
# and runs it on a function of a few thousand keys.  A compiler without
# ThreadSanitizer skips the test (fails it under CI).
#
#   threads.sh CC DRIVER LIBDIR HASHGEN "SOURCES"
set -u
. "$(dirname "$0")/../missing.sh"
cc=$1 driver=$2 libdir=$3 hashgen=$4 sources=$5
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

echo 'int main(void) { return 0; }' > "$tmp/probe.c"
"$cc" -fsanitize=thread -o "$tmp/probe" "$tmp/probe.c" >/dev/null 2>&1 && "$tmp/probe" ||
  missing "$cc cannot build or run a program under ThreadSanitizer (-fsanitize=thread)"

# shellcheck disable=SC2086
"$cc" -std=c11 -O1 -g -fsanitize=thread -pthread -I"$libdir" -o "$tmp/threads" "$driver" $sources ||
  { echo "threads: the driver does not build"; exit 1; }
i=0
while [ $i -lt 3000 ]; do
  echo "key$i"
  i=$((i + 1))
done > "$tmp/keys"
"$hashgen" -r 9 < "$tmp/keys" > "$tmp/desc" || { echo "threads: hashgen failed"; exit 1; }
TSAN_OPTIONS="halt_on_error=1 exitcode=66" "$tmp/threads" "$tmp/desc" "$tmp/keys"
