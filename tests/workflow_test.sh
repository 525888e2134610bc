#!/usr/bin/env bash
# The example Snakemake workflow, run on two cores over its three sample files in a folder it may
# not write to, gives under results/ the same BED outputs as running the programs on each file by
# hand, and for every V, D and J record
# the reference's bases from start to end, in a FASTA record named by the record's name alone.
#   workflow_test.sh REGIONSIFT REGIONMARK WORKFLOW_DIR
set -euo pipefail
regionsift=$(realpath "$1")
regionmark=$(realpath "$2")
workflow=$(realpath "$3")
for tool in snakemake bedtools; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is not installed: the workflow is not tested (apt-get install snakemake bedtools)"
    # Where every test must run (continuous integration), a test that cannot is a failure.
    [ -n "${REGIONTOOLS_REQUIRE_ALL:-}" ] && exit 1
    exit 77
  fi
done
scratch=$(mktemp -d)
trap 'chmod -R u+w "$scratch"; rm -rf "$scratch"' EXIT
# Only the sample files and the reference, as in a fresh checkout: a run by hand in the
# checkout leaves outputs (and the reference's index) beside them.
mkdir -p "$scratch/engine/data" "$scratch/engine/reference" "$scratch/direct/data" \
  "$scratch/direct/results"
cp "$workflow/Snakefile" "$scratch/engine/"
cp "$workflow/reference/germline.fa" "$scratch/engine/reference/"
find "$workflow/data" -maxdepth 1 -type f -name '*.bed' ! -name '*_*' \
  -exec cp {} "$scratch/engine/data/" \; -exec cp {} "$scratch/direct/data/" \;

chmod a-w "$scratch/engine/data"
(cd "$scratch/engine" && snakemake --cores 2 --quiet \
  --config regionsift="$regionsift" regionmark="$regionmark" >"$scratch/log" 2>&1) ||
  { cat "$scratch/log"; exit 1; }
for input in "$scratch"/direct/data/*.bed; do
  "$regionsift" -p "$scratch/direct/results/" "$input"
  "$regionmark" -p "$scratch/direct/results/" "$input"
done
diff -r -x '*.fa' "$scratch/direct/results" "$scratch/engine/results"
[ "$(ls "$scratch/engine/data" | wc -l)" -eq 3 ] ||
  { echo "expected the 3 inputs alone in data/"; ls "$scratch/engine/data"; exit 1; }
[ "$(ls "$scratch/engine/results" | wc -l)" -eq 30 ] ||
  { echo "expected 21 BED and 9 FASTA outputs"; ls "$scratch/engine/results"; exit 1; }

# The expected FASTA of one BED file, cut from the reference with awk: a record that does not
# lie wholly on the reference fails here rather than give a short or empty sequence.
expected_fasta() {
  awk -F'\t' '
    FNR == NR { if (/^>/) { contig = substr($0, 2); sub(/[ \t].*/, "", contig) } else bases[contig] = bases[contig] $0; next }
    { if (!($1 in bases) || $2 < 0 || $3 <= $2 || $3 > length(bases[$1])) { print FILENAME ":" FNR ": not on the reference" > "/dev/stderr"; exit 1 }
      printf ">%s\n%s\n", $4, substr(bases[$1], $2 + 1, $3 - $2) }' "$1" "$2"
}
records=0
for bed in "$scratch"/direct/results/*_[vdj].bed; do
  fasta="$scratch/engine/results/$(basename "$bed" .bed).fa"
  expected_fasta "$workflow/reference/germline.fa" "$bed" >"$scratch/expected.fa"
  diff "$scratch/expected.fa" "$fasta" || { echo "unexpected sequences in $fasta"; exit 1; }
  [ "$(grep -c '^>' "$fasta" || true)" -eq "$(wc -l <"$bed")" ] ||
    { echo "$fasta: not one record per line of $bed"; exit 1; }
  records=$((records + $(wc -l <"$bed")))
done
# The samples have V, D and J records, so the comparison above is not over empty files.
[ "$records" -eq 8 ] || { echo "expected 8 V, D and J records in the samples, found $records"; exit 1; }
