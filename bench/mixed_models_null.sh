#!/usr/bin/env bash
# The false-positive rate of examples/mixed_models.R's tests: N simulated studies of 20
# subjects who did both tasks, with no true SNARC, congruity, hand or task effect but a
# spread between subjects in each (a true distance effect of 20 ms, whose rate is the
# power), each fitted by the script. Prints, per model and term, how often p < .05 with
# its 95% Clopper-Pearson interval; a null term's interval should hold 5%. The error
# models (glmer) take about 20 times as long as the RT models: ERRORS no leaves them out.
# Usage: bench/mixed_models_null.sh EXPDATA BRADOK_SIM [N [JOBS [ERRORS [FIRST]]]]
#   (default 200 studies, 6 jobs, errors yes, seeds from 1)
set -euo pipefail
expdata=$(realpath "$1")
sim=$(realpath "$2")
n=${3:-200}
jobs=${4:-6}
errors=${5:-yes}
first=${6:-1}
src=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/kit_null.XXXXXX")
trap 'rm -rf "$work"' EXIT

for i in $(seq 1 "$n"); do
  "$sim" --subjects 20 --design within --jobs 2 --seed $((first + i - 1)) --out "$work/s$i" \
    --distance-effect 20 --snarc 0 --congruity 0 --hand-effect 0 \
    --subject-sd-rt 80 --subject-sd-snarc 15 --subject-sd-congruity 20 --subject-sd-hand 10 >/dev/null
  (cd "$work/s$i" && "$expdata" trials telvar.cfg -o "$work/t$i.tsv")
  rm -rf "$work/s$i"
done

Rscript - "$src/examples/mixed_models.R" "$work" "$n" "$jobs" "$errors" "$first" <<'R'
args <- commandArgs(trailingOnly = TRUE)
source(args[1])
library(parallel)
n <- as.integer(args[3])
fits <- mclapply(seq_len(n), function(i) {
  r <- fit_all(read_trials(file.path(args[2], paste0("t", i, ".tsv"))), args[5] == "yes")$rows
  r$study <- i
  r
}, mc.cores = as.integer(args[4]))
bad <- vapply(fits, function(f) inherits(f, "try-error"), TRUE)
if (any(bad)) stop(sum(bad), " studies failed: ", fits[bad][[1]])
rows <- do.call(rbind, fits)
rows <- rows[rows$term != "(Intercept)", ]
first <- as.integer(args[6])
cat(sprintf("%d null studies of 20 subjects (seeds %d-%d)\n", n, first, first + n - 1))
cat(sprintf("%-16s %-14s %6s %6s  %s\n", "model", "term", "p<.05", "rate", "95% interval"))
for (key in unique(paste(rows$model, rows$term))) {
  m <- rows[paste(rows$model, rows$term) == key, ]
  k <- sum(m$p < 0.05)
  ci <- binom.test(k, nrow(m))$conf.int
  cat(sprintf("%-16s %-14s %6d %5.1f%%  %.1f-%.1f%%\n", m$model[1], m$term[1], k, 100 * k / nrow(m),
              100 * ci[1], 100 * ci[2]))
}
cat("\nthe random structures the fits ended with, in how many studies:\n")
s <- unique(rows[, c("model", "random", "study")])
counts <- aggregate(study ~ model + random, data = s, FUN = length)
counts <- counts[order(counts$model, -counts$study), ]
for (k in seq_len(nrow(counts))) cat(sprintf("%-16s %4d  %s\n", counts$model[k], counts$study[k], counts$random[k]))
R
