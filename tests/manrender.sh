#!/bin/sh
# Renders installed manual pages with man -l, as a reader would see them.
# BUILD is the build to install; each PAGE (its path under share/man) must
# show its HEADING.
# usage: manrender.sh BUILD PAGE HEADING [PAGE HEADING ...]
set -u
. "$(dirname "$0")/missing.sh"
build=$1
shift
command -v man >/dev/null 2>&1 || missing "man not installed (Debian package man-db)"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cmake --install "$build" --prefix "$tmp/usr" >/dev/null
pages=
while [ $# -ge 2 ]; do
  MANWIDTH=80 man -l "$tmp/usr/share/man/$1" 2>/dev/null | grep -q "$2" ||
    { echo "$1 does not render"; exit 1; }
  pages="$pages ${1#*/}"
  shift 2
done
echo "manrender:$pages render"
