#!/bin/sh
# hashgen under ThreadSanitizer, its threads sharing the peeling of a list
# large enough for them, must write what one thread writes.
#
#   hashgenthreads.sh HASHGENTSAN HASHGEN
set -u
tsan=$1 hashgen=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
awk 'BEGIN { for (i = 0; i < 70000; i++) printf "w%d.%x\n", i * 7919 % 100003, i }' > "$tmp/keys"
for d in 2 3; do
  "$hashgen" -d "$d" -r 5 -j 1 < "$tmp/keys" > "$tmp/one" || { echo "hashgenthreads: hashgen -j 1 failed"; exit 1; }
  TSAN_OPTIONS="halt_on_error=1 exitcode=66" "$tsan" -d "$d" -r 5 -j 4 < "$tmp/keys" > "$tmp/four" ||
    { echo "hashgenthreads: hashgen -j 4 under ThreadSanitizer failed (-d $d)"; exit 1; }
  cmp -s "$tmp/one" "$tmp/four" || { echo "hashgenthreads: -j 4 and -j 1 differ (-d $d)"; exit 1; }
done
