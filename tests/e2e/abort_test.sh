#!/usr/bin/env bash
# Esc during the scan of a large tree abandons the program: "TALVENO aborted" is printed after
# the terminal is restored, exit code 1. The Esc is typed together with the command, so it
# waits in the terminal's input before the program starts and the first look at the keyboard
# during the walk finds it, however fast the scan is.
source "$(dirname "$0")/lib.sh"
need_talveno

t=$work/big
# 6,060 directories and 30,000 files: a scan that lasts, even read ahead on many cores.
make_grid_tree "$t" 60 100 5
touch -d '2010-10-10 10:10:10' "$t/D1"
new_session abort 80 25

start_talveno "$t" -- /NP:32000
keys Escape
wait_exit 1 "Esc during the scan"
wait_row 1 'TALVENO aborted' "Esc during the scan: the screen before exit=1"
wait_row 2 'exit=1'
check_terminal_sane "after the abort"
ok "Esc during the scan"

# The same tree without Esc is scanned to the end: the abort above was the Esc's doing.
start_talveno "$t" -- /NP:32000
wait_row 25 'Press F1 for help' "the large tree was not scanned to its list"
wait_row 3 "$(list_row '\D1' 0B 10-10-10 10:10:10 '' 500 100 '  0.0%')"
confirm_exit
echo "PASS"
