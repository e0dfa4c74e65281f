#!/usr/bin/env bash
# Times talveno against its peers on one large tree, warm cache, in the same run: talveno (in
# a pseudo-terminal of 80x25, from its start to the first browsable list), the same with the
# read-ahead switched off (TALVENO_SCAN_THREADS=1), ncdu and gdu (interactive, to their first
# screen), and `du -s`. Several rounds, the tools interleaved in each, each round in an order
# turned by one; prints the medians of the times and of the peak memory, the ratios of those
# medians, and the median of each round's ratios.
#
#   bench/peers.sh [tree dir] [rounds]
#
# The tree (make_tree.py's shallow shape) is built when it is not there yet. TALVENO_BUILD names the build directory
# (default: build/ under the repository); ncdu, gdu, du and python3 come from the system.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
tree=${1:-/tmp/talveno-bench-tree}
rounds=${2:-7}
build=${TALVENO_BUILD:-$here/../build}
talveno=$build/talveno
drive=$here/first_screen.py
export TERM=xterm

for tool in "$talveno" "$(command -v ncdu)" "$(command -v gdu)" "$(command -v du)"; do
  [[ -x $tool ]] || { echo "missing: $tool" >&2; exit 2; }
done
python3 "$here/make_tree.py" shallow "$tree"
tree=$(cd "$tree" && pwd)

# talveno starts on its configuration screen until talveno.cfg exists in its start directory:
# the first run saves one there (F2) and ends.
if [[ ! -f $tree/talveno.cfg ]]; then
  (cd "$tree" && python3 "$drive" --until "F2 = Save" --keys f2 esc y -- \
     "$talveno" /NP:32000 /NF:5000 >/dev/null)
  [[ -f $tree/talveno.cfg ]] || { echo "could not save talveno.cfg in $tree" >&2; exit 2; }
fi

# One run of a tool: "seconds peak-KiB".
run() {
  local name=$1 out
  case $name in
    talveno) out=$(cd "$tree" && python3 "$drive" --until "Press F1 for help" --keys esc y -- \
                     "$talveno" /NP:32000 /NF:5000) ;;
    talveno-1) out=$(cd "$tree" && TALVENO_SCAN_THREADS=1 python3 "$drive" \
                       --until "Press F1 for help" --keys esc y -- "$talveno" /NP:32000 /NF:5000) ;;
    ncdu) out=$(python3 "$drive" --until "Apparent size:" --keys q -- ncdu "$tree") ;;
    gdu) out=$(python3 "$drive" --until "Apparent size:" --keys q -- gdu "$tree") ;;
    du) out=$(python3 "$drive" -- du -s "$tree") ;;
  esac
  set -- $out
  [[ ${3:-1} == 0 ]] || { echo "$name ended with status ${3:-?}" >&2; exit 1; }
  echo "$1 $2"
}

tools=(talveno talveno-1 ncdu gdu du)
declare -A secs mem
for t in "${tools[@]}"; do run "$t" >/dev/null; done  # warm-up: the tree in the cache
for ((r = 1; r <= rounds; r++)); do
  line="round $r:"
  # Each round starts one tool further on, so that no tool always follows the same one.
  for ((i = 0; i < ${#tools[@]}; i++)); do
    t=${tools[$(((i + r - 1) % ${#tools[@]}))]}
    read -r s m < <(run "$t")
    secs[$t]+="$s "
    mem[$t]+="$m "
    line+=" $t ${s}s"
  done
  echo "$line"
done

median() { tr ' ' '\n' | grep . | sort -g | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
declare -A ms mm
echo
printf '%-10s %10s %14s\n' tool "median s" "peak MiB"
for t in "${tools[@]}"; do
  ms[$t]=$(median <<<"${secs[$t]}")
  mm[$t]=$(median <<<"${mem[$t]}")
  printf '%-10s %10.3f %14.1f\n' "$t" "${ms[$t]}" "$(awk -v k="${mm[$t]}" 'BEGIN {print k / 1024}')"
done
echo
awk -v a="${ms[talveno]}" -v g="${ms[gdu]}" -v n="${ms[ncdu]}" -v one="${ms[talveno-1]}" \
    -v d="${ms[du]}" -v am="${mm[talveno]}" -v nm="${mm[ncdu]}" 'BEGIN {
  printf "talveno / gdu:            %.2f (goal <= 0.50)\n", a / g
  printf "talveno / ncdu:           %.2f\n", a / n
  printf "talveno 1 thread / du -s: %.2f (goal <= 1.00)\n", one / d
  printf "peak memory talveno / ncdu: %.2f (goal < 1)\n", am / nm
}'
# The machine's speed drifts over a run; the tools of one round ran seconds apart, so the
# ratio within each round shows the difference with less of the drift in it.
paired() {
  local -a x=(${secs[$1]}) y=(${secs[$2]})
  for ((r = 0; r < rounds; r++)); do awk -v a="${x[r]}" -v b="${y[r]}" 'BEGIN {print a / b}'; done |
    median
}
echo
echo "median of the rounds' ratios:"
printf 'talveno / gdu:            %.2f\n' "$(paired talveno gdu)"
printf 'talveno / ncdu:           %.2f\n' "$(paired talveno ncdu)"
printf 'talveno 1 thread / du -s: %.2f\n' "$(paired talveno-1 du)"
# Pauses of the machine only ever add time, so each tool's fastest round is the one least
# disturbed: the ratios of those show the tools' own difference.
fastest() { tr ' ' '\n' | grep . | sort -g | head -1; }
echo
echo "ratios of the fastest rounds:"
awk -v a="$(fastest <<<"${secs[talveno]}")" -v g="$(fastest <<<"${secs[gdu]}")" \
    -v n="$(fastest <<<"${secs[ncdu]}")" -v one="$(fastest <<<"${secs[talveno-1]}")" \
    -v d="$(fastest <<<"${secs[du]}")" 'BEGIN {
  printf "talveno / gdu:            %.2f\n", a / g
  printf "talveno / ncdu:           %.2f\n", a / n
  printf "talveno 1 thread / du -s: %.2f\n", one / d
}'
