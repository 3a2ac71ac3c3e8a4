#!/bin/sh
# Renders the library's and hashquery's installed pages with man -l, as a
# reader would see them.  BUILD is the build to install.
set -u
. "$(dirname "$0")/../missing.sh"
build=$1
command -v man >/dev/null 2>&1 || missing "man not installed (Debian package man-db)"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cmake --install "$build" --prefix "$tmp/usr" >/dev/null
for check in "man3/hasheval.3 RETURN VALUE" "man1/hashquery.1 EXIT STATUS"; do
  page=${check%% *} heading=${check#* }
  MANWIDTH=80 man -l "$tmp/usr/share/man/$page" 2>/dev/null | grep -q "$heading" ||
    { echo "$page does not render"; exit 1; }
done
echo "pages: hasheval(3) and hashquery(1) render"
