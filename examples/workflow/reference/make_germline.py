#!/usr/bin/env python3
"""Writes germline.fa, the small synthetic reference of the example workflow.

The bases are made up: a fixed linear congruential generator gives the same file on every
machine and Python version. Each V, D and J segment of ../data/*.bed gets a germline sequence
of its own, read 5' to 3' on its gene's strand (a V segment's begins with ATG, the leader's
start codon), and the reference holds it at the segment's place: as it is on the plus strand,
reverse complemented on the minus strand, where the IGH locus lies. So the germline sequence of
every V, D and J record is known by construction.

    python3 make_germline.py > germline.fa            # the reference
    python3 make_germline.py --segments > segments.fa # each segment's germline sequence
"""

import sys

CONTIGS = [("chr14", 3200), ("chr2", 1300)]
# (contig, start, end, strand, name): BED coordinates, as in ../data/*.bed.
SEGMENTS = [
    ("chr14", 460, 508, "-", "IGHJ4*02_J-REGION"),
    ("chr14", 560, 577, "-", "IGHD1-1*01_D-REGION"),
    ("chr14", 750, 1202, "-", "IGHV3-23*01_L-REGION+V-REGION"),
    ("chr14", 1700, 2363, "+", "TRAV1-1*01_L-REGION+V-REGION"),
    ("chr14", 2500, 2562, "+", "TRAJ61*01_J-REGION"),
    ("chr14", 2640, 2702, "+", "TRAJ60*01_J-REGION"),
    ("chr2", 160, 456, "+", "IGKV1-5*03_L-REGION+V-REGION"),
    ("chr2", 700, 738, "+", "IGKJ1*01_J-REGION"),
]
LINE = 60
COMPLEMENT = str.maketrans("ACGT", "TGCA")


def bases(seed):
    state = seed
    while True:
        state = (state * 6364136223846793005 + 1442695040888963407) % 2**64
        yield "ACGT"[state >> 62]


def germline(stream, start, end, name):
    """The segment's sequence 5' to 3' on its own strand."""
    leader = "ATG" if "V-REGION" in name else ""
    return leader + "".join(next(stream) for _ in range(end - start - len(leader)))


def write_fasta(out, name, sequence):
    out.write(f">{name}\n")
    for start in range(0, len(sequence), LINE):
        out.write(sequence[start:start + LINE] + "\n")


def main():
    out = sys.stdout
    background = bases(2024)
    contigs = {name: [next(background) for _ in range(length)] for name, length in CONTIGS}
    segments = bases(35)
    germlines = []
    for contig, start, end, strand, name in SEGMENTS:
        sequence = germline(segments, start, end, name)
        germlines.append((name, sequence))
        placed = sequence if strand == "+" else sequence.translate(COMPLEMENT)[::-1]
        contigs[contig][start:end] = placed
    if sys.argv[1:] == ["--segments"]:
        for name, sequence in germlines:
            write_fasta(out, name, sequence)
    elif sys.argv[1:]:
        sys.exit("usage: make_germline.py [--segments]")
    else:
        for name, _ in CONTIGS:
            write_fasta(out, name, "".join(contigs[name]))


if __name__ == "__main__":
    main()
