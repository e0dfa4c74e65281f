#!/usr/bin/env bash
# The terminal goes away under the program (its window is closed) while the hang-up signal is
# ignored, as under nohup: the program ends instead of reading "no key" from the dead terminal
# for ever at full speed.
source "$(dirname "$0")/lib.sh"
need_talveno

t=$work/tree
mkdir -p "$t/A"
write_cfg "$t"
new_session hangup 80 25

# The pane's shell ignores SIGHUP, leaves its process number, and becomes the program.
type_line "cd $(printf '%q' "$t") && trap '' HUP && echo \$\$ >$(printf '%q' "$work/pid") && TERM=xterm-256color exec $(printf '%q' "$TALVENO_BIN")"
wait_row 25 'Press F1 for help' "the list before the hang-up"
pid=$(cat "$work/pid")
[ -n "$pid" ] || fail "no process number"

tm kill-session -t "$session"
session=""
# Ended: no such process, or one that is only waiting to be reaped (its parent, the tmux
# server, may have ended with its last session).
_gone() {
  ! kill -0 "$pid" 2>/dev/null || [ "$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null)" = Z ]
}
if ! _poll _gone; then
  kill -9 "$pid" 2>/dev/null
  fail "the program was still running 20 s after its terminal went away"
fi
ok "the program ended when its terminal went away"
echo "PASS"
