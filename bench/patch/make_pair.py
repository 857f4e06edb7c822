#!/usr/bin/env python3
"""Writes an old/new pair like two builds of one game file: mostly compressed asset data plus
a table section, and a new version with changed runs, insertions, deletions, shifted blocks and
rewritten table entries. Usage: make_pair.py OLD NEW SIZE_MIB [SEED]"""
import array
import random
import sys

old_path, new_path, size_mib = sys.argv[1], sys.argv[2], int(sys.argv[3])
rng = random.Random(int(sys.argv[4]) if len(sys.argv) > 4 else 1)
size = size_mib << 20
MIB = 1 << 20

# Old: 1 MiB blocks, one in eight a table of increasing 32-bit records, the rest asset bytes.
blocks = []
counter = 0
for i in range(size_mib):
    if i % 8 == 3:
        table = array.array("I", range(counter, counter + MIB // 4))
        counter += MIB // 4
        blocks.append(table.tobytes())
    else:
        blocks.append(rng.randbytes(MIB))
old = b"".join(blocks)
del blocks
with open(old_path, "wb") as f:
    f.write(old)

# Edits as (position, kind) in ascending order; the new file is assembled from pieces.
edits = sorted((rng.randrange(size), rng.choice("iidcct")) for _ in range(size_mib * 2))
pieces = []
moved = []
pos = 0
for at, kind in edits:
    if at < pos:
        continue
    pieces.append(old[pos:at])
    pos = at
    if kind == "i":  # inserted content
        pieces.append(rng.randbytes(rng.randrange(1, 16384)))
    elif kind == "d":  # deleted content
        pos += rng.randrange(1, 16384)
    elif kind == "c":  # changed run
        n = rng.randrange(1, 4096)
        pieces.append(rng.randbytes(n))
        pos += n
    elif kind == "t":  # table entries shifted by a constant (relocated offsets)
        n = (rng.randrange(64, 65536) // 4) * 4
        run = array.array("I", old[pos - pos % 4:pos - pos % 4 + n])
        delta = rng.randrange(1, 4096)
        pieces.append(array.array("I", ((v + delta) & 0xFFFFFFFF for v in run)).tobytes())
        pos = pos - pos % 4 + n
    if rng.random() < 0.02 and pos + MIB < size:  # a whole block moved further back
        moved.append(old[pos:pos + MIB])
        pos += MIB
    if moved and rng.random() < 0.05:
        pieces.append(moved.pop())
pieces.append(old[pos:])
pieces.extend(moved)
with open(new_path, "wb") as f:
    f.write(b"".join(pieces))
