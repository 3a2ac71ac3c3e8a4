#!/bin/sh
# Lints manual pages: any warning of groff or mandoc fails.
set -u
. "$(dirname "$0")/missing.sh"
command -v groff >/dev/null 2>&1 || missing "groff not installed (Debian package groff-base)"
command -v mandoc >/dev/null 2>&1 || missing "mandoc not installed (Debian package mandoc)"
status=0
for page in "$@"; do
  out=$(groff -man -t -ww -z "$page" 2>&1; mandoc -Tlint -W warning "$page" 2>&1)
  if [ -n "$out" ]; then
    printf '%s\n' "$out"
    status=1
  fi
done
exit $status
