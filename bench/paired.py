#!/usr/bin/env python3
"""Runs commands in turn, one round after another, and prints each one's median wall time and
the median of its ratios to the first command's time in the same round. On a shared, noisy
machine, pairs taken together drift together, so the ratios hold where the times do not.

    python3 bench/paired.py ROUNDS [--prepare COMMAND] COMMAND...

Each command is a shell command; the prepare command (if any) and a sync run before every
timed run, untimed. The order within a round is reversed every other round."""

import os
import statistics
import subprocess
import sys
import time


def main(args):
    if len(args) < 2:
        sys.exit(__doc__)
    rounds = int(args.pop(0))
    prepare = None
    if args[0] == "--prepare":
        args.pop(0)
        prepare = args.pop(0)
    commands = args
    times = [[] for _ in commands]
    for command in commands:  # a warm-up run each
        subprocess.run(command, shell=True, stdout=subprocess.DEVNULL, check=True)
    for round_number in range(rounds):
        order = list(range(len(commands)))
        if round_number % 2:
            order.reverse()
        for index in order:
            if prepare:
                subprocess.run(prepare, shell=True, check=True)
            os.sync()
            start = time.perf_counter()
            subprocess.run(commands[index], shell=True, stdout=subprocess.DEVNULL, check=True)
            times[index].append(time.perf_counter() - start)
    for index, command in enumerate(commands):
        ratio = statistics.median(b / a for a, b in zip(times[0], times[index]))
        print(f"{statistics.median(times[index]) * 1000:8.1f} ms  {ratio:.3f}x the first  {command}")


if __name__ == "__main__":
    main(sys.argv[1:])
