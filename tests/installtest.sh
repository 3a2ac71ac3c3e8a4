#!/bin/sh
# Installs the build BUILD into a staging directory and into a temporary
# prefix, and runs the installed programs and pages.  SRC is the source tree.
set -eu
build=$1 src=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

DESTDIR="$tmp/stage" cmake --install "$build" --prefix /opt/hashtools >/dev/null
for f in bin/hashout bin/keyclash bin/hashgen share/man/man1/hashout.1 share/man/man1/keyclash.1 \
    share/man/man1/hashgen.1; do
  test -f "$tmp/stage/opt/hashtools/$f" || { echo "missing under DESTDIR: $f"; exit 1; }
done

cmake --install "$build" --prefix "$tmp/usr" >/dev/null
"$tmp/usr/bin/hashgen" -r 1 < "$src/examples/animals.keys" | "$tmp/usr/bin/hashout" -s > "$tmp/hash.c"
grep -q '^hash(const uchar \*key)$' "$tmp/hash.c" || { echo "installed hashgen and hashout wrote no function"; exit 1; }
set +e
printf 'ab\nba\nab\n' | "$tmp/usr/bin/keyclash" -m 2 2> "$tmp/err"
status=$?
set -e
test "$status" = 1 && test "$(cat "$tmp/err")" = "keyclash: 1 3 conflict" ||
  { echo "installed keyclash: status $status, $(cat "$tmp/err")"; exit 1; }
echo "install: the installed programs work and the pages are in place"
