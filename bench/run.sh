#!/usr/bin/env bash
# Builds a Release, generates realistic annotation files and compares both programs side by
# side with dd and with the awk programs a user would write instead. Prints a table of ratios.
#
#   bash bench/run.sh            # 200 MB file, 10 timed runs per command
#   BENCH_BYTES=50000000 BENCH_RUNS=5 BENCH_DIR=/tmp/b bash bench/run.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bytes=${BENCH_BYTES:-200000000}
runs=${BENCH_RUNS:-10}
work=${BENCH_DIR:-/tmp/regiontools-bench}

scripts/ensure-packages.sh cmake g++ make libbenchmark-dev hyperfine mawk valgrind time

build="$root/build-bench"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DREGIONTOOLS_TESTS=OFF -DREGIONTOOLS_BENCHMARKS=ON >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
sift="$build/regionsift"
mark="$build/regionmark"

mkdir -p "$work/awk"
cd "$work"
echo "generating $bytes bytes of annotations in $work" >&2
"$build/bench/generate_annotations" big.bed "$bytes" 1
"$build/bench/generate_annotations" small.bed 5000000 2
"$build/bench/generate_annotations" lines.bed 200000 3
head -n 1000 lines.bed >tiny.bed && rm lines.bed

awk_sift() { mawk -v stem="awk/$1" -f "$root/bench/awk/regionsift.awk" "$1.bed"; }
awk_mark() { mawk -v out="awk/$1_bed5r.bed" -f "$root/bench/awk/regionmark.awk" "$1.bed"; }

# The awk programs must do the same work: their outputs are compared byte for byte.
"$sift" big.bed && "$mark" big.bed && awk_sift big && awk_mark big
for suffix in v d j c u n bed5r; do
  cmp -s "big_$suffix.bed" "awk/big_$suffix.bed" || { echo "awk output differs: big_$suffix.bed" >&2; exit 1; }
done
echo "awk outputs are byte-identical to the programs' outputs" >&2

median() {  # median wall time in seconds of one command in a hyperfine CSV
  awk -F, -v name="$2" 'NR > 1 && $1 == name { print $4 }' "$1"
}

hyperfine --style basic --warmup 1 --runs "$runs" --export-csv big.csv \
  -n dd "dd if=big.bed of=copy.bed bs=1M status=none" \
  -n regionsift "$sift big.bed" \
  -n regionmark "$mark big.bed" \
  -n awk-sift "mawk -v stem=awk/big -f $root/bench/awk/regionsift.awk big.bed" \
  -n awk-mark "mawk -v out=awk/big_bed5r.bed -f $root/bench/awk/regionmark.awk big.bed" >&2
hyperfine --style basic --warmup 3 --runs $((runs * 5)) -N --export-csv tiny.csv \
  -n regionsift "$sift tiny.bed" \
  -n regionmark "$mark tiny.bed" \
  -n awk-sift "mawk -v stem=awk/tiny -f $root/bench/awk/regionsift.awk tiny.bed" \
  -n awk-mark "mawk -v out=awk/tiny_bed5r.bed -f $root/bench/awk/regionmark.awk tiny.bed" >&2

peak() {  # peak resident memory in KiB, the median of three runs
  for _ in 1 2 3; do /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; done | sort -n | sed -n 2p
}
instructions() {  # instructions counted by callgrind
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 | awk '/Collected/ { print $4 }'
}

input_kib=$(( $(stat -c %s big.bed) / 1024 ))
small_bytes=$(stat -c %s small.bed)
dd_time=$(median big.csv dd)

row() {  # name, seconds, awk seconds, tiny seconds, tiny awk seconds, peak KiB, instructions
  awk -v name="$1" -v t="$2" -v a="$3" -v tt="$4" -v ta="$5" -v m="$6" -v i="$7" \
      -v dd="$dd_time" -v input="$input_kib" -v small="$small_bytes" 'BEGIN {
    limit = 1.15 * input + 16 * 1024
    printf "%-11s %8.3f s %7.2fx dd %s %7.1fx awk %s %8.0f MiB %5.3fx in %s %6.2f instr/B %s %6.2fx awk(1k) %s\n",
      name, t, t / dd, (t / dd <= 2.0 ? "ok  " : "MISS"), a / t, (a / t >= 10 ? "ok  " : "MISS"),
      m / 1024, m / input, (m <= limit ? "ok  " : "MISS"), i / small, (i / small <= 10 ? "ok  " : "MISS"),
      ta / tt, (tt <= ta ? "ok" : "MISS")
  }'
}

echo
echo "input: $(stat -c %s big.bed) bytes, $(wc -l <big.bed) records; dd bs=1M copies it in ${dd_time} s (median of $runs)"
echo "targets: <= 2.0x dd, >= 10x faster than mawk, peak <= 1.15x input + 16 MiB, <= 10 instructions per byte (5 MB file), no slower than mawk on 1,000 lines"
echo
row regionsift "$(median big.csv regionsift)" "$(median big.csv awk-sift)" \
  "$(median tiny.csv regionsift)" "$(median tiny.csv awk-sift)" "$(peak "$sift" big.bed)" \
  "$(instructions "$sift" small.bed)"
row regionmark "$(median big.csv regionmark)" "$(median big.csv awk-mark)" \
  "$(median tiny.csv regionmark)" "$(median tiny.csv awk-mark)" "$(peak "$mark" big.bed)" \
  "$(instructions "$mark" small.bed)"
echo
echo "microbenchmarks:"
"$build/bench/micro_benchmarks" --benchmark_min_time=0.2 2>/dev/null | grep -E '^BM_'
