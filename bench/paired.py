#!/usr/bin/env python3
"""Runs commands in turn, one round after another, and prints each one's median wall time and
the median of its ratios to the first command's time in the same round. On a shared, noisy
machine, runs taken together drift together, so the ratios hold where the times do not.

    python3 bench/paired.py ROUNDS [--prepare COMMAND] [--csv FILE] [-n NAME] COMMAND...

Each command is a shell command, run once untimed first; before every timed run, the prepare
command (if any) and a sync run, untimed. The order within a round is reversed every other
round. --csv writes a hyperfine-like table (command,mean,stddev,median,user,system,min,max;
user and system left empty), each command under the name given before it with -n."""

import csv
import os
import statistics
import subprocess
import sys
import time


def parse(args):
    if len(args) < 2:
        sys.exit(__doc__)
    rounds = int(args.pop(0))
    prepare = None
    table = None
    commands = []  # (name, command)
    name = None
    while args:
        arg = args.pop(0)
        if arg == "--prepare":
            prepare = args.pop(0)
        elif arg == "--csv":
            table = args.pop(0)
        elif arg == "-n":
            name = args.pop(0)
        else:
            commands.append((name or arg, arg))
            name = None
    return rounds, prepare, table, commands


def run(command):
    subprocess.run(command, shell=True, stdout=subprocess.DEVNULL, check=True)


def main(args):
    rounds, prepare, table, commands = parse(args)
    for _, command in commands:
        run(command)
    times = [[] for _ in commands]
    for round_number in range(rounds):
        order = list(range(len(commands)))
        if round_number % 2:
            order.reverse()
        for index in order:
            if prepare:
                subprocess.run(prepare, shell=True, check=True)
            os.sync()
            start = time.perf_counter()
            run(commands[index][1])
            times[index].append(time.perf_counter() - start)
    for index, (name, _) in enumerate(commands):
        ratio = statistics.median(b / a for a, b in zip(times[0], times[index]))
        print(f"{statistics.median(times[index]) * 1000:8.1f} ms  {ratio:.3f}x the first  {name}",
              file=sys.stderr if table else sys.stdout)
    if table:
        with open(table, "w", newline="") as out:
            writer = csv.writer(out)
            writer.writerow(["command", "mean", "stddev", "median", "user", "system", "min", "max"])
            for (name, _), samples in zip(commands, times):
                spread = statistics.stdev(samples) if len(samples) > 1 else 0.0
                writer.writerow([name, statistics.mean(samples), spread, statistics.median(samples),
                                 "", "", min(samples), max(samples)])


if __name__ == "__main__":
    main(sys.argv[1:])
