#!/usr/bin/env bash
# Moving over a list of 50 directories: PgDn, PgUp, Home, End, Ctrl-Home, Ctrl-End, the arrows
# and Enter, checked on the window's first and last rows and on the bar's row.
source "$(dirname "$0")/lib.sh"
need_talveno

t=$work/drive
mkdir "$t"
write_cfg "$t"
for ((i = 50; i >= 1; i--)); do mkdir "$t/D$(printf '%02d' "$i")"; done
new_session paging 80 25

# wait_window FIRST LAST BAR WHAT: records FIRST to LAST on the rows from 3 (blank below them),
# the bar on row BAR.
wait_window() {
  local first=$1 last=$2 bar=$3 what=$4 lastrow
  lastrow=$((3 + last - first))
  wait_row_has 3 "^\\\\D$(printf '%02d' "$first") " "$what: first row"
  wait_row_has "$lastrow" "^\\\\D$(printf '%02d' "$last") " "$what: row $lastrow"
  [ "$lastrow" -lt 23 ] && wait_row $((lastrow + 1)) "" "$what: the row after the last record"
  wait_bar "$bar" "$what: the bar is not on row $bar"
}

start_talveno "$t"
wait_row 25 'Press F1 for help'
wait_window 1 21 3 "the first list"
keys Up
keys Down
keys Down
wait_window 1 21 5 "Up on row 3, Down, Down"
keys End
wait_window 1 21 23 "End"
keys Enter
wait_window 2 22 23 "Enter on the last row"
keys Home
wait_window 2 22 3 "Home"
keys Up
wait_window 1 21 3 "Up on row 3 with a record above"
keys NPage
wait_window 22 42 3 "PgDn"
keys NPage
wait_window 43 50 3 "PgDn again"
keys End
wait_window 43 50 10 "End on the last page"
keys Down
keys PPage
wait_window 22 42 10 "Down on the last record, then PgUp"
keys F7
wait_window 1 21 10 "F7"
keys F8
wait_window 22 42 10 "F8"
keys C-End
wait_window 30 50 23 "Ctrl-End"
keys C-Home
wait_window 1 21 3 "Ctrl-Home"
ok "paging, Home, End, Ctrl-Home, Ctrl-End, arrows and Enter on 50 directories"

confirm_exit
echo "PASS"
