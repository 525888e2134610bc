#!/usr/bin/env bash
# The example Snakemake workflow, run on two cores over its three sample files, gives the same
# outputs as running the programs on each file by hand.
#   workflow_test.sh REGIONSIFT REGIONMARK WORKFLOW_DIR
set -euo pipefail
regionsift=$1
regionmark=$2
workflow=$3
if ! command -v snakemake >/dev/null; then
  echo "snakemake is not installed: the workflow is not tested (apt-get install snakemake)"
  exit 77
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/engine" "$scratch/direct"
cp -r "$workflow/Snakefile" "$workflow/data" "$scratch/engine/"
cp -r "$workflow/data" "$scratch/direct/"

(cd "$scratch/engine" && snakemake --cores 2 --quiet \
  --config regionsift="$regionsift" regionmark="$regionmark" >"$scratch/log" 2>&1) ||
  { cat "$scratch/log"; exit 1; }
for input in "$scratch"/direct/data/*.bed; do
  "$regionsift" "$input"
  "$regionmark" "$input"
done
diff -r "$scratch/direct/data" "$scratch/engine/data"
[ "$(ls "$scratch/engine/data" | wc -l)" -eq 24 ] || { echo "expected 3 inputs and 21 outputs"; exit 1; }
