#!/usr/bin/env bash
# examples/mixed_models.R on a simulated within-subject study: every fixed effect the
# simulator sets is found within 4 of the fit's own standard errors, and those errors
# are small enough (4 SE under half the effect) that an effect left out would fail.
# Usage: mixed_models_test.sh EXPDATA BRADOK_SIM SOURCE_DIR
set -euo pipefail
expdata=$1
sim=$2
src=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/kit_lme4.XXXXXX")
trap 'rm -rf "$work"' EXIT

distance=20 snarc=-8 hand=12 congruity=15
"$sim" --subjects 60 --design within --jobs 4 --seed 5 --out "$work/study" \
  --rt-sd 40 --rt-tau 40 --distance-effect $distance --snarc $snarc --hand-effect $hand --congruity $congruity \
  --subject-sd-rt 50 --subject-sd-distance 3 --subject-sd-hand 4 >/dev/null
(cd "$work/study" && "$expdata" trials telvar.cfg -o "$work/trials.tsv")
Rscript "$src/examples/mixed_models.R" "$work/trials.tsv" --out "$work/fixed.tsv" >"$work/log.txt"

# model, term, the value the simulator set, the factor from the term to that value:
# the task term is coded smaller +1/2, larger -1/2, so task1:hand is twice congruity.
awk -F'\t' -v d=$distance -v s=$snarc -v h=$hand -v c=$congruity '
  BEGIN {
    want["distance distance"] = -d; scale["distance distance"] = 1
    want["snarc hand:target"] = s;  scale["snarc hand:target"] = 1
    want["snarc hand"] = -h;        scale["snarc hand"] = 1
    want["snarc task1:hand"] = c;   scale["snarc task1:hand"] = 0.5
  }
  NR > 1 && (($1 " " $2) in want) {
    k = $1 " " $2; est = $3 * scale[k]; se = $4 * scale[k]; w = want[k]
    seen[k] = 1
    dev = est - w; if (dev < 0) dev = -dev
    printf "%-22s %9.3f  (set %g, SE %.3f)\n", k, est, w, se
    if (dev > 4 * se) { print "  outside 4 SE of the value set"; bad = 1 }
    if (4 * se > (w < 0 ? -w : w) / 2) { print "  4 SE are not under half the effect"; bad = 1 }
  }
  END {
    for (k in want) if (!(k in seen)) { print "no term " k; bad = 1 }
    exit bad
  }' "$work/fixed.tsv"
