#!/bin/sh
# hashgen reads a file's lines in parts, a thread each, and a pipe line by
# line: on lists that end early at a late line, that hold keys with a
# carriage return or end without a newline, the two must write and say
# the same and end with the same status, for any number of threads.
#
#   hashgeninput.sh HASHGEN
set -u
hashgen=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
awk 'BEGIN { for (i = 0; i < 150000; i++) printf "k%d.%x\n", i * 7919 % 1000003, i }' > "$tmp/keys"
{ head -100000 "$tmp/keys"; printf 'a\0b\n'; tail -50000 "$tmp/keys"; } > "$tmp/nul"
{ head -120000 "$tmp/keys"; awk 'BEGIN { for (i = 0; i < 4096; i++) printf "y"; print "" }'; } > "$tmp/long"
{ head -90000 "$tmp/keys"; head -3 "$tmp/keys" | sed 's/$/\r/'; sed 1,90003d "$tmp/keys"; } > "$tmp/cr"
{ head -150000 "$tmp/keys"; printf 'last'; } > "$tmp/unended"
{ head -80000 "$tmp/keys"; head -80000 "$tmp/keys" | tail -1; } > "$tmp/repeat"
status=0
for f in keys nul long cr unended repeat; do
  for j in 1 3 8; do
    "$hashgen" -b -v -j $j < "$tmp/$f" > "$tmp/file.out" 2> "$tmp/file.err"
    a=$?
    cat "$tmp/$f" | "$hashgen" -b -v -j $j > "$tmp/pipe.out" 2> "$tmp/pipe.err"
    b=$?
    if [ $a != $b ] || ! cmp -s "$tmp/file.out" "$tmp/pipe.out" || ! cmp -s "$tmp/file.err" "$tmp/pipe.err"; then
      echo "hashgeninput: $f with -j $j: the file gives status $a, the pipe $b"
      diff "$tmp/file.err" "$tmp/pipe.err" | head -4
      status=1
    fi
  done
done
# A file read from where its descriptor stands, and left at its end.
left=$({ read -r skipped; "$hashgen" -v > /dev/null 2>&1; cat; } < "$tmp/keys" | wc -c)
sed 1d "$tmp/keys" | "$hashgen" > "$tmp/want"
{ read -r skipped; "$hashgen"; } < "$tmp/keys" > "$tmp/got"
cmp -s "$tmp/want" "$tmp/got" || { echo "hashgeninput: a file read from its second line differs"; status=1; }
test "$left" -eq 0 || { echo "hashgeninput: $left bytes left after hashgen read the file"; status=1; }
exit $status
