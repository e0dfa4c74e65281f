#!/usr/bin/env python3
"""Builds a benchmark tree of one shape under a directory, the same bytes, names and dates
every time (every choice comes from a generator seeded by the shape).

    make_tree.py SHAPE DIR        (SHAPE: shallow, deep, chains, flat, big; or --list)

Shapes (directories / files):
  shallow  30,000 / 300,000: breadth-first, 0 to 20 sub-directories each, files spread at
           random over the directories.
  deep     30,000 / 300,000: depth 8, 5 to 10 sub-directories per directory, created in a mix
           of breadth-first and depth-first order; files spread unevenly (some directories
           above 400 entries); some hard links and symbolic links.
  chains   10,000 / 100,000: ten chains of 1,000 directories, 10 files in each.
  flat     0 / 200,000: one directory of 200,000 files (the root).
  big      300,000 / 3,000,000 of the deep shape.
Every shape but chains mixes names of every kind (DOS names as they are, long ones, hidden,
Cyrillic, 255 bytes, mixed case, a line break, case twins) and sizes (most files sparse, a
few of several GB); all dates spread over the 20 years from 2006. DIR/.complete holds the
shape's name once the tree is whole; a tree already complete is left as it is, one half made
(DIR/.building) or of another shape is made anew, and a directory holding anything else is
refused.
"""
import multiprocessing
import os
import random
import shutil
import sys

SHAPES = {"shallow": (30000, 300000), "deep": (30000, 300000), "chains": (10000, 100000),
          "flat": (0, 200000), "big": (300000, 3000000)}
FIRST = 1136073600  # 2006-01-01 00:00 UTC
SPAN = 20 * 365 * 86400


def name(rng, i, kind):
    """A name of a random kind, unique for i among the names of its kind."""
    r = rng.random()
    if r < 0.45:  # a DOS name as it is: a letter and i in base 36, with or without extension
        digits, n = "", i
        while True:
            n, d = divmod(n, 36)
            digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[d] + digits
            if n == 0:
                break
        ext = rng.choice(["TXT", "EXE", "COM", "DAT", "C", ""])
        return (kind[0].upper() + digits.zfill(7) + "." + ext).rstrip(".")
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


def date(rng):
    return (FIRST + rng.randrange(SPAN)) * 10**9 + rng.randrange(10**9)


def size(rng):
    r = rng.random()
    if r < 0.0005:
        return rng.choice([3, 5, 9]) << 30  # sparse, large
    if r < 0.7:
        return rng.randint(0, 200000)  # sparse: only the apparent size counts
    return 0


def make_file(path, rng, dir_fd=None):
    fd = os.open(path, os.O_CREAT | os.O_WRONLY | os.O_EXCL, 0o644, dir_fd=dir_fd)
    n = size(rng)
    if n:
        os.ftruncate(fd, n)
    t = date(rng)
    os.utime(fd, ns=(t, t))
    os.close(fd)


def shallow_dirs(root, rng, count):
    """Breadth-first: each directory in turn gets 0 to 20 sub-directories, some case twins."""
    dirs, queue, qi = [root], [root], 0
    while len(dirs) - 1 < count:
        parent = queue[qi % len(queue)]
        qi += 1
        for _ in range(rng.randint(0, 20)):
            if len(dirs) - 1 >= count:
                break
            d = os.path.join(parent, name(rng, len(dirs), "dir"))
            os.mkdir(d)
            dirs.append(d)
            queue.append(d)
        if rng.random() < 0.3:
            for twin in ("Twin%d" % qi, "TWIN%d" % qi):
                if len(dirs) - 1 < count:
                    d = os.path.join(parent, twin)
                    os.mkdir(d)
                    dirs.append(d)
                    queue.append(d)
    return dirs


def deep_dirs(root, rng, count):
    """Depth at most 8, 5 to 10 sub-directories each, taken from either end of the work list
    at random: a mix of breadth-first and depth-first creation."""
    dirs, work = [root], [(root, 0)]
    while len(dirs) - 1 < count and work:
        parent, depth = work.pop(0) if rng.random() < 0.5 else work.pop()
        if depth == 8:
            continue
        kids = rng.randint(5, 10)
        if rng.random() < 0.05:  # case twins among them
            for twin in ("Twin%d" % len(dirs), "TWIN%d" % len(dirs)):
                if len(dirs) - 1 < count:
                    d = os.path.join(parent, twin)
                    os.mkdir(d)
                    dirs.append(d)
                    work.append((d, depth + 1))
                    kids -= 1
        for _ in range(kids):
            if len(dirs) - 1 >= count:
                break
            d = os.path.join(parent, name(rng, len(dirs), "dir"))
            os.mkdir(d)
            dirs.append(d)
            work.append((d, depth + 1))
    return dirs


def uneven_counts(rng, dirs, files):
    """Files per directory: most few, one in a hundred 300 to 1,200; adds up to files."""
    counts = [0 if rng.random() < 0.2 else rng.randint(1, 2 * files // dirs) for _ in range(dirs)]
    for i in rng.sample(range(dirs), max(1, dirs // 100)):
        counts[i] = rng.randint(301, 1200)
    total = sum(counts)
    while total != files:  # scale by random steps of one until the sum is exact
        i = rng.randrange(dirs)
        if total < files:
            counts[i] += 1
            total += 1
        elif counts[i] > 0:
            counts[i] -= 1
            total -= 1
    return counts


def fill(job):
    """Makes the files of a slice of directories: (seed, [(dir, first index, count)])."""
    seed, work = job
    for d, first, count in work:
        rng = random.Random(seed * 1000003 + first)
        for k in range(count):
            make_file(os.path.join(d, name(rng, first + k, "file")), rng)


def fill_parallel(seed, dirs, counts):
    work, first = [], 0
    for d, c in zip(dirs, counts):
        work.append((d, first, c))
        first += c
    slices = [(seed, work[i::64]) for i in range(64)]
    with multiprocessing.Pool(min(os.cpu_count() or 1, 16)) as pool:
        for _ in pool.imap_unordered(fill, slices):
            pass


def links(rng, dirs, count):
    """Hard links within a directory and across, and symbolic links, to files already made."""
    for n in range(count):
        src = rng.choice(dirs)
        names = [e.name for e in os.scandir(src) if e.is_file(follow_symlinks=False)]
        if not names:
            continue
        target = os.path.join(src, rng.choice(names))
        where = src if rng.random() < 0.5 else rng.choice(dirs)
        if rng.random() < 0.7:
            os.link(target, os.path.join(where, "hardlink%d" % n))
        else:
            os.symlink(target, os.path.join(where, "symlink%d" % n))


def set_dir_dates(rng, dirs):
    for d in reversed(dirs):  # after the files: making them changed the directories' dates
        t = date(rng)
        os.utime(d, ns=(t, t), follow_symlinks=False)


def build(shape, root):
    ndirs, nfiles = SHAPES[shape]
    rng = random.Random(shape)
    if shape == "shallow":
        dirs = shallow_dirs(root, rng, ndirs)
        for i in range(nfiles):
            d = dirs[rng.randrange(len(dirs))]
            make_file(os.path.join(d, name(rng, i, "file")), rng)
    elif shape in ("deep", "big"):
        dirs = deep_dirs(root, rng, ndirs)
        fill_parallel(ndirs, dirs, uneven_counts(rng, len(dirs), nfiles))
        links(rng, dirs, nfiles // 1000)
    elif shape == "chains":
        dirs = [root]
        for c in range(10):
            fd = os.open(root, os.O_RDONLY | os.O_DIRECTORY)
            for depth in range(1000):  # opened step by step: the paths pass the host's limit
                sub = "chain%d" % c if depth == 0 else "s%d" % (depth % 10)
                os.mkdir(sub, dir_fd=fd)
                if depth > 0:  # its date once nothing more is made in it
                    t = date(rng)
                    os.utime(fd, ns=(t, t))
                nfd = os.open(sub, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
                os.close(fd)
                fd = nfd
                for k in range(10):
                    make_file("f%d" % k, rng, dir_fd=fd)
            t = date(rng)
            os.utime(fd, ns=(t, t))
            os.close(fd)
        t = date(rng)
        os.utime(root, ns=(t, t))
        return
    else:  # flat
        dirs = [root]
        fill_parallel(0, [root], [nfiles])
    set_dir_dates(rng, dirs)


def main():
    if sys.argv[1:] == ["--list"]:
        print(" ".join(SHAPES))
        return
    if len(sys.argv) != 3 or sys.argv[1] not in SHAPES:
        sys.exit(__doc__)
    shape, root = sys.argv[1], sys.argv[2]
    mark = os.path.join(root, ".complete")
    if os.path.exists(mark) and open(mark).read().strip() == shape:
        return
    building = os.path.join(root, ".building")
    if os.path.lexists(root):
        # Only a tree of this program's own is removed, never a directory that holds other things.
        if os.listdir(root) and not (os.path.exists(mark) or os.path.exists(building)):
            sys.exit("%s holds files that are not a benchmark tree: not touched" % root)
        shutil.rmtree(root)
    os.makedirs(root)
    open(building, "w").close()
    build(shape, root)
    os.rename(building, mark)
    open(mark, "w").write(shape + "\n")
    # The mark itself changed the root's date: set it again from the shape's own generator.
    t = date(random.Random(shape + "/root"))
    os.utime(root, ns=(t, t))


if __name__ == "__main__":
    main()
