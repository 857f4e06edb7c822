#!/usr/bin/env python3
"""make_release.py DIR [MIB]: a release of about MIB MiB (default 1024) for the download
benchmark: a few files over 32 MiB (several segments each) and a few hundred small ones in
sub-folders, all scaled down for smaller MIB. Writes DIR/files/... and DIR/list.txt
("relative/path md5 size" per line). Deterministic; skipped when present."""
import hashlib
import os
import random
import sys

root = sys.argv[1]
files = os.path.join(root, "files")
stamp = os.path.join(root, "list.txt")
if os.path.exists(stamp):
    sys.exit(0)
scale = (int(sys.argv[2]) if len(sys.argv) > 2 else 1024) / 1024
rng = random.Random(20261213)
plan = [(f"Data/big{i}.bin", int(150 * 1048576 * scale) + rng.randrange(1 << 20)) for i in range(4)]
plan += [(f"Data/mid{i}.bin", int(40 * 1048576 * scale) + rng.randrange(1 << 20)) for i in range(3)]
plan += [(f"Data/Assets/a{i // 50}/s{i}.dat", rng.randrange(1024, 1600 * 1024))
         for i in range(max(20, int(300 * scale)))]
lines = []
chunk = os.urandom(4 << 20)
for name, size in plan:
    path = os.path.join(files, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    md5 = hashlib.md5()
    with open(path, "wb") as f:
        left = size
        salt = name.encode()
        while left > 0:
            block = hashlib.sha256(salt + left.to_bytes(8, "little")).digest() + chunk
            block = block[: min(left, len(block))]
            f.write(block)
            md5.update(block)
            left -= len(block)
    lines.append(f"{name} {md5.hexdigest()} {size}\n")
with open(stamp + ".tmp", "w") as f:
    f.writelines(lines)
os.rename(stamp + ".tmp", stamp)
