#!/usr/bin/env bash
# Prints the byte size of every room picture (RMVIEWS.VRL) and creature
# picture (MONSTERS.VRL), the largest of each and its budget: a caller at
# 2400 bps waits about 1/240 s for every byte of the view redrawn each turn.
# Usage: bench/art_sizes.sh [data directory]
set -euo pipefail
dir="${1:-$(dirname "$0")/../data}"
exec python3 - "$dir" <<'PY'
import os, sys
dir = sys.argv[1]

def lines(name):
    data = open(os.path.join(dir, name), "rb").read()
    out = data.split(b"\r\n")
    return out[:-1] if out and out[-1] == b"" else out

codes = ["000000", "001000", "010000", "011000"] + [format(v, "06b") for v in range(32, 64)]
creatures = ["Ogre", "Troll", "Gremlin", "Banshee", "Demon", "other player"]
for name, labels, count, budget in (("RMVIEWS.VRL", codes, 36, 500),
                                    ("MONSTERS.VRL", creatures, 6, 450)):
    sizes = [len(l) for l in lines(name)[:count]]
    print(f"{name}")
    for i, (label, size) in enumerate(zip(labels, sizes), 1):
        print(f"  {i:2d} {label:<13} {size:4d} bytes")
    big = max(sizes)
    print(f"  largest {big} bytes, average {sum(sizes) / len(sizes):.0f}, budget {budget}"
          f" ({'within' if big <= budget else 'OVER'}); at 2400 bps the largest takes"
          f" {big * 10 / 2400:.2f} s")
PY
