#!/bin/sh
# Lints manual pages: any warning of mandoc or groff fails.
set -u
status=0
for page in "$@"; do
  out=$(groff -man -t -ww -z "$page" 2>&1)
  if command -v mandoc >/dev/null 2>&1; then
    out="$out$(mandoc -Tlint -W warning "$page" 2>&1)"
  else
    echo "mandoc not installed: groff only"
  fi
  if [ -n "$out" ]; then
    printf '%s\n' "$out"
    status=1
  fi
done
exit $status
