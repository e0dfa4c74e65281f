#!/usr/bin/env bash
# The exit question: every exit key asks "Y = Exit  ESC = Resume" on row 24 while the clock
# runs on; Esc resumes with row 24 blank and the list as it was; an upper-case Y is ignored;
# y ends with exit code 0, a clear screen and the terminal back in its normal modes.
source "$(dirname "$0")/lib.sh"
need_talveno

t=$work/drive
make_example_tree "$t"
new_session exit 80 25
question='Y = Exit  ESC = Resume'
dos=$(list_row '\DOS' 111B 93-07-04 14:35:58 '' 4 2 '  9.5%')

start_talveno "$t"
wait_row 3 "$dos"
keys Down
wait_bar 4

# ask KEY: KEY brings the question up over the unchanged list.
ask() {
  keys "$1"
  wait_row 24 "$question" "$1 did not ask the exit question"
  [ "$(row 3)" = "$dos" ] || fail "$1: the list changed under the question"
  wait_bar 4 "$1: the bar moved under the question"
}
resumed() {
  wait_row 24 "" "$1: row 24 is not blank after Esc"
  wait_row 25 'Press F1 for help' "$1: bottom line"
  wait_row 3 "$dos" "$1: the list changed"
  wait_bar 4 "$1: the bar moved"
  screen | grep -q '^exit=' && fail "$1: the program ended"
}

ask Escape
# The clock keeps running while the question waits.
top=$(row 1)
_poll eval '[ "$(row 1)" != "$top" ]' || fail "the clock stood still under the exit question"
keys Escape
resumed "Esc, Esc"
ask q
# Y is no answer: the Esc after it still finds the question.
keys Y
keys Escape
resumed "q, Y, Esc"
ask F3
keys Escape
resumed "F3, Esc"
ask F12
keys y
wait_exit 0 "y at the question"
# After a confirmed exit nothing of the screen is printed: the exit line is the first row.
wait_row 1 'exit=0' "the screen was not clear after the exit"
wait_row_has 2 '^ready\$' "no prompt after the exit"
check_terminal_sane "after the exit"
ok "Esc resumes, Y is ignored, y exits with 0 and a clean terminal"
echo "PASS"
