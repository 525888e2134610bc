#!/usr/bin/env bash
# Builds a Release and measures both programs side by side, on generated annotation files, with
# the floor of their own work (copying the input into a new file beside the target and renaming
# it over the target, as the programs replace their outputs), plain dd, and the awk programs a
# user would write instead. Prints wall-time medians by input size and a table of targets marked
# ok or MISS; plots wall time against input size into bench/results/time-vs-size.png.
#
#   bash bench/run.sh                # in full: 20 MB to 1 GB, 10 timed runs per command
#   BENCH_MB=20 BENCH_LARGE_MB=50 BENCH_SIZES="5 10" BENCH_RUNS=3 bash bench/run.sh   # quick
#
# BENCH_MB         the main input size in MB (10^6 bytes), default 200
# BENCH_LARGE_MB   the large input size in MB for memory and time per byte, default 1000
# BENCH_SIZES      further sizes in MB for the plot, default "20 50 100 200 500 1000"
# BENCH_RUNS       timed runs per command, default 10
# BENCH_SIZE_RUNS  timed mawk runs at plotted sizes other than the main one, default 3
# BENCH_DIR        work folder, default /tmp/regiontools-bench
# BENCH_KEEP=1     keeps the generated files (and reuses them on the next run)
set -euo pipefail
export LC_ALL=C  # decimal points in every figure
cd "$(dirname "$0")/.."
root=$(pwd)

main_mb=${BENCH_MB:-200}
large_mb=${BENCH_LARGE_MB:-1000}
plot_sizes=${BENCH_SIZES:-20 50 100 200 500 1000}
runs=${BENCH_RUNS:-10}
size_runs=${BENCH_SIZE_RUNS:-3}
work=${BENCH_DIR:-/tmp/regiontools-bench}
results="$root/bench/results"

scripts/ensure-packages.sh cmake g++ make libbenchmark-dev libisal-dev zlib1g-dev hyperfine mawk valgrind time \
  gzip isal gnuplot-nox python3

build="$root/build-bench"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DREGIONTOOLS_TESTS=OFF -DREGIONTOOLS_BENCHMARKS=ON >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
sift="$build/regionsift"
mark="$build/regionmark"
sift_awk="$root/bench/awk/regionsift.awk"
mark_awk="$root/bench/awk/regionmark.awk"

load_at_start=$(cut -d ' ' -f 1-3 /proc/loadavg)
# Everything made here is named bench-*, so that cleaning up touches nothing else in the folder.
mkdir -p "$work/bench-awk" "$results"
cd "$work"
cleanup() { [ "${BENCH_KEEP:-0}" = 1 ] || rm -rf "$work"/bench-* "$work"/.bench-copy.tmp; }
trap cleanup EXIT

generate() {  # generate FILE BYTES SEED, unless a kept file is there
  [ -s "$1" ] || { "$build/bench/generate_annotations" "$1.part" "$2" "$3" && mv "$1.part" "$1"; }
}
label() {  # a size in MB as it reads best
  awk -v mb="$1" 'BEGIN { if (mb >= 1000 && mb % 1000 == 0) print mb / 1000 " GB"; else print mb " MB" }'
}
timed() {  # timed CSV RUNS NAME COMMAND [NAME COMMAND]...: the commands in turn, round after round,
  # so that a drifting machine weighs on all alike; dirty pages written back before each run
  local csv=$1 count=$2 args=()
  shift 2
  while [ $# -gt 0 ]; do args+=(-n "$1" "$2") && shift 2; done
  python3 "$root/bench/paired.py" "$count" --csv "$csv" "${args[@]}" >&2
}
median() {  # median wall time in seconds of one command in a hyperfine CSV
  awk -F, -v name="$2" 'NR > 1 && $1 == name { print $4 }' "$1"
}
peak() {  # peak resident memory in KiB, the median of three runs
  for _ in 1 2 3; do /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; done | sort -n | sed -n 2p
}
instructions() {  # instructions counted by callgrind, all threads
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 | awk '/Collected/ { print $4 }'
}
same_outputs() {  # same_outputs STEM AWK_STEM: the programs' outputs and the awk outputs, byte for byte
  for suffix in v d j c u n bed5r; do
    cmp -s "$1_$suffix.bed" "$2_$suffix.bed" || { echo "awk output differs: $1_$suffix.bed" >&2; exit 1; }
  done
}

# Every size is timed in full with BENCH_RUNS runs but mawk, which gets BENCH_SIZE_RUNS runs
# at sizes other than the main one (it takes some 10 s on 1 GB).
sizes=$(printf '%s\n' $plot_sizes "$main_mb" "$large_mb" | sort -nu)
table="$work/bench-sizes.tsv"
printf 'MB\tbytes\trecords\tfloor\tdd\tregionsift\tregionmark\tmawk-sift\tmawk-mark\tmawk runs\tsift KiB\tmark KiB\n' >"$table"
for mb in $sizes; do
  f="bench-${mb}mb"
  echo "$(label "$mb"): generating $f.bed in $work" >&2
  generate "$f.bed" $((mb * 1000000)) 1
  timed "$f.csv" "$runs" \
    floor "dd if=$f.bed of=.bench-copy.tmp bs=1M status=none && mv .bench-copy.tmp bench-copy.bed" \
    dd "dd if=$f.bed of=bench-dd.bed bs=1M status=none" \
    regionsift "$sift $f.bed" \
    regionmark "$mark $f.bed"
  awk_runs=$([ "$mb" = "$main_mb" ] && echo "$runs" || echo "$size_runs")
  timed "$f-awk.csv" "$awk_runs" \
    mawk-sift "mawk -v stem=bench-awk/$f -f $sift_awk $f.bed" \
    mawk-mark "mawk -v out=bench-awk/${f}_bed5r.bed -f $mark_awk $f.bed"
  same_outputs "$f" "bench-awk/$f"
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$mb" "$(stat -c %s "$f.bed")" "$(wc -l <"$f.bed")" \
    "$(median "$f.csv" floor)" "$(median "$f.csv" dd)" "$(median "$f.csv" regionsift)" \
    "$(median "$f.csv" regionmark)" "$(median "$f-awk.csv" mawk-sift)" "$(median "$f-awk.csv" mawk-mark)" \
    "$awk_runs" "$(peak "$sift" "$f.bed")" "$(peak "$mark" "$f.bed")" >>"$table"
  # Outputs take four times the input: only the main input stays for the compressed runs.
  rm -f "${f}"_*.bed bench-awk/"${f}"_*.bed bench-copy.bed bench-dd.bed
  [ "$mb" = "$main_mb" ] || [ "${BENCH_KEEP:-0}" = 1 ] || rm -f "$f.bed"
done
echo "awk outputs are byte-identical to the programs' outputs at every size" >&2

# Start-up and small files: 1,000 lines.
generate bench-lines.bed 200000 3
head -n 1000 bench-lines.bed >bench-tiny.bed
hyperfine --style basic --warmup 3 --runs $((runs * 5)) -N --export-csv bench-tiny.csv \
  -n regionsift "$sift bench-tiny.bed" \
  -n regionmark "$mark bench-tiny.bed" \
  -n mawk-sift "mawk -v stem=bench-awk/bench-tiny -f $sift_awk bench-tiny.bed" \
  -n mawk-mark "mawk -v out=bench-awk/bench-tiny_bed5r.bed -f $mark_awk bench-tiny.bed" >&2

generate bench-small.bed 5000000 2
small_bytes=$(stat -c %s bench-small.bed)
sift_instructions=$(instructions "$sift" bench-small.bed)
mark_instructions=$(instructions "$mark" bench-small.bed)

# Compressed input, once the programs read it: x.bed.gz gives the outputs of x.bed.
mkdir -p bench-gz
head -n 10 bench-tiny.bed | gzip -c >bench-gz/check.bed.gz
compressed=no
if "$sift" bench-gz/check.bed.gz 2>/dev/null; then
  [ -f bench-gz/check_v.bed ] || { echo "no bench-gz/check_v.bed after reading bench-gz/check.bed.gz" >&2; exit 1; }
  compressed=yes
  f="bench-${main_mb}mb"
  gz="bench-gz/$f.bed.gz"
  [ -s "$gz" ] || gzip -6 -c "$f.bed" >"$gz"
  # The floor of the same work: inflating into a new file beside the target, renamed over it.
  timed bench-gz.csv "$runs" \
    igzip "igzip -dc $gz >/dev/null" \
    gzip-floor "igzip -dc $gz >.bench-copy.tmp && mv .bench-copy.tmp bench-copy.bed" \
    regionsift "$sift $gz" \
    regionmark "$mark $gz" \
    gzip-mawk-sift "gzip -dc $gz | mawk -v stem=bench-awk/gz-$f -f $sift_awk" \
    gzip-mawk-mark "gzip -dc $gz | mawk -v out=bench-awk/gz-${f}_bed5r.bed -f $mark_awk"
  same_outputs "bench-gz/$f" "bench-awk/gz-$f"
  # A first run, with no earlier outputs to remove at the end.
  python3 "$root/bench/paired.py" "$runs" --prepare "rm -f bench-gz/${f}_*.bed" --csv bench-gz-first.csv \
    -n igzip "igzip -dc $gz >/dev/null" -n regionsift "$sift $gz" -n regionmark "$mark $gz" >&2
  gz_sift_peak=$(peak "$sift" "$gz")
  gz_mark_peak=$(peak "$mark" "$gz")
  rm -f bench-gz/"${f}"_*.bed bench-awk/gz-"${f}"_*.bed bench-copy.bed
fi

# What removing an earlier output costs here, alone: every replacement ends with it, the floor's too.
generate bench-removed.bed $((main_mb * 1000000)) 4
hyperfine --style basic --runs "$runs" --prepare "cp bench-removed.bed bench-removed-copy.bed && sync" \
  --export-csv bench-rm.csv -n rm "rm bench-removed-copy.bed" >&2

# The plot: wall time against input size.
awk -F'\t' -v OFS='\t' 'NR == 1 { print "# MB", "floor", "regionsift", "regionmark", "mawk-sift", "mawk-mark"; next }
  { printf "%g\t%.4f\t%.4f\t%.4f\t%.4f\t%.4f\n", $2 / 1e6, $4, $6, $7, $8, $9 }' "$table" >"$results/time-vs-size.tsv"
gnuplot -e "data='$results/time-vs-size.tsv'; out='$results/time-vs-size.png'; runs=$runs; size_runs=$size_runs; main_mb=$main_mb" \
  "$root/bench/plot.gp"

# The tables.
main_f="bench-${main_mb}mb"
row_of() { awk -F'\t' -v mb="$1" '$1 == mb' "$table"; }
field() { row_of "$1" | cut -f "$2"; }
main_bytes=$(field "$main_mb" 2)
large_bytes=$(field "$large_mb" 2)

echo
echo "wall time in seconds, medians of $runs runs (mawk: of the runs shown); peak RSS in MiB, median of 3"
echo "floor: dd bs=1M of the input into a new file, then mv over an earlier copy; dd: dd bs=1M over an earlier copy"
awk -F'\t' 'NR == 1 { printf "%9s %10s %7s %7s %10s %10s %9s %9s %5s %9s %9s\n", "size (MB)", "records",
    "floor", "dd", "regionsift", "regionmark", "mawk-sift", "mawk-mark", "runs", "sift RSS", "mark RSS"; next }
  { printf "%9.1f %10d %7.3f %7.3f %10.3f %10.3f %9.3f %9.3f %5d %9.1f %9.1f\n", $2 / 1e6, $3, $4, $5, $6, $7, $8, $9,
    $10, $11 / 1024, $12 / 1024 }' "$table"

target() {  # LABEL, printf format of a value, <= or >=, limit, the values for regionsift and regionmark
  awk -v label="$1" -v fmt="$2" -v op="$3" -v limit="$4" -v a="$5" -v b="$6" '
    function cell(v) { return sprintf("%-12s %s", sprintf(fmt, v), ((op == "<=" ? v <= limit : v >= limit) ? "ok" : "MISS")) }
    BEGIN { printf "%-52s %-18s %s\n", label, cell(a), cell(b) }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { print a / b }'; }
per_byte() {  # per_byte COLUMN: time per byte at the large size over that at the main size
  awk -v a="$(field "$large_mb" "$1")" -v b="$(field "$main_mb" "$1")" -v na="$large_bytes" -v nb="$main_bytes" \
    'BEGIN { print (a / na) / (b / nb) }'
}
main=$(label "$main_mb")
large=$(label "$large_mb")

echo
printf '%-52s %-18s %s\n' "target" "regionsift" "regionmark"
target "wall time vs copy floor, $main (<= 1.5x)" "%.2fx" "<=" 1.5 \
  "$(ratio "$(field "$main_mb" 6)" "$(field "$main_mb" 4)")" "$(ratio "$(field "$main_mb" 7)" "$(field "$main_mb" 4)")"
target "wall time vs copy floor, $large (<= 1.5x)" "%.2fx" "<=" 1.5 \
  "$(ratio "$(field "$large_mb" 6)" "$(field "$large_mb" 4)")" "$(ratio "$(field "$large_mb" 7)" "$(field "$large_mb" 4)")"
target "faster than its mawk equivalent, $main (>= 10x)" "%.1fx" ">=" 10 \
  "$(ratio "$(field "$main_mb" 8)" "$(field "$main_mb" 6)")" "$(ratio "$(field "$main_mb" 9)" "$(field "$main_mb" 7)")"
target "peak RSS, $main (<= 16 MiB)" "%.1f MiB" "<=" 16 \
  "$(ratio "$(field "$main_mb" 11)" 1024)" "$(ratio "$(field "$main_mb" 12)" 1024)"
target "peak RSS, $large (<= 16 MiB)" "%.1f MiB" "<=" 16 \
  "$(ratio "$(field "$large_mb" 11)" 1024)" "$(ratio "$(field "$large_mb" 12)" 1024)"
target "time per byte, $large vs $main (<= 1.25x)" "%.2fx" "<=" 1.25 "$(per_byte 6)" "$(per_byte 7)"
target "instructions per input byte, 5 MB, callgrind (<= 8)" "%.2f" "<=" 8 \
  "$(ratio "$sift_instructions" "$small_bytes")" "$(ratio "$mark_instructions" "$small_bytes")"
target "1,000 lines, faster than mawk (>= 1x)" "%.2fx" ">=" 1 \
  "$(ratio "$(median bench-tiny.csv mawk-sift)" "$(median bench-tiny.csv regionsift)")" \
  "$(ratio "$(median bench-tiny.csv mawk-mark)" "$(median bench-tiny.csv regionmark)")"
if [ "$compressed" = yes ]; then
  igzip_time=$(median bench-gz.csv igzip)
  target "$main gzip -6: wall time vs igzip -dc (<= 1.3x)" "%.2fx" "<=" 1.3 \
    "$(ratio "$(median bench-gz.csv regionsift)" "$igzip_time")" "$(ratio "$(median bench-gz.csv regionmark)" "$igzip_time")"
  target "$main gzip -6: faster than gzip -dc | mawk (>= 6x)" "%.1fx" ">=" 6 \
    "$(ratio "$(median bench-gz.csv gzip-mawk-sift)" "$(median bench-gz.csv regionsift)")" \
    "$(ratio "$(median bench-gz.csv gzip-mawk-mark)" "$(median bench-gz.csv regionmark)")"
  target "$main gzip -6: peak RSS (<= 16 MiB)" "%.1f MiB" "<=" 16 \
    "$(ratio "$gz_sift_peak" 1024)" "$(ratio "$gz_mark_peak" 1024)"
  target "$main gzip -6, no earlier outputs: vs igzip -dc (<= 1.3x)" "%.2fx" "<=" 1.3 \
    "$(ratio "$(median bench-gz-first.csv regionsift)" "$(median bench-gz-first.csv igzip)")" \
    "$(ratio "$(median bench-gz-first.csv regionmark)" "$(median bench-gz-first.csv igzip)")"
  gz_floor=$(median bench-gz.csv gzip-floor)
  printf '%-52s %-18s %s\n' "$main gzip -6: wall time vs its floor (igzip -dc, mv)" \
    "$(ratio "$(median bench-gz.csv regionsift)" "$gz_floor" | xargs printf '%.2fx')" \
    "$(ratio "$(median bench-gz.csv regionmark)" "$gz_floor" | xargs printf '%.2fx')"
  printf '%s gzip -6 (%d bytes): igzip -dc %.3f s; its floor %.3f s; regionsift %.3f s, regionmark %.3f s; gzip -dc | mawk %.3f s and %.3f s\n' \
    "$main" "$(stat -c %s "bench-gz/$main_f.bed.gz")" "$igzip_time" "$gz_floor" "$(median bench-gz.csv regionsift)" \
    "$(median bench-gz.csv regionmark)" "$(median bench-gz.csv gzip-mawk-sift)" "$(median bench-gz.csv gzip-mawk-mark)"
else
  echo "compressed input: not supported by this build, skipped"
fi
printf 'removing a %s file: %.3f s, median of %d (rm after cp and sync)\n' "$main" "$(median bench-rm.csv rm)" "$runs"
echo
echo "plot: $results/time-vs-size.png; all of the above took $((SECONDS / 60)) min $((SECONDS % 60)) s;" \
  "load average $load_at_start at the start, $(cut -d ' ' -f 1-3 /proc/loadavg) at the end ($(nproc) cores)"
echo "microbenchmarks:"
"$build/bench/micro_benchmarks" --benchmark_min_time=0.2 2>/dev/null | grep -E '^BM_'
