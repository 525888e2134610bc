#!/usr/bin/env bash
# docs/workflow.md tells the truth: its Python block is a part of the example's Snakefile as it
# is, line for line; its YAML block is the SLURM profile; and every shell block runs as shown,
# with status 0 (under bash -e), in a fresh copy of the example's folder with the built programs
# on PATH, as its first line says (each block in its own copy, but for the one that needs
# SLURM). A shell block followed by a block without a language gives that output.
#   workflow_docs_test.sh REGIONSIFT REGIONMARK SOURCE_DIR
set -euo pipefail
bin=$(dirname "$(realpath "$1")")
[ "$bin" = "$(dirname "$(realpath "$2")")" ] ||
  { echo "expected both programs in one folder"; exit 1; }
source_dir=$(realpath "$3")
doc=$source_dir/docs/workflow.md
workflow=$source_dir/examples/workflow
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The fenced blocks, one file each: block-N.LANGUAGE ("text" for none).
awk -v out="$scratch/block-" '
  /^```/ && !inside { inside = 1; n++; language = substr($0, 4)
                      if (language == "") language = "text"
                      file = sprintf("%s%02d.%s", out, n, language); printf "" > file; next }
  /^```$/ && inside { inside = 0; close(file); next }
  inside { print > file }' "$doc"

python_blocks=("$scratch"/block-*.python)
[ ${#python_blocks[@]} -eq 1 ] && [ -s "${python_blocks[0]}" ] ||
  { echo "expected one Python block in docs/workflow.md"; exit 1; }
# The block's lines are some consecutive lines of the Snakefile.
awk 'FNR == NR { quote[++n] = $0; next }
     { line[++m] = $0 }
     END { for (start = 1; start + n - 1 <= m; start++) {
             for (i = 1; i <= n && line[start + i - 1] == quote[i]; i++) {}
             if (i > n) exit 0 }
           exit 1 }' "${python_blocks[0]}" "$workflow/Snakefile" ||
  { echo "docs/workflow.md quotes rules that are not those of the Snakefile:";
    diff "${python_blocks[0]}" "$workflow/Snakefile"; exit 1; }
yaml_blocks=("$scratch"/block-*.yaml)
[ ${#yaml_blocks[@]} -eq 1 ] && diff "${yaml_blocks[0]}" "$workflow/profiles/slurm/config.yaml" ||
  { echo "docs/workflow.md does not quote the SLURM profile as it is"; exit 1; }

for tool in snakemake bedtools; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is not installed: the shell blocks of docs/workflow.md are not run" \
      "(apt-get install snakemake bedtools)"
    [ -n "${REGIONTOOLS_REQUIRE_ALL:-}" ] && exit 1
    exit 77
  fi
done
ran=0
for block in "$scratch"/block-*.sh; do
  grep -q -e '--profile' "$block" && continue  # needs a SLURM cluster: scripts/slurm-test.sh
  copy=$scratch/copy-$(basename "$block" .sh)
  mkdir -p "$copy/data" "$copy/reference"
  find "$workflow/data" -maxdepth 1 -type f -name '*.bed' ! -name '*_*' -exec cp {} "$copy/data/" \;
  cp "$workflow/reference/germline.fa" "$workflow/reference/make_germline.py" "$copy/reference/"
  cp "$workflow/Snakefile" "$copy/"
  (cd "$copy" && PATH=$bin:$PATH bash -e "$block" >"$scratch/stdout" 2>"$scratch/stderr") ||
    { echo "this block of docs/workflow.md fails:"; cat "$block"; cat "$scratch/stderr"; exit 1; }
  number=$(basename "$block" .sh | sed 's/^block-0*//')
  shown=$(printf '%s/block-%02d.text' "$scratch" $((number + 1)))
  if [ -f "$shown" ]; then
    diff "$shown" "$scratch/stdout" ||
      { echo "this block of docs/workflow.md writes other than it shows:"; cat "$block"; exit 1; }
  fi
  ran=$((ran + 1))
done
[ "$ran" -ge 6 ] || { echo "expected at least 6 shell blocks run, ran $ran"; exit 1; }
