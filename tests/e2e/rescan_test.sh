#!/usr/bin/env bash
# Re-reads of a tree whose directories are renamed between them: the list follows the tree,
# and the memory stays where the first re-read left it. The directories a renamed tree no
# longer has were once kept from scan to scan, about 1 MB more for each re-read here.
source "$(dirname "$0")/lib.sh"
need_talveno

t=$work/tree
mkdir -p "$t/G0"
write_cfg "$t"
long=$(printf 'x%.0s' {1..196})
for ((i = 0; i < 3000; i++)); do printf -v n '%04d' "$i"; mkdir "$t/G0/$n$long"; done
new_session rescan 80 25

start_talveno "$t" TALVENO_SCAN_THREADS=1 -- /NP:4000 /NF:4000
wait_row 25 'Press F1 for help' "no list"
pid=$(pgrep -P "$(tm display -p -t "$session" '#{pane_pid}')" -x "$(basename "$TALVENO_BIN")")
[ -n "$pid" ] || fail "no talveno process below the pane's shell"
rss() { awk '/^VmRSS:/ {print $2}' "/proc/$pid/status"; }
# rescan N: G(N-1) renamed to GN, then r; the list names GN.
rescan() {
  mv "$t/G$(($1 - 1))" "$t/G$1"
  keys r
  wait_row_has 3 "^\\\\G$1 " "re-read $1: the list does not name G$1"
  wait_row 25 'Press F1 for help' "re-read $1: no list"
}
rescan 1
first=$(rss)
for ((i = 2; i <= 21; i++)); do rescan "$i"; done
last=$(rss)
[ $((last - first)) -lt 5000 ] ||
  fail "20 re-reads of a renamed tree took $((last - first)) KB more (from $first KB to $last KB)"
ok "20 re-reads of a renamed tree: $first KB, then $last KB"
confirm_exit "the end"
echo "PASS"
