#!/usr/bin/env bash
# Checks the Homebrew formula and the bioconda recipe in packaging/ as far as Linux can without
# Homebrew or conda-build:
#   - each names the version project() gives;
#   - the formula's install block, run by hand (scripts/homebrew-shim.rb, with Homebrew's
#     std_cmake_args), builds and installs from a copy of the sources, and its test block
#     passes on what it installed;
#   - the recipe's build.sh, run as conda-build runs it (PREFIX, CPU_COUNT, an empty
#     CMAKE_ARGS), builds and installs, and its test commands pass with that prefix on PATH;
#   - the libraries every program of programs.txt loads (ldd) are those the recipes declare at
#     run time: ISA-L (isa-l), besides the C library and the C++ runtime, which the system
#     (Homebrew) or the compiler's own run-time packages (conda) bring.
# Run by scripts/packager-check.sh.
#   bash scripts/recipe-check.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

scripts/ensure-packages.sh cmake g++ make libisal-dev ruby python3-yaml

mapfile -t programs < <(awk '/^[^#]/ {print $1}' programs.txt)
version=$(sed -n 's/^project(regiontools VERSION \([0-9][0-9.]*\)[ )].*/\1/p' CMakeLists.txt)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# A fresh copy of the sources, as a recipe gets them from the release tarball: the tracked
# files of a git checkout, or all but the build folders of an unpacked release.
copy_sources() {
  mkdir "$1"
  if git rev-parse --git-dir >/dev/null 2>&1; then
    git ls-files -z | tar --null -T - -cf - | tar -xf - -C "$1"
  else
    tar --exclude='./build*' -cf - . | tar -xf - -C "$1"
  fi
}

# The packages each library that PROGRAM loads comes from, one a line, sorted: the C library,
# the C++ runtime and the loader come with the system and are left out.
loaded_packages() {
  ldd "$1" | awk '{print $1}' | while read -r library; do
    case $library in
      linux-vdso.so.* | /lib*/ld-linux* | libc.so.* | libm.so.* | libstdc++.so.* | libgcc_s.so.* | \
        libpthread.so.* | libdl.so.* | librt.so.*) ;;
      libisal.so.*) echo isa-l ;;
      *) echo "unknown:$library" ;;
    esac
  done | sort -u
}

check_dependencies() {  # check_dependencies NAME PREFIX DECLARED
  for program in "${programs[@]}"; do
    loaded=$(loaded_packages "$2/bin/$program")
    [ "$loaded" = "$3" ] ||
      { printf '%s: %s loads libraries of\n%s\nbut the recipe declares\n%s\n' "$1" "$program" "$loaded" "$3"; exit 1; }
  done
  echo "$1: every program loads what it declares: $(echo $3)"
}

# Homebrew.
copy_sources "$scratch/brew-source"
mkdir "$scratch/brew-test"
ruby scripts/homebrew-shim.rb packaging/homebrew/regiontools.rb "$scratch/brew-source" \
  "$scratch/brew-prefix" "$scratch/brew-test" >"$scratch/brew-out" 2>"$scratch/brew-log" ||
  { cat "$scratch/brew-log"; echo "Homebrew formula: install or test failed"; exit 1; }
[ "$(sed -n 's/^version //p' "$scratch/brew-out")" = "$version" ] ||
  { echo "Homebrew formula: $(grep '^version' "$scratch/brew-out"), not $version"; exit 1; }
echo "Homebrew formula: built, installed and tested, version $version"
check_dependencies "Homebrew formula" "$scratch/brew-prefix" "$(sed -n 's/^depends //p' "$scratch/brew-out" | sort)"

# bioconda: meta.yaml's Jinja is only {% set version %} and the functions conda-build gives,
# rendered here by hand as far as the check needs.
meta=packaging/bioconda/meta.yaml
recipe_version=$(sed -n 's/^{% set version = "\(.*\)" %}$/\1/p' "$meta")
[ "$recipe_version" = "$version" ] || { echo "bioconda recipe: version $recipe_version, not $version"; exit 1; }
sed -e '/^{%.*%}$/d' -e "s/{{ version }}/$version/g" -e 's/{{ \(.*\) }}/"\1"/' "$meta" >"$scratch/meta.yaml"
python3 - "$scratch/meta.yaml" "$scratch" <<'PYTHON'
import sys, yaml
meta = yaml.safe_load(open(sys.argv[1]))
with open(sys.argv[2] + "/conda-test.sh", "w") as script:
    script.write("set -euo pipefail\n" + "\n".join(meta["test"]["commands"]) + "\n")
with open(sys.argv[2] + "/conda-run", "w") as run:
    run.write("".join(name.split()[0] + "\n" for name in meta["requirements"].get("run") or []))
PYTHON
copy_sources "$scratch/conda-source"
(cd "$scratch/conda-source" && PREFIX="$scratch/conda-prefix" CPU_COUNT=2 CMAKE_ARGS="" \
  SRC_DIR="$scratch/conda-source" bash "$root/packaging/bioconda/build.sh" >"$scratch/conda-log" 2>&1) ||
  { cat "$scratch/conda-log"; echo "bioconda recipe: build.sh failed"; exit 1; }
mkdir "$scratch/conda-test"
(cd "$scratch/conda-test" && PATH="$scratch/conda-prefix/bin:$PATH" bash "$scratch/conda-test.sh") ||
  { echo "bioconda recipe: a test command failed"; exit 1; }
echo "bioconda recipe: built, installed and tested, version $version"
check_dependencies "bioconda recipe" "$scratch/conda-prefix" "$(sort "$scratch/conda-run")"
echo "recipe check: passed"
