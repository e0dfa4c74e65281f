#!/usr/bin/env bash
# The program under a job-control shell, and commands that end badly: a stop it does not see
# coming (SIGSTOP) and fg give it back its raw keys; an interactive shell killed while it holds
# the terminal leaves the program in the foreground; a signal that ends the program while a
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

talveno_pid() {
  pgrep -P "$(tm display -p -t "$session" '#{pane_pid}')" -x "$(basename "$TALVENO_BIN")"
}

# 1. SIGSTOP from outside, then fg: F1 is a key again, not text echoed on the screen.
# The program is the whole command line: the rest of a list would run at the stop.
type_line "clear; cd $(printf '%q' "$t")"
type_line "TERM=xterm-256color $(printf '%q' "$TALVENO_BIN")"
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
keys q
wait_row 24 'Y = Exit  ESC = Resume' "after SIGSTOP and fg: no exit question"
keys y
wait_for '^ready\$$' "after SIGSTOP and fg: the program did not end"
type_line 'echo "exit=$?"'
wait_exit 0 "after SIGSTOP and fg"
check_terminal_sane "after SIGSTOP and fg"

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
confirm_exit "after the killed shell"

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
