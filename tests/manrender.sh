#!/bin/sh
# Renders each installed manual page with man -l, as a reader would see it.
set -u
. "$(dirname "$0")/missing.sh"
build=$1
command -v man >/dev/null 2>&1 || missing "man not installed (Debian package man-db)"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cmake --install "$build" --prefix "$tmp/usr" >/dev/null
for check in "hashout DESCRIPTION FORMAT" "keyclash EXIT STATUS" "hashgen Choosing maxlen"; do
  page=${check%% *} heading=${check#* }
  MANWIDTH=80 man -l "$tmp/usr/share/man/man1/$page.1" 2>/dev/null | grep -q "$heading" ||
    { echo "$page.1 does not render"; exit 1; }
done
echo "manrender: every page renders"
