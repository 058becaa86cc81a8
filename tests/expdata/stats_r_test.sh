#!/usr/bin/env bash
# expdata effects' per-subject error effects against lm, and its across-unit statistics
# against R (t.test, uniroot on pt, BayesFactor, p.adjust, cor.test) on a simulated within-subject study, and on one pooled with two groups that
# did one task each (the between-groups rows): every column of --summary recomputed from
# the units' estimates of --tsv, with and without a primary test.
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
# Two groups of one task each (seeds far apart: names of their own).
for group in "s 101" "l 202"; do
  set -- $group
  "$sim" -e$1 --subjects 9 --jobs 4 --seed $2 --out "$work/group-$1" \
    --distance-effect 12 --congruity 10 --hand-effect 4 --subject-sd-rt 60 --subject-sd-hand 8 >/dev/null
done
cd "$work"
(cd study && "$expdata" effects telvar.cfg --tsv ../units.tsv --summary ../summary.tsv >/dev/null)
Rscript "$src/tests/expdata/stats_check.R" units.tsv summary.tsv
(cd study && "$expdata" trials telvar.cfg -o ../trials.tsv)
# The figures' bars, each kind.
for bars in within ci se; do
  (cd study && PATH=/nonexistent "$expdata" effects telvar.cfg --figures "../fig-$bars" --error-bars $bars >/dev/null 2>&1)
  Rscript "$src/tests/expdata/figures_check.R" "fig-$bars" $bars
done
Rscript "$src/tests/expdata/error_effects_check.R" trials.tsv units.tsv
(cd study && "$expdata" effects telvar.cfg --primary hand:smaller --summary ../primary.tsv >/dev/null)
Rscript "$src/tests/expdata/stats_check.R" units.tsv primary.tsv hand smaller
"$expdata" effects study/*.exp group-s/*.exp group-l/*.exp --tsv mixed.tsv --summary mixed-summary.tsv \
  --primary congruity:between >/dev/null
grep -q "^congruity	between	ms	18	" mixed-summary.tsv || { echo "no between-groups congruity of 9 + 9 subjects"; exit 1; }
Rscript "$src/tests/expdata/stats_check.R" mixed.tsv mixed-summary.tsv congruity between
