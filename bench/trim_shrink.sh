#!/usr/bin/env bash
# How much a trim shrinks the distance effect: 300 simulated studies (20 subjects who did
# both tasks, the simulator's defaults), the both-task distance_slope without a trim and
# with --trim sd and --trim mad; prints each study's three, then the trimmed slopes' mean
# share of the untrimmed one with its SD over the studies.
# Usage: bench/trim_shrink.sh EXPDATA BRADOK_SIM [FIRST_SEED [N]]   (default 1, 300)
set -euo pipefail
expdata=$(realpath "$1")
sim=$(realpath "$2")
first=${3:-1}
n=${4:-300}
work=$(mktemp -d "${TMPDIR:-/tmp}/kit_trim.XXXXXX")
trap 'rm -rf "$work"' EXIT
echo "seed none sd mad" >"$work/slopes.txt"
for s in $(seq "$first" $((first + n - 1))); do
  "$sim" --subjects 20 --design within --jobs 2 --seed "$s" --out "$work/s" >/dev/null
  row="$s"
  for t in none sd mad; do
    (cd "$work/s" && "$expdata" effects telvar.cfg --trim $t --summary "$work/sum.tsv" >/dev/null)
    row="$row $(awk -F'\t' '$1 == "distance_slope" && $2 == "both" { print $6 }' "$work/sum.tsv")"
  done
  echo "$row" >>"$work/slopes.txt"
  rm -rf "$work/s"
done
cat "$work/slopes.txt"
awk 'NR > 1 { n++; a += $3 / $2; b += $4 / $2; aa += ($3 / $2)^2; bb += ($4 / $2)^2 }
  END {
    ma = a / n; mb = b / n
    printf "%d studies: --trim sd keeps %.1f%% of the slope (SD %.1f points), --trim mad %.1f%% (SD %.1f)\n",
      n, 100 * ma, 100 * sqrt((aa - n * ma^2) / (n - 1)), 100 * mb, 100 * sqrt((bb - n * mb^2) / (n - 1))
  }' "$work/slopes.txt"
