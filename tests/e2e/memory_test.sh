#!/usr/bin/env bash
# Memory follows the tree: the largest table sizes on a tree of ten directories cost what the
# defaults cost (the tables were once made at their full size at start-up), and memory that
# runs out while the tables grow ends the run with the tables report, the terminal restored.
source "$(dirname "$0")/lib.sh"
need_talveno
[ -x /usr/bin/time ] || { echo "SKIP: /usr/bin/time is not installed"; exit 0; }

small=$work/small
mkdir "$small" && write_cfg "$small"
for i in 1 2 3 4 5 6 7 8 9; do mkdir "$small/D$i" && touch "$small/D$i/F"; done
new_session memory 80 25

# timed_run WHAT SWITCH...: the list of the small tree shown and left; the peak resident
# memory in KiB in `kib` (the smaller of two runs).
printf '#!/bin/sh\nexec /usr/bin/time -f %%M -o "$PEAK_FILE" %q "$@"\n' "$TALVENO_BIN" >"$work/timed"
chmod +x "$work/timed"
timed_run() {
  local what=$1 run best=""
  shift
  for run in 1 2; do
    TALVENO_BIN=$work/timed start_talveno "$small" PEAK_FILE="$work/peak" -- "$@"
    wait_row 25 'Press F1 for help' "$what: no list"
    confirm_exit "$what"
    local got
    got=$(tail -n 1 "$work/peak")
    [[ $got =~ ^[0-9]+$ ]] || fail "$what: no peak memory ($got)"
    if [ -z "$best" ] || [ "$got" -lt "$best" ]; then best=$got; fi
  done
  kib=$best
}
timed_run "the defaults"
defaults=$kib
timed_run "the largest sizes" /NP:2147483647 /NF:2147483647
largest=$kib
diff=$((largest - defaults))
[ "${diff#-}" -le 1024 ] ||
  fail "the largest sizes peak at $largest KiB, the defaults at $defaults KiB"
ok "the largest table sizes peak within 1 MiB of the defaults ($largest against $defaults KiB)"

# The smallest limit of address space, in steps of 10 MB, under which the small tree is
# listed; one directory of 100,000 files with names of 100 characters needs more than 10 MB
# beyond that.
limited() {
  printf '#!/bin/sh\nulimit -v %s || exit 99\nexec %q "$@"\n' "$1" "$TALVENO_BIN" >"$work/limited"
  chmod +x "$work/limited"
}
_listed_or_ended() { _row_has 25 'Press F1 for help' || _exit_line; }
limit=""
for kb in 20000 30000 40000 50000 60000 80000 100000 150000 200000; do
  limited "$kb"
  TALVENO_BIN=$work/limited start_talveno "$small"
  _poll _listed_or_ended || fail "under $kb KB: neither a list nor an end"
  if _row_has 25 'Press F1 for help'; then
    confirm_exit "under $kb KB"
    limit=$kb
    break
  fi
  wait_exit 1 "under $kb KB"
done
[ -n "$limit" ] || fail "the small tree is never listed under a limit of address space"

flat=$work/flat
mkdir "$flat" && write_cfg "$flat"
(cd "$flat" && seq -f "F%06g$(printf '%093d' 0)" 1 100000 | xargs touch) ||
  fail "cannot build the flat tree"
TALVENO_BIN=$work/limited start_talveno "$flat" -- /NF:200000
wait_exit 1 "out of memory"
out=$(screen)
grep -Eq '^Not enough memory for tables of [0-9]+ entries and [0-9]+ paths *$' <<<"$out" ||
  fail "out of memory: no tables report"
grep -q '^TALVENO aborted *$' <<<"$out" || fail "out of memory: no TALVENO aborted"
check_terminal_sane "after the out-of-memory end"
ok "out of memory under $limit KB: the tables report, exit code 1, the terminal restored"
echo "PASS"
