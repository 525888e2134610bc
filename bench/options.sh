#!/usr/bin/env bash
# What the options cost, against the same runs without them: -k on a BED6 file (wall time,
# paired rounds, and instructions per input byte) and --stats (instructions per input byte).
# -k writes more bytes (the kept columns), so beside each pair stands its floor: reading the
# input and writing the outputs each way, by cat, in the same rounds. Prints one table with its
# targets marked ok or MISS.
#
#   bash bench/options.sh                       # a 200 MB BED6 file, 10 rounds
#   BENCH_MB=20 BENCH_RUNS=3 bash bench/options.sh   # quick
#
# BENCH_MB    the BED6 file's size in MB (10^6 bytes), default 200
# BENCH_RUNS  paired rounds, default 10
# BENCH_DIR   work folder, default a new one under ${TMPDIR:-/tmp}, removed at the end
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."
root=$(pwd)
mb=${BENCH_MB:-200}
runs=${BENCH_RUNS:-10}

scripts/ensure-packages.sh cmake g++ make libbenchmark-dev libisal-dev zlib1g-dev valgrind python3
build="$root/build-bench"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DREGIONTOOLS_TESTS=OFF -DREGIONTOOLS_BENCHMARKS=ON >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
sift="$build/regionsift"
mark="$build/regionmark"

work=${BENCH_DIR:-$(mktemp -d)}
[ -n "${BENCH_DIR:-}" ] || trap 'rm -rf "$work"' EXIT
mkdir -p "$work" && cd "$work"
"$build/bench/generate_annotations" bed6.bed $((mb * 1000000)) 1 6
"$build/bench/generate_annotations" small6.bed 5000000 2 6
"$build/bench/generate_annotations" small4.bed 5000000 2 4

instructions() {  # instructions counted by callgrind, all threads
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 | awk '/Collected/ { print $4 }'
}
# The outputs each way, for the floors.
mkdir plain keep
"$sift" -p plain/ bed6.bed && "$mark" -p plain/ bed6.bed
"$sift" -k -p keep/ bed6.bed && "$mark" -k -p keep/ bed6.bed
floor() {  # floor FOLDER PATTERN: read the input, write those outputs anew
  echo "cat bed6.bed >/dev/null && cat $1/$2 >.floor.tmp && mv .floor.tmp floor.bed"
}
python3 "$root/bench/paired.py" "$runs" --csv options.csv \
  -n sift "$sift bed6.bed" -n sift-k "$sift -k bed6.bed" \
  -n mark "$mark bed6.bed" -n mark-k "$mark -k bed6.bed" \
  -n floor-sift "$(floor plain 'bed6_[vdjcun].bed')" -n floor-sift-k "$(floor keep 'bed6_[vdjcun].bed')" \
  -n floor-mark "$(floor plain bed6_bed5r.bed)" -n floor-mark-k "$(floor keep bed6_bed5r.bed)" >&2
median() { awk -F, -v name="$1" 'NR > 1 && $1 == name { print $4 }' options.csv; }

row() {  # row WHAT FORMAT OP LIMIT VALUE
  local ok
  ok=$(awk -v v="$5" -v l="$4" -v op="$3" 'BEGIN { print ((op == "<=" ? v <= l : v >= l) ? "ok" : "MISS") }')
  printf "%-58s $2  (%s %s) %s\n" "$1" "$5" "$3" "$4" "$ok"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", a / b }'; }
echo
echo "$mb MB BED6, $runs paired rounds; instructions on 5 MB"
row "regionsift -k vs without, wall time (<= 1.10x)" "%.3fx" "<=" 1.10 "$(ratio "$(median sift-k)" "$(median sift)")"
row "  its floor: the same bytes read and written by cat" "%.3fx" "<=" 1.10 "$(ratio "$(median floor-sift-k)" "$(median floor-sift)")"
row "regionmark -k vs without, wall time (<= 1.10x)" "%.3fx" "<=" 1.10 "$(ratio "$(median mark-k)" "$(median mark)")"
row "  its floor: the same bytes read and written by cat" "%.3fx" "<=" 1.10 "$(ratio "$(median floor-mark-k)" "$(median floor-mark)")"
for program in regionsift regionmark; do
  plain=$(instructions "$build/$program" small6.bed)
  row "$program -k vs without, instructions, BED6" "%.3fx" "<=" 1.10 \
    "$(ratio "$(instructions "$build/$program" -k small6.bed)" "$plain")"
  plain=$(instructions "$build/$program" small4.bed)
  row "$program --stats vs without, instructions (<= 1.02x)" "%.4fx" "<=" 1.02 \
    "$(ratio "$(instructions "$build/$program" --stats small4.bed)" "$plain")"
done
