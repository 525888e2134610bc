#!/usr/bin/env python3
"""Writes germline.fa, the small synthetic reference of the example workflow.

The bases are made up: a fixed linear congruential generator gives the same file on every
machine and Python version. Contig names and lengths cover every record of ../data/*.bed.

    python3 make_germline.py > germline.fa
"""

import sys

CONTIGS = [("chr14", 3200), ("chr2", 1300)]
LINE = 60


def bases(seed):
    state = seed
    while True:
        state = (state * 6364136223846793005 + 1442695040888963407) % 2**64
        yield "ACGT"[state >> 62]


def main():
    out = sys.stdout
    stream = bases(2024)
    for name, length in CONTIGS:
        sequence = "".join(next(stream) for _ in range(length))
        out.write(f">{name}\n")
        for start in range(0, length, LINE):
            out.write(sequence[start:start + LINE] + "\n")


if __name__ == "__main__":
    main()
