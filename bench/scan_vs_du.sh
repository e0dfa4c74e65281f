#!/usr/bin/env bash
# Times a scan of a large tree by our code (scan_bench: both passes through the host DOS
# layer, no terminal) against `du -s --apparent-size` on the same tree, interleaved, and prints
# the medians and their ratio.
#
#   bench/scan_vs_du.sh [tree dir] [runs]
#
# The tree (make_tree.py's shallow shape: 30,000 directories, 300,000 files) is built under the
# tree dir when it is not there yet. SCAN_BENCH names the scan_bench
# program (default: bench/scan_bench in $TALVENO_BUILD, else in build/ under the repository).
set -euo pipefail

source "$(dirname "$0")/lib.sh"
tree=${1:-/tmp/talveno-bench-tree}
runs=${2:-7}
bench=${SCAN_BENCH:-$build/bench/scan_bench}

if [[ ! -x $bench ]]; then
  echo "scan_bench not found at $bench (build it, or set SCAN_BENCH)" >&2
  exit 2
fi

python3 "$here/make_tree.py" shallow "$tree"

now() { echo "$EPOCHREALTIME"; }

# One warm-up run of each so that all find the tree in the cache.
"$bench" "$tree" > /dev/null
du -s --apparent-size "$tree" > /dev/null

seconds() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.4f", b - a}'; }
ours=() theirs=()
for ((i = 1; i <= runs; i++)); do
  t0=$(now); out=$("$bench" "$tree"); t1=$(now)
  du -s --apparent-size "$tree" > /dev/null; t2=$(now)
  ours+=("$(seconds "$t0" "$t1")") theirs+=("$(seconds "$t1" "$t2")")
  echo "run $i: scan ${ours[-1]} s ($out), du ${theirs[-1]} s"
done

m_ours=$(printf '%s\n' "${ours[@]}" | median)
m_theirs=$(printf '%s\n' "${theirs[@]}" | median)
echo "median scan_bench: $m_ours s"
echo "median du -s --apparent-size: $m_theirs s"
awk -v a="$m_ours" -v b="$m_theirs" 'BEGIN { printf "ratio scan/du: %.2f (goal <= 1.5)\n", a / b }'
