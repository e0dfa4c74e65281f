#!/usr/bin/env bash
# Times a scan of a large tree by our code (scan_bench: both passes through the host DOS
# layer, no terminal) against `du -s --apparent-size` on the same tree, interleaved, and prints
# the medians and their ratio.
#
#   bench/scan_vs_du.sh [tree dir] [runs]
#
# The tree (30,000 directories, 300,000 files with names of all kinds and some sparse large
# files) is built under the tree dir when it is not there yet. SCAN_BENCH names the scan_bench
# program (default: build/bench/scan_bench under the repository).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
tree=${1:-/tmp/talveno-bench-tree}
runs=${2:-7}
bench=${SCAN_BENCH:-$here/../build/bench/scan_bench}

if [[ ! -x $bench ]]; then
  echo "scan_bench not found at $bench (build it, or set SCAN_BENCH)" >&2
  exit 2
fi

if [[ ! -f $tree/.complete ]]; then
  echo "building the tree under $tree ..." >&2
  rm -rf "$tree"
  mkdir -p "$tree"
  python3 - "$tree" <<'PY'
import os, random, sys

root = sys.argv[1]
rng = random.Random(30000)
DIRS, FILES = 30000, 300000

def name(i, kind):
    r = rng.random()
    if r < 0.45:  # a DOS name as it is
        return ("%s%05d.%s" % (kind[:3].upper(), i % 100000,
                               rng.choice(["TXT", "EXE", "COM", "DAT", "C", ""]))).rstrip(".")
    if r < 0.65:
        return "%s number %d of the tree.%s" % (kind, i, rng.choice(["pdf", "jpeg", "tar.gz", "md"]))
    if r < 0.72:
        return ".%s%d" % (kind, i)  # hidden
    if r < 0.80:
        return "Документ-%d.txt" % i if kind == "file" else "Папка %d" % i
    if r < 0.85:
        return ("%s%d-" % (kind, i) + "x" * 255)[:255]
    if r < 0.90:
        return "MixedCase%d" % i
    if r < 0.92:
        return "line\nbreak %d" % i
    return "%s_%d.%s" % (kind, i, "verylongextension")

# Directories breadth-first: every directory gets 0 to 20 sub-directories until there are
# DIRS of them.
dirs = [root]
queue = [root]
qi = 0
while len(dirs) - 1 < DIRS:
    parent = queue[qi % len(queue)]
    qi += 1
    for _ in range(rng.randint(0, 20)):
        if len(dirs) - 1 >= DIRS:
            break
        d = os.path.join(parent, name(len(dirs), "dir"))
        if os.path.lexists(d):
            continue
        os.mkdir(d)
        dirs.append(d)
        queue.append(d)
    if rng.random() < 0.3:
        # case twins
        twins = [os.path.join(parent, t) for t in ("Twin%d" % qi, "TWIN%d" % qi)]
        for twin in twins:
            if len(dirs) - 1 < DIRS and not os.path.lexists(twin):
                os.mkdir(twin)
                dirs.append(twin)
                queue.append(twin)

made = 0
while made < FILES:
    d = dirs[rng.randrange(len(dirs))]
    p = os.path.join(d, name(made, "file"))
    if os.path.lexists(p):
        continue
    fd = os.open(p, os.O_CREAT | os.O_WRONLY, 0o644)
    r = rng.random()
    if r < 0.0005:
        os.ftruncate(fd, rng.choice([3, 5, 9]) << 30)  # sparse, large
    elif r < 0.7:
        os.ftruncate(fd, rng.randint(0, 200000))  # sparse: only the apparent size counts
    os.close(fd)
    made += 1
open(os.path.join(root, ".complete"), "w").close()
print("tree: %d directories, %d files" % (len(dirs) - 1, made + 1), file=sys.stderr)
PY
fi

now() { echo "$EPOCHREALTIME"; }
median() { sort -n | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }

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
