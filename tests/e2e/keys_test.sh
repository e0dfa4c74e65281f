#!/usr/bin/env bash
# The terminal in tmux: the cell buffer at the top-left in its colours, every key of the program
# decoded to its PC code (under TERM=xterm-256color and tmux's own TERM), the size notice while
# the terminal is smaller than 80x25, and the terminal back in its normal mode with the final
# screen printed after the end. Drives tests/tools/keyecho on a private tmux server.
source "$(dirname "$0")/lib.sh"

tools=${TALVENO_TOOLS:-}
keyecho=$tools/keyecho
if [ -z "$tools" ] || [ ! -x "$keyecho" ]; then
  echo "FAIL: TALVENO_TOOLS must name the directory holding the keyecho tool (got '$tools')" >&2
  exit 1
fi

# Each key by its tmux name, with the PC form keyecho shows for it.
keys=(
  "F1:0 59" "F2:0 60" "F3:0 61" "F4:0 62" "F5:0 63" "F6:0 64" "F7:0 65" "F8:0 66"
  "F9:0 67" "F10:0 68" "F11:0 133" "F12:0 134" "S-F2:0 85" "S-F10:0 93"
  "C-Home:0 119" "C-End:0 117" "Up:0 72" "Down:0 80" "Left:0 75" "Right:0 77"
  "Home:0 71" "End:0 79" "PPage:0 73" "NPage:0 81" "Escape:27" "Enter:13" "Tab:9"
  "BSpace:8" "C-c:3" "q:113" "KP1:49"
)

check_keys() {
  local label=$1 n=0 entry name want
  for entry in "${keys[@]}"; do
    name=${entry%%:*}
    want=${entry#*:}
    n=$((n + 1))
    tm send-keys -t "$session" "$name"
    wait_for "^#$n key $want *\$" "$label: key $name did not arrive as '$want' (key number $n)"
  done
  # Sequences of no known key are dropped whole, never Esc and stray characters:
  # ESC [ 1 ; 7 A, ESC [ 9 9 ~, ESC O Z, one of 30 parameter bytes ending in q, a mouse
  # click of the old form at column 81, row 5 (its three bytes 'space', 'q', '%'), then 'a'.
  n=$((n + 1))
  tm send-keys -t "$session" -H 1b 5b 31 3b 37 41
  tm send-keys -t "$session" -H 1b 5b 39 39 7e
  tm send-keys -t "$session" -H 1b 4f 5a
  tm send-keys -t "$session" -H 1b 5b $(printf '31 3b %.0s' {1..15}) 71
  tm send-keys -t "$session" -H 1b 5b 4d 20 71 25
  tm send-keys -t "$session" a
  wait_for "^#$n key 97 *\$" "$label: unknown sequences were not dropped (key number $n)"
}

# check_colors LABEL TERM: the sample cells of row 2 in their ANSI colours; with 8 colours
# bright foregrounds are bold and bright backgrounds the dark ones.
check_colors() {
  local row sgr samples
  row=$(tm capture-pane -e -p -t "$session" | sed -n 2p)
  local colors
  colors=$(TERM=$2 tput colors 2>/dev/null || echo 16)
  if [ "$colors" -lt 8 ]; then
    # No colours: the light-on-dark cells in reverse video, the bright foregrounds bold.
    samples=('^ C4/1 ' '1m C14/0' '7m.{0,20} C0/7' '1m.{0,20} C15/12')
  elif [ "$colors" -ge 16 ]; then
    samples=('31m.{0,12}44m C4/1' '93m.{0,12}40m C14/0' '30m.{0,12}47m C0/7' '97m.{0,12}101m C15/12')
  else
    samples=('31m.{0,12}44m C4/1' '1m.{0,12}33m.{0,12}40m C14/0' '30m.{0,12}47m C0/7'
      '1m.{0,12}37m.{0,12}41m C15/12')
  fi
  for sgr in "${samples[@]}"; do
    printf '%s\n' "$row" | grep -Eq -- "$sgr" ||
      fail "$1: colour sample '$sgr' missing on row 2: $(printf '%s' "$row" | cat -v)"
  done
}

# check_end: '~' ends keyecho; its final screen stays as plain lines; the terminal is normal.
# end_after_fg: the same for a keyecho resumed by fg, whose exit code the shell prints then.
check_end() {
  tm send-keys -t "$session" "~"
  _ended "$1"
}
end_after_fg() {
  tm send-keys -t "$session" "~"
  type_line 'echo "rc=$?"'
  _ended "$1"
}
_ended() {
  wait_for '^rc=0$' "$1: keyecho did not end with exit code 0"
  local pane
  pane=$(tm capture-pane -p -S -60 -t "$session")
  printf '%s\n' "$pane" | grep -B30 '^rc=0$' | grep -q '^keyecho ready$' ||
    fail "$1: the final screen was not printed after the end"
  check_terminal_sane "$1"
}

run_keys_under() {
  local label=$1 setterm=$2 termname=$3
  new_session "keys-$label" 80 25
  tm send-keys -t "$session" "$setterm '$keyecho'; echo rc=\$?" Enter
  wait_for '^keyecho ready$' "$label: keyecho did not show its screen"
  tm capture-pane -p -t "$session" | head -n 1 | grep -qx 'keyecho ready' ||
    fail "$label: the screen is not at the top-left"
  check_colors "$label" "$termname"
  check_keys "$label"
  check_end "$label"
  echo "ok: keys, colours and the end under $label"
}

# 1. Keys, colours and the end under xterm-256color and under tmux's own TERM, and under
# TERM=screen (8 colours) and TERM=vt100 (no colours, few keys in its entry) as well.
run_keys_under xterm-256color "TERM=xterm-256color" xterm-256color
default_term=$(tm show -gv default-terminal)
run_keys_under "$default_term" "env" "$default_term"
[ "$default_term" = screen ] || run_keys_under screen "TERM=screen" screen
run_keys_under vt100 "TERM=vt100" vt100

# 2. The size notice: 80x24 shows it, growing brings the screen back, no resize reaches
#    the program as a key, a larger terminal shows the screen at the top-left.
new_session small 80 24
tm send-keys -t "$session" "'$keyecho'; echo rc=\$?" Enter
wait_for 'Terminal too small: need 80x25, have 80x24' "80x24 shows no size notice"
tm resize-window -t "$session" -x 80 -y 25
wait_for '^keyecho ready$' "the screen did not come back at 80x25"
tm resize-window -t "$session" -x 70 -y 30
wait_for 'Terminal too small: need 80x25, have 70x30' "70x30 shows no size notice"
tm resize-window -t "$session" -x 100 -y 30
wait_for '^keyecho ready$' "the screen did not come back at 100x30"
tm capture-pane -p -t "$session" | head -n 1 | grep -qx 'keyecho ready' ||
  fail "the screen is not at the top-left of a larger terminal"
tm send-keys -t "$session" F1
wait_for '^#1 key 0 59 *$' "after resizes the first key is not F1 (a resize arrived as a key?)"
tm resize-window -t "$session" -x 80 -y 25
wait_for '^#1 key 0 59 *$' "the screen was not repainted after the resize"
check_end "resizes"
# LINES and COLUMNS left in the environment do not stand for the terminal's size.
tm send-keys -t "$session" "clear; COLUMNS=20 LINES=5 '$keyecho'; echo rc=\$?" Enter
wait_for '^keyecho ready$' "LINES=5 COLUMNS=20 on 80x25 did not show the screen"
check_end "stale LINES and COLUMNS"
new_session smallenv 60 20
tm send-keys -t "$session" "COLUMNS=80 LINES=25 '$keyecho'; echo rc=\$?" Enter
wait_for 'Terminal too small: need 80x25, have 60x20' "LINES=25 COLUMNS=80 on 60x20 showed no size notice"
tm resize-window -t "$session" -x 80 -y 25
wait_for '^keyecho ready$' "the screen did not come back at 80x25"
check_end "stale LINES and COLUMNS, grown"
echo "ok: size notice and resizes"

# 3. Handing the terminal to a child, twice: the last screen stays visible on the normal
#    screen, the child gets a normal terminal, keys typed while away are dropped, the screen
#    comes back in full.
new_session child 80 25
tm send-keys -t "$session" "'$keyecho'; echo rc=\$?" Enter
wait_for '^keyecho ready$' "keyecho did not show its screen"
n=0
for round in 1 2; do
  n=$((n + 1))
  tm send-keys -t "$session" F1
  wait_for "^#$n key 0 59 *\$" "round $round: F1 not shown"
  tm send-keys -t "$session" '!'
  wait_for '^child modes: ' "round $round: the child did not run"
  pane=$(tm capture-pane -p -t "$session")
  printf '%s\n' "$pane" | grep -qx 'keyecho ready' && printf '%s\n' "$pane" | grep -q "^#$n key 0 59" ||
    fail "round $round: the last screen is not visible while the child runs"
  for mode in echo icanon; do
    printf '%s\n' "$pane" | grep '^child modes: ' | grep -Eq "(^| )$mode( |\$)" ||
      fail "round $round: the child got a terminal without '$mode'"
  done
  tm send-keys -t "$session" "hello" Enter
  wait_for '^child read: hello$' "round $round: the child did not read its line"
  tm send-keys -t "$session" "x"
  for ((i = 0; i < 200; i++)); do
    tm capture-pane -p -t "$session" | grep -q '^child' || break
    sleep 0.05
  done
  wait_for '^keyecho ready$' "round $round: the screen did not come back"
  tm capture-pane -p -t "$session" | grep -q '^child' && fail "round $round: the child's lines are still on the screen"
  n=$((n + 1))
  tm send-keys -t "$session" F2
  wait_for "^#$n key 0 60 *\$" "round $round: after the child the next key is not F2 (a key typed while away kept?)"
done
check_end "child"
# The stop key while the child runs stops both; after fg the child still has its terminal.
new_session stop 80 25
tm send-keys -t "$session" "'$keyecho'" Enter
wait_for '^keyecho ready$' "keyecho did not show its screen"
tm send-keys -t "$session" '!'
wait_for '^child modes: ' "the child did not run"
tm send-keys -t "$session" C-z
wait_for 'Stopped' "the stop key did not stop keyecho and its child"
type_line "fg"
tm send-keys -t "$session" "again" Enter
wait_for '^child read: again$' "after fg the child did not read its line (its terminal taken back?)"
wait_gone '^child' "after fg the child's lines stayed (the screen did not come back)"
wait_for '^keyecho ready$' "after fg and the child's end the screen did not come back"
end_after_fg "stop key"
# A stop without a child: a change of size while stopped shows after fg.
new_session stopsize 80 25
tm send-keys -t "$session" "'$keyecho'" Enter
wait_for '^keyecho ready$' "keyecho did not show its screen"
pid=$(pgrep -P "$(tm display -p -t "$session" '#{pane_pid}')" -x keyecho)
[ -n "$pid" ] || fail "no keyecho process below the pane's shell"
kill -s TSTP "$pid"
wait_for 'Stopped' "SIGTSTP did not stop keyecho"
tm resize-window -t "$session" -x 60 -y 20
type_line "fg"
wait_for 'Terminal too small: need 80x25, have 60x20' "a size changed while stopped was not seen after fg"
tm resize-window -t "$session" -x 80 -y 25
wait_for '^keyecho ready$' "the screen did not come back at 80x25"
end_after_fg "stop and change of size"
echo "ok: handing the terminal to a child"

# 4. The signals that end a process restore the terminal before the process ends by them.
new_session signals 80 25
for sig in TERM HUP INT QUIT USR1; do
  # Through sh: an interactive bash drops the rest of a command list after a child's SIGINT.
  tm send-keys -t "$session" "clear; sh -c '\"\$0\"; echo rc=\$?' '$keyecho'" Enter
  wait_for '^keyecho ready$' "SIG$sig: keyecho did not show its screen"
  shell=$(tm display -p -t "$session" '#{pane_pid}')
  pid=$(pgrep -P "$(pgrep -P "$shell" -x sh)" -x keyecho)
  [ -n "$pid" ] || fail "SIG$sig: no keyecho process below the pane's shell $shell"
  kill -s "$sig" "$pid"
  want=$((128 + $(kill -l "$sig")))
  wait_for "^rc=$want\$" "SIG$sig: keyecho did not end by the signal (exit status $want)"
  check_terminal_sane "SIG$sig"
done
echo "ok: signals restore the terminal"

# 5. No terminal: one line naming the cause, exit code 1.
out=$("$keyecho" </dev/null 2>&1 >/dev/null)
rc=$?
[ "$rc" = 1 ] || fail "without a terminal keyecho ended with $rc, not 1"
[ "$out" = "keyecho: standard input is not a terminal" ] || fail "without a terminal: '$out'"
new_session badterm 80 25
tm send-keys -t "$session" "TERM=no-such-terminal '$keyecho'; echo rc=\$?" Enter
wait_for '^rc=1$' "an unknown TERM did not end with exit code 1"
tm capture-pane -p -t "$session" | grep -q '^keyecho: unknown terminal type "no-such-terminal"$' ||
  fail "an unknown TERM gave no one-line message"
# A terminal type that cannot move the cursor would run the screen together.
tm send-keys -t "$session" "clear; TERM=dumb '$keyecho'; echo dumb-rc=\$?" Enter
wait_for '^dumb-rc=1$' "TERM=dumb did not end with exit code 1"
tm capture-pane -p -t "$session" | grep -q '^keyecho: terminal type "dumb" cannot move the cursor$' ||
  fail "TERM=dumb gave no one-line message"
echo "ok: no terminal, unknown terminal, a terminal that cannot move the cursor"

echo "PASS"
