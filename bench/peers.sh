#!/usr/bin/env bash
# Times talveno against its peers on the benchmark trees of every shape (make_tree.py), warm
# cache, in one run: talveno (in a pseudo-terminal of 80x25, from its start to the first
# browsable list) with its default thread count and with 1, 2, 4, 8 and all cores
# (TALVENO_SCAN_THREADS), ncdu and gdu (interactive, to their first screen), `du -s` and
# cwalk (a minimal parallel walk in C: the machine's limit) on all cores and on one thread
# (the limit for one thread). Each round runs every shape, the tools of a shape in an order
# turned by one from round to round, so that no tool always follows the same one. Prints per
# shape the medians of the times and of the peak memory, the ratios of those medians and of
# the fastest rounds (the least disturbed by the machine's pauses) against the goals, the
# best thread count, and the CPU the program uses while it waits at its list.
#
#   bench/peers.sh [rounds] [shape ...]     (default: 5 rounds; shallow deep chains flat)
#
# Trees are built under $TALVENO_TREES (default /tmp) as talveno-bench-SHAPE when missing;
# the shape `big` (300,000 directories, 3,000,000 files) only when named. TALVENO_BUILD names
# the build directory (default: build/ under the repository); ncdu, gdu, du, cc, python3 and
# /usr/bin/time come from the system.
set -euo pipefail

source "$(dirname "$0")/lib.sh"
rounds=${1:-5}
shift || true
shapes=("$@")
((${#shapes[@]})) || shapes=(shallow deep chains flat)
trees=${TALVENO_TREES:-/tmp}
cores=$(nproc)

need "$talveno" "$(command -v ncdu)" "$(command -v gdu)" "$(command -v du)" "$(command -v cc)"
cwalk=$build/bench/cwalk
if [[ ! -x $cwalk || $here/cwalk.c -nt $cwalk ]]; then
  mkdir -p "$build/bench"
  cc -O2 -Wall -Wextra -pthread "$here/cwalk.c" -o "$cwalk"
fi

# The table sizes each shape needs.
declare -A switches=([shallow]="/NP:32000 /NF:5000" [deep]="/NP:32000 /NF:5000"
                     [chains]="/NP:32000 /NF:5000" [flat]="/NP:500 /NF:200100"
                     [big]="/NP:400000 /NF:5000")
declare -A tree
for shape in "${shapes[@]}"; do
  [[ -n ${switches[$shape]:-} ]] || { echo "unknown shape: $shape" >&2; exit 2; }
  tree[$shape]=$trees/talveno-bench-$shape
  python3 "$here/make_tree.py" "$shape" "${tree[$shape]}"
  save_cfg "${tree[$shape]}" ${switches[$shape]} || true
done

threads=(1 2 4 8 "$cores")
tools=(talveno)
for t in "${threads[@]}"; do tools+=("talveno-$t"); done
tools+=(gdu ncdu du cwalk cwalk-1)

# One run of a tool on a shape: "seconds peak-KiB idle-CPU-seconds", or "-" when it failed
# (a table size the program refuses, for one).
run() {
  local name=$1 shape=$2 dir=${tree[$2]} out
  case $name in
    talveno) out=$(cd "$dir" && python3 "$drive" --until "Press F1 for help" ${3:+--idle 1} \
                     --keys esc y -- "$talveno" ${switches[$shape]}) ;;
    talveno-*) out=$(cd "$dir" && TALVENO_SCAN_THREADS=${name#talveno-} python3 "$drive" \
                       --until "Press F1 for help" --keys esc y -- "$talveno" ${switches[$shape]}) ;;
    ncdu) out=$(python3 "$drive" --until "Apparent size:" --keys q -- ncdu "$dir") ;;
    gdu) out=$(python3 "$drive" --until "Apparent size:" --keys q -- gdu "$dir") ;;
    du) out=$(python3 "$drive" -- du -s "$dir") ;;
    cwalk) out=$(python3 "$drive" -- "$cwalk" "$dir") ;;
    cwalk-1) out=$(python3 "$drive" -- "$cwalk" "$dir" 1) ;;
  esac 2>/dev/null || { echo -; return; }
  set -- $out
  [[ ${3:-1} == 0 ]] || { echo -; return; }
  echo "$1 $2 ${4:-0}"
}

declare -A secs mem idle
for shape in "${shapes[@]}"; do  # warm-up: the trees in the cache, and the idle CPU once
  for t in "${tools[@]}"; do run "$t" "$shape" >/dev/null; done
  read -r _ _ i < <(run talveno "$shape" idle) || true
  idle[$shape]=${i:--}
done
for ((r = 1; r <= rounds; r++)); do
  for shape in "${shapes[@]}"; do
    line="round $r $shape:"
    for ((i = 0; i < ${#tools[@]}; i++)); do
      t=${tools[$(((i + r - 1) % ${#tools[@]}))]}
      read -r s m _ < <(run "$t" "$shape")
      [[ $s == - ]] && { line+=" $t failed"; continue; }
      secs[$shape,$t]+="$s "
      mem[$shape,$t]+="$m "
      line+=" $t ${s}s"
    done
    echo "$line"
  done
done

fastest() { tr ' ' '\n' | grep . | sort -g | head -1; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (a == "" || b == "") print "-"; else printf "%.2f", a / b}'; }

for shape in "${shapes[@]}"; do
  echo
  echo "== $shape (${switches[$shape]}) =="
  printf '%-12s %9s %9s %10s\n' tool "median s" "fastest s" "peak MiB"
  declare -A md fs
  for t in "${tools[@]}"; do
    md[$t]=$(median <<<"${secs[$shape,$t]:-}")
    fs[$t]=$(fastest <<<"${secs[$shape,$t]:-}")
    mm=$(median <<<"${mem[$shape,$t]:-}")
    printf '%-12s %9s %9s %10s\n' "$t" "${md[$t]:--}" "${fs[$t]:--}" \
      "$(awk -v k="$mm" 'BEGIN {if (k == "") print "-"; else printf "%.1f", k / 1024}')"
  done
  best=
  for t in "${threads[@]}"; do
    v=${md[talveno-$t]}
    [[ -n $v ]] || continue
    if [[ -z $best ]] || awk -v a="$v" -v b="${md[talveno-$best]}" 'BEGIN {exit !(a < b)}'; then
      best=$t
    fi
  done
  echo "                         medians  fastest  goal"
  printf 'talveno / gdu            %7s  %7s  <= 0.50\n' "$(ratio "${md[talveno]}" "${md[gdu]}")" \
    "$(ratio "${fs[talveno]}" "${fs[gdu]}")"
  printf 'talveno / cwalk          %7s  %7s  <= 2.00\n' "$(ratio "${md[talveno]}" "${md[cwalk]}")" \
    "$(ratio "${fs[talveno]}" "${fs[cwalk]}")"
  printf 'talveno 1 thread / du -s %7s  %7s  <= 0.90\n' "$(ratio "${md[talveno-1]}" "${md[du]}")" \
    "$(ratio "${fs[talveno-1]}" "${fs[du]}")"
  printf 'cwalk 1 thread / du -s   %7s  %7s\n' "$(ratio "${md[cwalk-1]}" "${md[du]}")" \
    "$(ratio "${fs[cwalk-1]}" "${fs[du]}")"
  printf 'talveno / ncdu           %7s  %7s\n' "$(ratio "${md[talveno]}" "${md[ncdu]}")" \
    "$(ratio "${fs[talveno]}" "${fs[ncdu]}")"
  if [[ -n $best ]]; then
    printf 'default / best (%s threads) %5s  %7s  <= 1.10\n' "$best" \
      "$(ratio "${md[talveno]}" "${md[talveno-$best]}")" "$(ratio "${fs[talveno]}" "${fs[talveno-$best]}")"
  fi
  printf 'peak memory talveno / ncdu %5s           < 1\n' \
    "$(ratio "$(median <<<"${mem[$shape,talveno]:-}")" "$(median <<<"${mem[$shape,ncdu]:-}")")"
  printf 'CPU seconds in 1 s at the list: %s (goal: 0)\n' "${idle[$shape]}"
  unset md fs
done
