#!/usr/bin/env bash
# The user's documents: the manual page renders without a warning (mandoc -T lint and groff
# -ww, each where installed; with neither the test is skipped, exit 77), and TALVENO.DOC is
# plain printable ASCII in lines of at most 80 columns.
set -u
src=$(cd "$(dirname "$0")/.." && pwd)
page=$src/doc/talveno.1
doc=$src/doc/TALVENO.DOC
status=0
checked=0

if command -v mandoc >/dev/null; then
  out=$(mandoc -T lint -W warning "$page" 2>&1) || status=1
  [ -z "$out" ] || { echo "FAIL: mandoc -T lint:"$'\n'"$out"; status=1; }
  checked=1
fi
if command -v groff >/dev/null; then
  out=$(groff -man -ww -z "$page" 2>&1) || status=1
  [ -z "$out" ] || { echo "FAIL: groff -man -ww:"$'\n'"$out"; status=1; }
  checked=1
fi

long=$(awk 'length > 80 { print FNR": "length" columns" }' "$doc")
[ -z "$long" ] || { echo "FAIL: TALVENO.DOC lines over 80 columns:"$'\n'"$long"; status=1; }
odd=$(LC_ALL=C grep -n '[^ -~]' "$doc")
[ -z "$odd" ] || { echo "FAIL: TALVENO.DOC has other than printable ASCII:"$'\n'"$odd"; status=1; }

[ "$status" = 0 ] && [ "$checked" = 0 ] && { echo "SKIP: neither mandoc nor groff is installed"; exit 77; }
[ "$status" = 0 ] && echo "PASS"
exit "$status"
