#!/usr/bin/env bash
# expdata effects' across-unit statistics against R (t.test, uniroot on pt, BayesFactor,
# p.adjust) on a simulated within-subject study: every column of --summary recomputed
# from the units' estimates of --tsv, with and without a primary test.
# Usage: stats_r_test.sh EXPDATA BRADOK_SIM SOURCE_DIR
set -euo pipefail
expdata=$1
sim=$2
src=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/kit_stats_r.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Effects of every size, so that the p values, intervals and Bayes factors span their ranges.
"$sim" --subjects 14 --design within --jobs 4 --seed 3 --out "$work/study" \
  --distance-effect 12 --snarc -6 --congruity 10 --hand-effect 4 \
  --subject-sd-rt 60 --subject-sd-distance 5 --subject-sd-snarc 6 --subject-sd-hand 15 >/dev/null
cd "$work/study"
"$expdata" effects telvar.cfg --tsv "$work/units.tsv" --summary "$work/summary.tsv" >/dev/null
Rscript "$src/tests/expdata/stats_check.R" "$work/units.tsv" "$work/summary.tsv"
"$expdata" effects telvar.cfg --primary hand:smaller --summary "$work/primary.tsv" >/dev/null
Rscript "$src/tests/expdata/stats_check.R" "$work/units.tsv" "$work/primary.tsv" hand smaller
