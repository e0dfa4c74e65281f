# What the benchmark scripts share, sourced by them: the program and the driver that runs a
# tool in a pseudo-terminal of 80x25 (`here`, `build`, `talveno`, `drive`, TERM), the check
# for the tools a script needs, a tree made ready for the program, and the median.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=${TALVENO_BUILD:-$here/../build}
talveno=$build/talveno
drive=$here/first_screen.py
export TERM=xterm

# need TOOL...: ends the script (status 2) at the first TOOL that is not an executable file.
need() {
  local tool
  for tool in "$@"; do
    [[ -x $tool ]] || { echo "missing: $tool" >&2; exit 2; }
  done
}

# save_cfg DIR [SWITCH...]: talveno starts on its configuration screen until talveno.cfg
# exists in its start directory; where it does not, one run there saves one (F2) and ends.
save_cfg() {
  local dir=$1
  shift
  [[ -f $dir/talveno.cfg ]] && return
  (cd "$dir" && python3 "$drive" --until "F2 = Save" --keys f2 esc y -- "$talveno" "$@" >/dev/null)
}

# The median of the numbers on standard input (blank-separated); nothing for none.
median() {
  tr ' ' '\n' | grep . | sort -g |
    awk '{a[NR]=$1} END {if (NR) print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'
}
