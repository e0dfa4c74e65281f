#!/usr/bin/env bash
# Peak memory (resident, KiB from GNU time) of talveno at its first browsable list against
# ncdu (and gdu with --gdu) at their first screen, on each tree given, the tools interleaved
# in every round; prints per tree the medians, talveno's ratio to ncdu's, and the time.
#
#   bench/memory.sh [--rounds N] [--gdu] TREE...
#
# A TREE is one of make_tree.py's shapes (shallow, deep, chains, flat, big), built under
# /tmp/talveno-mem-SHAPE when it is not there yet, or a directory. TALVENO_BUILD names the
# build directory (default: build/ under the repository); talveno runs with /NP:4000000
# /NF:2000000, enough for every shape.
set -euo pipefail

source "$(dirname "$0")/lib.sh"
rounds=3
peers=(ncdu)
while [[ ${1:-} == --* ]]; do
  case $1 in
    --rounds) rounds=$2; shift 2 ;;
    --gdu) peers+=(gdu); shift ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
[[ $# -gt 0 ]] || { sed -n '2,12p' "$0" >&2; exit 2; }
need "$talveno" "$(command -v ncdu)" /usr/bin/time

# One run of a tool on tree $1: "seconds peak-KiB".
run() {
  local name=$1 tree=$2 out
  case $name in
    talveno) out=$(cd "$tree" && python3 "$drive" --timeout 600 --until "Press F1 for help" \
                     --keys esc y -- "$talveno" /NP:4000000 /NF:2000000) ;;
    ncdu) out=$(python3 "$drive" --timeout 600 --until "Apparent size:" --keys q -- ncdu "$tree") ;;
    gdu) out=$(python3 "$drive" --timeout 600 --until "Apparent size:" --keys q -- gdu "$tree") ;;
  esac
  set -- $out
  [[ ${3:-1} == 0 ]] || { echo "$name ended with status ${3:-?} on $tree" >&2; exit 1; }
  echo "$1 $2"
}

printf '%-28s %-8s %10s %10s %12s\n' tree tool "median s" "peak MiB" "to ncdu"
for arg in "$@"; do
  tree=$arg
  if [[ ! -d $arg ]]; then
    tree=/tmp/talveno-mem-$arg
    python3 "$here/make_tree.py" "$arg" "$tree" >&2
  fi
  tree=$(cd "$tree" && pwd)
  save_cfg "$tree"
  tools=(talveno "${peers[@]}")
  declare -A secs=() mem=()
  for t in "${tools[@]}"; do run "$t" "$tree" >/dev/null; done  # warm-up: the tree in the cache
  for ((r = 1; r <= rounds; r++)); do
    for ((i = 0; i < ${#tools[@]}; i++)); do
      t=${tools[$(((i + r - 1) % ${#tools[@]}))]}
      read -r s m < <(run "$t" "$tree")
      secs[$t]+="$s "
      mem[$t]+="$m "
    done
  done
  ncdu_kib=$(median <<<"${mem[ncdu]}")
  for t in "${tools[@]}"; do
    kib=$(median <<<"${mem[$t]}")
    printf '%-28s %-8s %10.3f %10.1f %12.3f\n' "$arg" "$t" "$(median <<<"${secs[$t]}")" \
      "$(awk -v k="$kib" 'BEGIN {print k / 1024}')" "$(awk -v a="$kib" -v b="$ncdu_kib" 'BEGIN {print a / b}')"
  done
done
