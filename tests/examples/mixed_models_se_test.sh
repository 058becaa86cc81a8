#!/usr/bin/env bash
# examples/mixed_models.R's SNARC term on one fixed simulated study with a spread between
# subjects in SNARC, congruity and hand: hand:target is what expdata's both-task
# snarc_trial measures per subject, and with its random slope it is tested against the
# spread between subjects, so its estimate and standard error must match the across-subject
# summary of snarc_trial (the SE within 5%, the estimate within 1% of that SE), and its
# Satterthwaite df must be that summary's, n - 1, within 1 (not the trials' thousands).
# Usage: mixed_models_se_test.sh EXPDATA BRADOK_SIM SOURCE_DIR
set -euo pipefail
expdata=$1
sim=$2
src=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/kit_lme4se.XXXXXX")
trap 'rm -rf "$work"' EXIT

"$sim" --subjects 20 --design within --jobs 4 --seed 11 --out "$work/study" \
  --subject-sd-snarc 15 --subject-sd-congruity 20 --subject-sd-hand 10 --subject-sd-rt 80 >/dev/null
(cd "$work/study" && "$expdata" trials telvar.cfg -o "$work/trials.tsv" &&
  "$expdata" effects telvar.cfg --summary "$work/summary.tsv" >/dev/null)
Rscript "$src/examples/mixed_models.R" "$work/trials.tsv" --errors no --out "$work/fixed.tsv" >"$work/log.txt"

awk -F'\t' '
  FNR == 1 { for (i = 1; i <= NF; ++i) col[FILENAME, $i] = i; next }
  FILENAME ~ /summary/ && $1 == "snarc_trial" && $2 == "both" {
    kit_mean = $col[FILENAME, "mean"]; kit_se = $col[FILENAME, "se"]; kit_df = $col[FILENAME, "df"]
  }
  FILENAME ~ /fixed/ && $1 == "snarc" && $2 == "hand:target" {
    r_est = $col[FILENAME, "estimate"]; r_se = $col[FILENAME, "se"]; r_df = $col[FILENAME, "df"]
  }
  function abs(x) { return x < 0 ? -x : x }
  END {
    printf "expdata snarc_trial both: mean %.4f SE %.4f df %d\n", kit_mean, kit_se, kit_df
    printf "lmer hand:target:         est  %.4f SE %.4f df %.2f\n", r_est, r_se, r_df
    if (kit_se == "" || r_se == "") { print "a term is missing"; exit 1 }
    bad = 0
    if (abs(r_se / kit_se - 1) > 0.05) { print "the SEs differ by more than 5%"; bad = 1 }
    if (abs(r_est - kit_mean) > 0.01 * kit_se) { print "the estimates differ"; bad = 1 }
    if (abs(r_df - kit_df) > 1) { print "the df are not n - 1 of the subjects"; bad = 1 }
    exit bad
  }' "$work/summary.tsv" "$work/fixed.tsv"
