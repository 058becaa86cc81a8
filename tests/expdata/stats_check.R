# The across-unit statistics of `expdata effects --summary`, computed again in R from the
# units' estimates of `--tsv`: t.test (mean, SE, t, df, p, 95% CI), d_z and its 95%
# interval (the noncentrality parameters, by uniroot on pt), the JZS Bayes factor
# (BayesFactor's ttestBF, rscale "medium" = sqrt(2)/2) and Holm's adjustment (p.adjust)
# over each scope's effects with a p. Prints one line per difference and quits 1 if any.
# Usage: Rscript stats_check.R UNITS.tsv SUMMARY.tsv [PRIMARY_EFFECT PRIMARY_SCOPE]
suppressPackageStartupMessages(library(BayesFactor))
args <- commandArgs(trailingOnly = TRUE)
units <- read.delim(args[1], na.strings = "NA", stringsAsFactors = FALSE)
summ <- read.delim(args[2], na.strings = "NA", stringsAsFactors = FALSE)
primary <- if (length(args) >= 4) paste(args[3], args[4]) else ""

bad <- 0
checked <- 0
close_to <- function(what, kit, r, rel) {
  ok <- (is.na(kit) && is.na(r)) || (!is.na(kit) && !is.na(r) && abs(kit - r) <= rel * max(abs(r), 1e-300))
  checked <<- checked + 1
  if (!ok) {
    cat(sprintf("%s: expdata %.10g, R %.10g\n", what, kit, r))
    bad <<- bad + 1
  }
}

dz_ci <- function(t, df, n) {
  f <- function(ncp, level) pt(t, df, ncp) - level
  lo <- uniroot(f, c(t - 20, t + 20), level = 0.975, tol = 1e-12)$root
  hi <- uniroot(f, c(t - 20, t + 20), level = 0.025, tol = 1e-12)$root
  c(lo, hi) / sqrt(n)
}

want_holm <- list()
for (i in seq_len(nrow(summ))) {
  row <- summ[i, ]
  x <- units$estimate[units$task == row$task & units$effect == row$effect & !is.na(units$estimate)]
  key <- paste(row$effect, row$task)
  if (!is.na(row$note) && row$note == "confounded with the hand") next
  if (length(x) < 2 || sd(x) == 0) next
  tt <- t.test(x)
  what <- function(col) paste(key, col)
  close_to(what("mean"), row$mean, mean(x), 1e-9)
  close_to(what("se"), row$se, sd(x) / sqrt(length(x)), 1e-9)
  close_to(what("t"), row$t, unname(tt$statistic), 1e-9)
  close_to(what("df"), row$df, unname(tt$parameter), 0)
  close_to(what("p"), row$p, tt$p.value, 1e-6)
  close_to(what("ci_low"), row$ci_low, tt$conf.int[1], 1e-9)
  close_to(what("ci_high"), row$ci_high, tt$conf.int[2], 1e-9)
  close_to(what("d_z"), row$d_z, mean(x) / sd(x), 1e-9)
  ci <- dz_ci(unname(tt$statistic), length(x) - 1, length(x))
  close_to(what("d_z_ci_low"), row$d_z_ci_low, ci[1], 1e-6)
  close_to(what("d_z_ci_high"), row$d_z_ci_high, ci[2], 1e-6)
  bf <- exp(ttestBF(x, mu = 0, rscale = "medium")@bayesFactor$bf)
  close_to(what("bf10"), row$bf10, bf, 1e-4)
  if (key != primary) want_holm[[row$task]] <- rbind(want_holm[[row$task]], data.frame(i = i, p = tt$p.value))
}
for (task in names(want_holm)) {
  f <- want_holm[[task]]
  adj <- p.adjust(f$p, method = "holm")
  for (k in seq_len(nrow(f))) close_to(paste(summ$effect[f$i[k]], task, "p_holm"), summ$p_holm[f$i[k]], adj[k], 1e-6)
}
if (primary != "") {
  row <- summ[paste(summ$effect, summ$task) == primary, ]
  close_to(paste(primary, "p_holm (primary: its p)"), row$p_holm, row$p, 0)
}
cat(sprintf("%d values checked against R, %d differ\n", checked, bad))
quit(status = if (bad > 0 || checked == 0) 1 else 0)
