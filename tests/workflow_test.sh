#!/usr/bin/env bash
# The example Snakemake workflow, run on two cores over its three BED6 sample files with the
# sample folder and the reference folder read-only, gives under results/ the same BED outputs as
# running the programs with -k on each file by hand, writes nothing beside its inputs or the
# reference, and for every V, D and J record gives one FASTA record, named by the record's name
# alone, that holds the record's germline sequence: the reference's bases from start to end, read
# on the minus strand (reverse complemented) where the record's sixth column says "-". The same
# sequences are those the synthetic reference was built from. A sample of four columns, added
# later, gives the plus strand's bases.
#   workflow_test.sh REGIONSIFT REGIONMARK WORKFLOW_DIR
set -euo pipefail
regionsift=$(realpath "$1")
regionmark=$(realpath "$2")
workflow=$(realpath "$3")
for tool in snakemake bedtools python3; do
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
# checkout leaves results/ (and an older one left outputs beside the samples).
mkdir -p "$scratch/engine/data" "$scratch/engine/reference" "$scratch/direct/data" \
  "$scratch/direct/results"
cp "$workflow/Snakefile" "$scratch/engine/"
cp "$workflow/reference/germline.fa" "$scratch/engine/reference/"
find "$workflow/data" -maxdepth 1 -type f -name '*.bed' ! -name '*_*' \
  -exec cp {} "$scratch/engine/data/" \; -exec cp {} "$scratch/direct/data/" \;
# The IGH sample without its score and strand: what BED4 input gives.
cut -f 1-4 "$workflow/data/igh.bed" >"$scratch/engine/data/igh4.bed"
cp "$scratch/engine/data/igh4.bed" "$scratch/direct/data/"
[ "$(ls "$scratch/direct/data")" = "$(printf '%s\n' igh.bed igh4.bed igk.bed tra.bed)" ] ||
  { echo "expected the samples igh, igk and tra"; ls "$workflow/data"; exit 1; }

# Read-only folders stop a writer other than root; the listings below stop root as well.
chmod a-w "$scratch/engine/data" "$scratch/engine/reference"
engine() {
  (cd "$scratch/engine" && snakemake --cores 2 --quiet \
    --config regionsift="$regionsift" regionmark="$regionmark" "$@" >"$scratch/log" 2>&1) ||
    { cat "$scratch/log"; exit 1; }
}
engine                             # the three samples named in the Snakefile
engine samples='["igh4"]'          # one more, later
[ "$(ls "$scratch/engine/data")" = "$(ls "$scratch/direct/data")" ] ||
  { echo "expected the inputs alone in data/"; ls "$scratch/engine/data"; exit 1; }
[ "$(ls -A "$scratch/engine/reference")" = germline.fa ] ||
  { echo "expected the reference alone in reference/"; ls -A "$scratch/engine/reference"; exit 1; }

for input in "$scratch"/direct/data/*.bed; do
  sample=$(basename "$input" .bed)
  "$regionsift" -k --stats -p "$scratch/direct/results/" "$input" \
    >"$scratch/direct/results/${sample}_regionsift_mqc.tsv"
  "$regionmark" -k --stats -p "$scratch/direct/results/" "$input" \
    >"$scratch/direct/results/${sample}_regionmark_mqc.tsv"
done
diff -r -x '*.fa' -x reference "$scratch/direct/results" "$scratch/engine/results"
expected_names=$(
  for sample in igh igh4 igk tra; do
    printf "${sample}_%s\n" v.bed d.bed j.bed c.bed u.bed n.bed bed5r.bed v.fa d.fa j.fa \
      regionsift_mqc.tsv regionmark_mqc.tsv
  done
  printf 'reference/%s\n' germline.fa germline.fa.fai
)
[ "$(cd "$scratch/engine/results" && find . ! -type d | cut -c 3- | sort)" = \
  "$(printf '%s\n' "$expected_names" | sort)" ] ||
  { echo "expected 28 BED, 12 FASTA and 8 count files and the reference's link and index";
    (cd "$scratch/engine/results" && find . | sort); exit 1; }

# The expected FASTA of one BED file, cut from the reference with awk and reverse complemented
# by tr and rev where the strand is "-": a record that does not lie wholly on the reference fails
# here rather than give a short or empty sequence.
expected_fasta() {
  awk -F'\t' '
    FNR == NR { if (/^>/) { contig = substr($0, 2); sub(/[ \t].*/, "", contig) } else bases[contig] = bases[contig] $0; next }
    { if (!($1 in bases) || $2 < 0 || $3 <= $2 || $3 > length(bases[$1])) { print FILENAME ":" FNR ": not on the reference" > "/dev/stderr"; exit 1 }
      printf "%s\t%s\t%s\n", $4, (NF >= 6 ? $6 : "none"), substr(bases[$1], $2 + 1, $3 - $2) }' \
    "$1" "$2" |
    while IFS=$'\t' read -r name strand sequence; do
      [ "$strand" = - ] && sequence=$(printf '%s\n' "$sequence" | tr ACGT TGCA | rev)
      printf '>%s\n%s\n' "$name" "$sequence"
    done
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
# The samples have V, D and J records, so the comparison above is not over empty files: 8 in
# the three samples, on both strands, and 3 in the one of four columns.
[ "$records" -eq 11 ] ||
  { echo "expected 11 V, D and J records in the samples, found $records"; exit 1; }
strands=$(cut -f 6 "$scratch"/direct/results/{igh,igk,tra}_[vdj].bed)
[ "$(grep -c -x -e - <<<"$strands")" -eq 3 ] && [ "$(grep -c -x -e + <<<"$strands")" -eq 5 ] ||
  { echo "expected 3 records on the minus strand and 5 on the plus"; exit 1; }

# Each segment's germline sequence as the reference was built from it, one "name sequence" line
# per record; the BED6 samples give exactly those.
one_line_records() {
  awk '/^>/ { if (name != "") print name, sequence; name = substr($0, 2); sequence = ""; next }
       { sequence = sequence $0 }
       END { if (name != "") print name, sequence }' "$@" | sort
}
python3 "$workflow/reference/make_germline.py" --segments >"$scratch/segments.fa"
diff <(one_line_records "$scratch/segments.fa") \
  <(one_line_records "$scratch"/engine/results/{igh,igk,tra}_[vdj].fa) ||
  { echo "the germline sequences differ from those the reference was built from"; exit 1; }
# Without a strand, the IGH V segment comes out as the plus strand's bases: the reverse
# complement of its germline sequence, which begins with ATG.
grep -q '^ATG' "$scratch/engine/results/igh_v.fa" &&
  ! grep -q '^ATG' "$scratch/engine/results/igh4_v.fa" ||
  { echo "expected the IGH V segment on its own strand from BED6, on the plus strand from BED4";
    exit 1; }

# The qc target: the counts of the three samples in one MultiQC table per program.
if command -v multiqc >/dev/null; then
  (cd "$scratch/engine" && snakemake qc --cores 2 --quiet \
    --config regionsift="$regionsift" regionmark="$regionmark" >"$scratch/log" 2>&1) ||
    { cat "$scratch/log"; exit 1; }
  for program in regionsift regionmark; do
    table="$scratch/engine/results/qc/multiqc_data/multiqc_${program}_counts_table.txt"
    [ "$(cut -f 1 "$table" | tail -n +2 | sort | tr '\n' ' ')" = "igh igk tra " ] ||
      { echo "expected a row for each of igh, igk and tra in $table"; cat "$table"; exit 1; }
  done
elif [ -n "${REGIONTOOLS_REQUIRE_ALL:-}" ]; then
  echo "multiqc is not installed: the qc target is not tested"
  exit 1
fi
