# The harness shared by the end-to-end scripts, sourced first by each of them.
#
# Every script gets its own tmux server (a socket name unique to the process), its own work
# directory from mktemp -d, and a trap that kills that server by its socket name and removes
# the work directory on every way out, pass or fail. Screens are read with capture-pane and
# waited for with a deadline (polled every 50 ms); nothing waits a fixed time.
#
# Environment: TALVENO_BIN, the talveno program under test; TALVENO_TOOLS, the directory with
# the helper programs of tests/tools (keyecho).
set -u

command -v tmux >/dev/null || { echo "FAIL: tmux is not installed" >&2; exit 1; }

# Drive letters come from the test's own settings, never from the caller's environment; the
# tmux server and so every pane inherit this environment.
for _v in $(compgen -e); do
  case $_v in TALVENO_DRIVE_?) unset "$_v" ;; esac
done
unset _v

socket="talveno-e2e-$(basename "$0" .sh)-$$-$RANDOM"
session=""
work=$(mktemp -d "${TMPDIR:-/tmp}/talveno-e2e.XXXXXX") || { echo "FAIL: mktemp -d" >&2; exit 1; }
# The physical path: what pwd -P in a child shows for a directory below it.
work=$(cd "$work" && pwd -P)

tm() { tmux -L "$socket" -f /dev/null "$@"; }
socket_path=""

e2e_cleanup() {
  tm kill-server >/dev/null 2>&1
  # tmux leaves its socket file behind.
  [ -n "$socket_path" ] && rm -f "$socket_path"
  # Read-only directories made by a test must not keep rm from removing them.
  chmod -R u+w "$work" 2>/dev/null
  rm -rf "$work"
}
trap e2e_cleanup EXIT
# A timeout's signal ends the script through the EXIT trap as well.
trap 'exit 1' TERM INT HUP

fail() {
  echo "FAIL: $*" >&2
  if [ -n "$session" ] && tm has-session -t "$session" 2>/dev/null; then
    echo "--- pane of $session:" >&2
    tm capture-pane -p -t "$session" >&2
    echo "---" >&2
  fi
  exit 1
}

ok() { echo "ok: $*"; }

# need_talveno: TALVENO_BIN must name the built program.
need_talveno() {
  if [ -z "${TALVENO_BIN:-}" ] || [ ! -x "$TALVENO_BIN" ]; then
    echo "FAIL: TALVENO_BIN must name the built talveno program (got '${TALVENO_BIN:-}')" >&2
    exit 1
  fi
}

# new_session NAME WIDTH HEIGHT: a pane running a plain shell with the prompt 'ready$ ',
# cleared. The first session starts the private server.
new_session() {
  session=$1
  local first=0
  tm has-session 2>/dev/null || first=1
  tm new-session -d -s "$session" -x "$2" -y "$3" "bash --norc --noprofile" ||
    fail "cannot start a tmux session"
  if [ "$first" = 1 ]; then
    tm set -s escape-time 10
    socket_path=$(tm display -p '#{socket_path}')
  fi
  tm send-keys -t "$session" -l "unset HISTFILE; PS1='ready\$ '"
  tm send-keys -t "$session" Enter
  wait_for '^ready\$' "the shell in tmux did not start"
  tm send-keys -t "$session" -l "clear"
  tm send-keys -t "$session" Enter
  wait_gone 'PS1=' "the shell did not clear its screen"
}

# type_line TEXT: types TEXT literally into the pane and presses Enter.
type_line() {
  tm send-keys -t "$session" -l "$1"
  tm send-keys -t "$session" Enter
}

# keys KEY...: tmux key names (F2, S-F2, C-Home, Escape, y ...) sent to the pane.
keys() { tm send-keys -t "$session" "$@"; }

# screen: the pane as plain text, trailing blanks dropped. screen_e: with colour sequences and
# every cell, trailing blanks too, as they show colours.
screen() { tm capture-pane -p -t "$session"; }
screen_e() { tm capture-pane -p -e -N -t "$session"; }
# row N: line N (1-based) of the pane.
row() { screen | sed -n "$1p"; }

# _poll TEST...: runs the command TEST every 50 ms for up to 20 s; true when it succeeded.
_poll() {
  local i
  for ((i = 0; i < 400; i++)); do
    "$@" && return 0
    sleep 0.05
  done
  return 1
}

_has() { screen | grep -Eq -- "$1"; }
_hasnt() { ! screen | grep -Eq -- "$1"; }
_row_is() { [ "$(row "$1")" = "$2" ]; }
_row_has() { row "$1" | grep -Eq -- "$2"; }

# wait_for REGEX [what]: a line of the pane matches REGEX (extended).
wait_for() { _poll _has "$1" || fail "${2:-no line matching '$1'}"; }
# wait_gone REGEX [what]: no line of the pane matches REGEX.
wait_gone() { _poll _hasnt "$1" || fail "${2:-a line still matches '$1'}"; }
# wait_row N TEXT [what]: line N of the pane is exactly TEXT (trailing blanks dropped).
wait_row() {
  _poll _row_is "$1" "$2" ||
    fail "${3:-row $1 is not '$2'}"$'\n'"  row $1 is: '$(row "$1")'"
}
# wait_row_has N REGEX [what]: line N of the pane matches REGEX.
wait_row_has() {
  _poll _row_has "$1" "$2" ||
    fail "${3:-row $1 does not match '$2'}"$'\n'"  row $1 is: '$(row "$1")'"
}

# cell_colors: for every row of the pane, the SGR foreground and background codes of each
# column, as "ROW COL FG BG" lines (FG 39 and BG 49: the terminal's default). tmux carries the
# colours in force from one line to the next; a 256-colour code counts as its number + 1000.
cell_colors() {
  screen_e | awk '
    BEGIN { fg = 39; bg = 49 }
    { line = $0; col = 0
      while (line != "") {
        if (match(line, /^\033\[[0-9;]*m/)) {
          n = split(substr(line, 3, RLENGTH - 3), p, ";")
          for (i = 1; i <= n; i++) {
            c = p[i] + 0
            if (c == 0) { fg = 39; bg = 49 }
            else if ((c == 38 || c == 48) && p[i + 1] == "5") {
              if (c == 38) fg = 1000 + p[i + 2]; else bg = 1000 + p[i + 2]
              i += 2
            }
            else if ((c >= 30 && c <= 39) || (c >= 90 && c <= 97)) fg = c
            else if ((c >= 40 && c <= 49) || (c >= 100 && c <= 107)) bg = c
          }
          line = substr(line, RLENGTH + 1)
        } else {
          col++
          print NR, col, fg, bg
          line = substr(line, 2)
        }
      }
    }'
}
# colors_at ROW COL: "FG BG" of that cell ("none" when the pane has no such cell).
colors_at() {
  local c
  c=$(cell_colors | awk -v r="$1" -v c="$2" '$1 == r && $2 == c { print $3, $4 }')
  echo "${c:-none}"
}
_colors_are() { [ "$(colors_at "$1" "$2")" = "$3" ]; }
# wait_colors ROW COL "FG BG" [what]: the cell shows those SGR colour codes.
wait_colors() {
  _poll _colors_are "$1" "$2" "$3" ||
    fail "${4:-row $1 column $2 is not in the colours '$3'}"$'\n'"  it is in '$(colors_at "$1" "$2")'"
}

# bar_rows: the rows (blank-separated) whose first cell is black on light grey, the highlight
# bar's built-in colours.
bar_rows() {
  cell_colors | awk '$2 == 1 && $3 == 30 && $4 == 47 { printf "%s%d", (n++ ? " " : ""), $1 }
    END { print "" }'
}
_bar_is() { [ "$(bar_rows)" = "$1" ]; }
# wait_bar N [what]: the highlight bar is on row N and on no other row.
wait_bar() {
  _poll _bar_is "$1" || fail "${2:-the bar is not on row $1}"$'\n'"  bar rows: '$(bar_rows)'"
}

# The configuration file with the built-in colours and sort order, byte for byte.
CFG_BUILTIN='1.1\r\n"",0\r\n7,0\r\n0,7\r\n7,0\r\n7,0\r\n14,0\r\n7,0\r\n7,0\r\n7,0\r\n7,0\r\n1\r\n\x1a'
# write_cfg DIR: puts that file into DIR, so the program starts without the configuration screen.
write_cfg() { printf "$CFG_BUILTIN" >"$1/talveno.cfg"; }

# start_talveno DIR [VAR=value...] [-- ARG...]: clears the pane and starts talveno in DIR with
# TERM=xterm-256color and the given variables; the pane's shell prints 'exit=N' at its end.
start_talveno() {
  local dir=$1 vars="" args="" a
  shift
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    vars+=" $(printf '%q' "$1")"
    shift
  done
  [ $# -gt 0 ] && shift
  for a in "$@"; do args+=" $(printf '%q' "$a")"; done
  # The exit line of an earlier run must be gone before this run starts: wait_exit would
  # otherwise read that line if it looked before the new command's clear had run.
  if _has '^exit=[0-9]+$'; then
    type_line "clear"
    wait_gone '^exit=[0-9]+$' "the exit line of the run before was not cleared"
  fi
  type_line "clear; cd $(printf '%q' "$dir") && TERM=xterm-256color$vars $(printf '%q' "$TALVENO_BIN")$args; echo \"exit=\$?\""
}

# wait_exit CODE [what]: the program ended with exit code CODE.
# The exit line is read from the same capture that found it: a second capture could miss it.
_exit_line() {
  _last_exit=$(screen | grep -E '^exit=[0-9]+$' | tail -n 1)
  [ -n "$_last_exit" ]
}
wait_exit() {
  _poll _exit_line || fail "${2:-the program did not end}"
  [ "$_last_exit" = "exit=$1" ] || fail "${2:-the program} ended with ${_last_exit#exit=}, not $1"
}

# confirm_exit [what]: q, the exit question, then y: the program ends with exit code 0.
confirm_exit() {
  keys q
  wait_row 24 'Y = Exit  ESC = Resume' "${1:+$1: }no exit question"
  keys y
  wait_exit 0 "${1:-}"
}

# check_terminal_sane WHAT: the shell got back a terminal in its normal modes.
# The modes line ends in a marker and is read from the capture that found it whole.
_modes_line() {
  _last_modes=$(screen | grep -E '^modes: .* end$' | tail -n 1)
  [ -n "$_last_modes" ]
}
check_terminal_sane() {
  type_line "clear; echo \"modes: \$(stty -a | tr ' ;' '\n\n' | grep -Ex -- '-?(echo|icanon|icrnl|opost)' | tr '\n' ' ') end\""
  _poll _modes_line || fail "$1: no stty output"
  local mode flags
  for mode in echo icanon icrnl opost; do
    printf '%s\n' "$_last_modes" | grep -Eq "(^| )$mode( |\$)" ||
      fail "$1: the terminal mode '$mode' is not on: $_last_modes"
  done
  flags=$(tm display -p -t "$session" '#{alternate_on} #{cursor_flag} #{keypad_flag} #{keypad_cursor_flag}')
  [ "$flags" = "0 1 0 0" ] ||
    fail "$1: alternate screen, cursor, keypad, cursor keys are '$flags', not '0 1 0 0'"
}

# list_row NAME SIZE DATE TIME ATT FILES DIRS PCT: one row of the directory list as the screen
# shows it, trailing blanks dropped.
list_row() {
  printf '%-12s  %6s    %-8s   %-8s  %-3s   %5s    %5s   %-6s' "$@" | sed 's/ *$//'
}

# file_of PATH BYTES: a file of exactly BYTES bytes.
file_of() { head -c "$2" /dev/zero >"$1"; }

# make_grid_tree DIR N M F: DIR with talveno.cfg, N directories D1..DN of M directories E1..EM
# each, and F empty files F1..FF in every one of those.
make_grid_tree() {
  local t=$1 i j k subs=() files=()
  for ((j = 1; j <= $3; j++)); do
    subs+=("E$j")
    for ((k = 1; k <= $4; k++)); do files+=("E$j/F$k"); done
  done
  mkdir "$t" || fail "cannot build the tree"
  write_cfg "$t"
  for ((i = 1; i <= $2; i++)); do
    mkdir "$t/D$i" && (cd "$t/D$i" && mkdir "${subs[@]}" && touch "${files[@]}") ||
      fail "cannot build the tree"
  done
}

# make_example_tree DIR: the small drive used by the browsing scenarios, with talveno.cfg in
# its root. Own files (bytes, files): \ 1000 and 3 (talveno.cfg among them), \DOS 100 and 2,
# \UTIL 50 and 1, \DOS\BIN 10 and 1, \UTIL\NC 5 and 1, \UTIL\ZIP 2 and 1, \DOS\BIN\OLD 1 and 1.
# UTIL is made before DOS, so the host's order need not be the name order. The directories'
# times are set last, as their contents change them.
make_example_tree() {
  local t=$1
  mkdir -p "$t/UTIL/ZIP" "$t/UTIL/NC" "$t/DOS/BIN/OLD" || fail "cannot build the example tree"
  write_cfg "$t"
  file_of "$t/COMMAND.COM" 500
  file_of "$t/AUTOEXEC.BAT" 439
  file_of "$t/DOS/FORMAT.COM" 60
  file_of "$t/DOS/SYS.COM" 40
  file_of "$t/UTIL/LIST.COM" 50
  file_of "$t/DOS/BIN/A.EXE" 10
  file_of "$t/UTIL/NC/NC.EXE" 5
  file_of "$t/UTIL/ZIP/ZIP.EXE" 2
  file_of "$t/DOS/BIN/OLD/B.EXE" 1
  touch -d '1993-07-04 14:35:58' "$t/DOS"
  touch -d '2005-03-07 09:05:00' "$t/UTIL"
  touch -d '1999-12-31 23:59:58' "$t/DOS/BIN"
  touch -d '2001-02-03 04:05:06' "$t/DOS/BIN/OLD" "$t/UTIL/NC" "$t/UTIL/ZIP"
}
