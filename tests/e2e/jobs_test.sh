#!/usr/bin/env bash
# The program under a job-control shell, and commands that end badly. A stop it does not see
# coming (SIGSTOP) and fg give it back its raw keys, its own screen and a hidden cursor, and
# the shell can end it while it is stopped. An interactive shell killed while it holds the
# terminal leaves the program in the foreground, once a job the shell left running ends; a
# shell that suspends itself stops the program with it, and one open while the program is
# stopped from outside has its terminal back after fg. A signal that ends the program while a
# command runs, or a command that died on the full screen's own screen, leaves no colours of
# the program's behind.
source "$(dirname "$0")/lib.sh"
need_talveno

t=$work/tree
bin=$work/bin
mkdir -p "$t/A" "$bin"
# Top and bottom line in cyan on red: the colours handed to commands.
printf '1.1\r\n"",0\r\n7,0\r\n0,7\r\n3,4\r\n7,0\r\n14,0\r\n7,0\r\n7,0\r\n7,0\r\n7,0\r\n1\r\n\x1a' \
  >"$t/talveno.cfg"
new_session jobs 80 25

# start_alone [VAR=value...]: clears the pane and starts talveno in the current directory as the
# whole command line, with TERM=xterm-256color and the given variables: the rest of a list
# would run at a stop.
start_alone() {
  local vars="" a
  for a in "$@"; do vars+="$(printf '%q' "$a") "; done
  type_line "clear; ${vars}TERM=xterm-256color $(printf '%q' "$TALVENO_BIN")"
}
# quit_alone [what]: q, the exit question, then y: the program started alone ends and the
# shell prompts again.
quit_alone() {
  keys q
  wait_row 24 'Y = Exit  ESC = Resume' "${1:+$1: }no exit question"
  keys y
  wait_for '^ready\$$' "${1:+$1: }the program did not end"
}

talveno_pid() {
  pgrep -P "$(tm display -p -t "$session" '#{pane_pid}')" -x "$(basename "$TALVENO_BIN")"
}

# 1. SIGSTOP from outside, then fg: F1 is a key again, not text echoed on the screen.
type_line "cd $(printf '%q' "$t")"
start_alone
wait_row 25 'Press F1 for help' "no list"
pid=$(talveno_pid)
[ -n "$pid" ] || fail "no talveno process below the pane's shell"
kill -s STOP "$pid"
wait_for 'Stopped' "the shell did not report the stop"
type_line fg
wait_row 25 'Press F1 for help' "after fg the list did not come back"
keys F1
wait_row 25 'Press F1 for next help screen' "after SIGSTOP and fg, F1 did not open help"
_hasnt '\^\[' || fail "after SIGSTOP and fg, keys are echoed"
keys Escape
wait_row 25 'Press F1 for help' "help did not return to the list"
ok "after SIGSTOP and fg the program reads its keys raw"
quit_alone "after SIGSTOP and fg"
type_line 'echo "exit=$?"'
wait_exit 0 "after SIGSTOP and fg"
check_terminal_sane "after SIGSTOP and fg"

# A stop from outside, ended from the shell: the program ends in the background, leaving the
# terminal's modes and screen to the shell.
start_alone
wait_row 25 'Press F1 for help' "no list for kill %1"
kill -s STOP "$(talveno_pid)"
wait_for 'Stopped' "the shell did not report the stop"
type_line 'kill %1'
# Ended: no such process, or one that the shell has not reaped yet.
_gone() {
  local p
  p=$(talveno_pid)
  [ -z "$p" ] || [ "$(awk '{print $3}' "/proc/$p/stat" 2>/dev/null)" = Z ]
}
_poll _gone || fail "kill %1 did not end the stopped program"
check_terminal_sane "after kill %1"
ok "a stopped program ends when the shell kills it"

# A stop from outside while a full-screen command runs in the shell meanwhile and leaves the
# normal screen and the cursor on: fg takes the program's screen back and hides the cursor.
start_alone
wait_row 25 'Press F1 for help' "no list for the stop with a command"
kill -s STOP "$(talveno_pid)"
wait_for 'Stopped' "the shell did not report the stop"
type_line 'tput -T xterm-256color rmcup; tput -T xterm-256color cnorm; fg'
wait_row 25 'Press F1 for help' "after fg the list did not come back"
flags=$(tm display -p -t "$session" '#{alternate_on} #{cursor_flag}')
[ "$flags" = "1 0" ] || fail "after fg the alternate screen and cursor are '$flags', not '1 0'"
ok "after a stop and fg the program has its own screen and a hidden cursor"
quit_alone

# 2. Shift-F10's interactive shell takes the terminal for its own jobs and is killed there.
start_talveno "$t" "SHELL=/bin/bash"
wait_row 25 'Press F1 for help' "no list for Shift-F10"
keys S-F10
wait_row 1 'Type EXIT to return to TALVENO' "Shift-F10: no notice"
type_line 'PS1="inner$ "; kill -9 $$'
wait_row 25 'Press F1 for help' "the list did not come back after the shell was killed"
_hasnt 'Stopped' || fail "the program was stopped after its shell was killed"
keys F1
wait_row 25 'Press F1 for next help screen' "after the shell was killed, F1 did not open help"
keys Escape
wait_row 25 'Press F1 for help' "help did not return to the list"
ok "a killed shell leaves the program in the foreground"

# ... killed while a job of its own runs in the foreground: the job keeps the terminal until it
# ends, and then the list comes back.
keys S-F10
wait_row 1 'Type EXIT to return to TALVENO' "Shift-F10: no notice"
type_line "echo \$\$ >$(printf '%q' "$work/inner.pid"); sh -c 'echo job running; sleep 2; echo job ended'"
wait_for '^job running$' "the inner shell's job did not start"
kill -9 "$(cat "$work/inner.pid")"
wait_for '^job ended$' "the job of the killed shell did not go on"
wait_row 25 'Press F1 for help' "the list did not come back after the job ended"
_hasnt 'Stopped' || fail "the program was stopped after its shell was killed under a job"
keys F1
wait_row 25 'Press F1 for next help screen' "after the job ended, F1 did not open help"
keys Escape
wait_row 25 'Press F1 for help' "help did not return to the list"
ok "a job of a killed shell keeps the terminal until it ends"

confirm_exit "after the killed shell"

# ... suspended: the program stops with it, and fg brings the shell back.
start_alone SHELL=/bin/bash
wait_row 25 'Press F1 for help' "no list for the suspended shell"
keys S-F10
wait_row 1 'Type EXIT to return to TALVENO' "Shift-F10: no notice"
type_line 'PS1="inner$ "; suspend'
wait_for 'Stopped' "the program did not stop with its suspended shell"
type_line 'fg'
type_line 'echo "inner back"'
wait_for '^inner back$' "fg did not bring the suspended shell back"
type_line exit
wait_row 25 'Press F1 for help' "the list did not come back after the suspended shell"
ok "a suspended shell stops the program with it"
quit_alone

# ... open while the program is stopped from outside: fg gives the command its terminal back.
# The command is a stand-in that, unlike an interactive shell, survives reading while its
# group has not the terminal: it stops there.
start_alone "SHELL=$TALVENO_TOOLS/jobshell"
wait_row 25 'Press F1 for help' "no list for the stop during a command"
keys S-F10
wait_for '^jobshell ready$' "Shift-F10: the stand-in shell did not start"
kill -s STOP "$(talveno_pid)"
wait_for 'Stopped' "the shell did not report the stop"
type_line 'fg'
type_line 'after fg'
wait_for '^got after fg$' "after the stop and fg the command did not get its terminal back"
type_line exit
wait_row 25 'Press F1 for help' "the list did not come back after the command"
ok "a stop from outside during a command gives the command its terminal back after fg"
quit_alone

# 3. SIGTERM while XSHELL.BAT waits: the command's colours end with the program.
printf 'echo "batch waiting"\necho $$ >%q\nexec sleep 60\n' "$work/batch.pid" >"$bin/XSHELL.BAT"
start_talveno "$t" "PATH=$bin:$PATH"
wait_row 25 'Press F1 for help' "no list for F10"
keys F10
wait_row 1 'batch waiting' "F10: XSHELL.BAT did not start"
kill -s TERM "$(talveno_pid)"
wait_exit 143 "SIGTERM while XSHELL.BAT runs"
# The command the program left behind is not this test's subject.
kill "$(cat "$work/batch.pid")" 2>/dev/null
row=$(screen | grep -n '^exit=143$' | tail -n 1 | cut -d: -f1)
wait_colors "$row" 1 "39 49" "after SIGTERM during a command the terminal is not in its own colours"
ok "a signal during a command leaves the terminal in its own colours"

# 4. A command that enters the full screen's own screen and dies there: the exit after it
# leaves the terminal in its own colours.
printf 'printf "\\033[?1049h"\nkill -9 $$\n' >"$bin/XSHELL.BAT"
start_talveno "$t" "PATH=$bin:$PATH"
wait_row 25 'Press F1 for help' "no list for the dying command"
keys F10
wait_row 25 'Press F1 for help' "the list did not come back after the command died"
confirm_exit "after the command died on the full screen's own screen"
wait_row 1 'exit=0' "the screen was not cleared at the exit"
wait_colors 1 1 "39 49" "after the exit the terminal is not in its own colours"
ok "a command dying on the full screen's own screen leaves no colours behind"
echo "PASS"
