#!/usr/bin/env bash
# Tight limits on address space, descriptors, stack and processes: the program scans to the
# same list as without them, reading ahead on fewer threads or on its own one. Under a limit of
# 150 MB of address space it once ended "out of memory" or aborted from a worker thread; with 12
# descriptors its directories closed in batches ran it out of them; with a 64 KB stack it
# crashed at start, reading the start-up directory for the configuration file.
source "$(dirname "$0")/lib.sh"
need_talveno

t=$work/tree
make_grid_tree "$t" 40 40 3
new_session limits 80 25

# shown WHAT [VAR=value...]: the list talveno shows of the tree, the clock taken out, in `got`;
# then the confirmed exit.
shown() {
  local what=$1
  shift
  start_talveno "$t" "$@" -- /NP:2000
  wait_row 25 'Press F1 for help' "$what: no list"
  got=$(screen | sed '1s/[0-9][0-9]:[0-9][0-9]:[0-9][0-9]$//')
  confirm_exit "$what"
}

shown "the run without limits"
want=$got

# limited NAME LIMIT...: a program that runs talveno under those limits of ulimit.
limited() {
  local name=$1
  shift
  printf '#!/bin/sh\nulimit %s || exit 99\nexec %q "$@"\n' "$*" "$TALVENO_BIN" >"$work/$name"
  chmod +x "$work/$name"
}

run_limited() {  # run_limited WHAT NAME [VAR=value...]
  local what=$1 name=$2
  shift 2
  TALVENO_BIN=$work/$name shown "$what" "$@"
  [ "$got" = "$want" ] || fail "$what: the list differs"$'\n'"$got"
  ok "$what"
}

limited as150 -v 150000
run_limited "150 MB of address space" as150
run_limited "150 MB of address space, 64 threads asked for" as150 TALVENO_SCAN_THREADS=64
limited fd12 -n 12
run_limited "12 descriptors" fd12
run_limited "12 descriptors, one thread" fd12 TALVENO_SCAN_THREADS=1
limited stack64 -s 64
run_limited "a 64 KB stack" stack64
run_limited "a 64 KB stack, one thread" stack64 TALVENO_SCAN_THREADS=1
echo "PASS"
