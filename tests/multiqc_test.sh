#!/usr/bin/env bash
# The --stats tables of three runs of each program, saved as NAME_mqc.tsv in one folder, make
# one table per program in MultiQC's report, one row per run with its counts; and the files
# stay readable by grep, cut and sort.
#   multiqc_test.sh REGIONSIFT REGIONMARK
set -euo pipefail
regionsift=$(realpath "$1")
regionmark=$(realpath "$2")
if ! command -v multiqc >/dev/null; then
  echo "multiqc is not installed: the report is not tested (apt-get install multiqc)"
  # Where every test must run (continuous integration), a test that cannot is a failure.
  [ -n "${REGIONTOOLS_REQUIRE_ALL:-}" ] && exit 1
  exit 77
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
mkdir data results qc
printf 'c\t1\t2\tIGHV1_L-REGION+V-REGION\nc\t3\t4\tIGHD1_D-REGION\n# x\nc\t5\t6\tnone\n' >data/s1.bed
printf 'track x\n\nc\t1\t2\tIGHJ1_J-REGION\nc\t3\t4\tIGHJ2_J-REGION\nc\t5\t6\tIGHM_C-REGION\n' >data/s2.bed
printf 'c\t1\t2\tIGHV1_5'"'"'UTR\t0\t-\nc\t3\t4\tcontig_UNANNOTATED\t0\t+\n' >data/s3.bed
for s in s1 s2 s3; do
  "$regionsift" --stats -p "results/$s" "data/$s.bed" >"qc/${s}_mqc.tsv"
  "$regionmark" --stats -p "results/$s" "data/$s.bed" >"qc/${s}_bed5r_mqc.tsv"
done

# What shell tools see: the header and the rows, sorted by run.
expected_sift=$'run\tV\tD\tJ\tC\t5UTR\tUNANNOTATED\tno_marker_dropped\tskipped_lines
s1\t1\t1\t0\t0\t0\t0\t1\t1
s2\t0\t0\t2\t1\t0\t0\t0\t2
s3\t0\t0\t0\t0\t1\t1\t0\t0'
rows=$(grep -v '^#' qc/s1_mqc.tsv | head -n 1; grep -hv '^#' qc/s?_mqc.tsv | grep -v '^run')
[ "$(printf '%s\n' "$rows" | sort)" = "$(printf '%s\n' "$expected_sift" | sort)" ] ||
  { echo "the tables do not hold the expected rows:"; printf '%s\n' "$rows"; exit 1; }
[ "$(grep -hv '^#' qc/s?_bed5r_mqc.tsv | grep -v '^run' | cut -f 1,8 | sort | tr '\t\n' ': ')" = \
  "s1:1 s2:0 s3:0 " ] || { echo "cut: the runs' records without a marker are wrong"; exit 1; }

multiqc --quiet --no-ansi qc -o report >"$scratch/log" 2>&1 || { cat "$scratch/log"; exit 1; }
# MultiQC's parsed data: one file per table, a row per run, numbers as floats.
parsed() {
  local file="report/multiqc_data/multiqc_$1_counts_table.txt"
  [ -f "$file" ] || { echo "no $file; MultiQC made:"; ls report/multiqc_data; exit 1; }
  awk -F'\t' 'NR == 1 { $1 = "run"; print; next } { for (i = 2; i <= NF; i++) $i = int($i); print }' OFS='\t' "$file" | sort
}
[ "$(parsed regionsift)" = "$(printf '%s\n' "$expected_sift" | sort)" ] ||
  { echo "MultiQC's regionsift table differs:"; parsed regionsift; exit 1; }
expected_mark=$'run\tV\tD\tJ\tC\t5UTR\tUNANNOTATED\tno_marker\tskipped_lines
s1\t1\t1\t0\t0\t0\t0\t1\t1
s2\t0\t0\t2\t1\t0\t0\t0\t2
s3\t0\t0\t0\t0\t1\t1\t0\t0'
[ "$(parsed regionmark)" = "$(printf '%s\n' "$expected_mark" | sort)" ] ||
  { echo "MultiQC's regionmark table differs:"; parsed regionmark; exit 1; }
grep -q 'regionsift_counts' report/multiqc_report.html || { echo "the report shows no regionsift table"; exit 1; }
# The report shows counts as whole numbers, "1,234" rather than "1234.0".
if grep -o 'class="val">[^<]*<' report/multiqc_report.html | grep -q '\.'; then
  echo "the report shows counts with decimals:"
  grep -o 'class="val">[^<]*<' report/multiqc_report.html | sort -u | head
  exit 1
fi
echo "MultiQC gathered three runs of each program into one table each"
