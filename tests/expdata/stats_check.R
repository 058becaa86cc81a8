# The across-unit statistics of `expdata effects --summary`, computed again in R from the
# units' estimates of `--tsv`: t.test (mean, SE, t, df, p, 95% CI), d_z and its 95%
# interval (the noncentrality parameters, by uniroot on pt), the JZS Bayes factor
# (BayesFactor's ttestBF, rscale "medium" = sqrt(2)/2) and Holm's adjustment (p.adjust)
# over each scope's effects with a p. The paired task differences (larger - smaller) by
# t.test(paired = TRUE) and ttestBF(paired = TRUE) on the subjects with both tasks, the
# between-groups rows by t.test(var.equal = FALSE) on the subjects with one task, with
# Cohen's d on the pooled SD and congruity as half the hand effects' difference.
# Prints one line per difference and quits 1 if any.
# Usage: Rscript stats_check.R UNITS.tsv SUMMARY.tsv [PRIMARY_EFFECT PRIMARY_SCOPE]
suppressPackageStartupMessages(library(BayesFactor))
args <- commandArgs(trailingOnly = TRUE)
units <- read.delim(args[1], na.strings = "NA", stringsAsFactors = FALSE)
summ <- read.delim(args[2], na.strings = "NA", stringsAsFactors = FALSE)
primary <- if (length(args) >= 4) paste(args[3], args[4]) else ""

bad <- 0
checked <- 0
# Relative to R's value; the units' estimates reach R with 10 significant digits, so a
# difference of nearly equal estimates is known to about 1e-8 at best.
close_to <- function(what, kit, r, rel) {
  floor <- if (rel > 0) 1e-8 else 0
  ok <- (is.na(kit) && is.na(r)) || (!is.na(kit) && !is.na(r) && abs(kit - r) <= rel * abs(r) + floor)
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

# The values a row of the summary rests on: a scope's units' estimates, the paired
# task differences, or (for "between") the two groups.
estimates <- function(task, effect) {
  u <- units[units$effect == effect & !is.na(units$estimate), ]
  s <- u[u$task == "smaller", ]
  l <- u[u$task == "larger", ]
  if (task == "larger-smaller") {
    both <- intersect(units$subject[units$task == "both"], intersect(s$subject, l$subject))
    return(l$estimate[match(both, l$subject)] - s$estimate[match(both, s$subject)])
  }
  if (task == "between") {
    one_s <- setdiff(s$subject, units$subject[units$task == "larger"])
    one_l <- setdiff(l$subject, units$subject[units$task == "smaller"])
    return(list(larger = l$estimate[l$subject %in% one_l], smaller = s$estimate[s$subject %in% one_s]))
  }
  u$estimate[u$task == task]
}

# The RT effects and the error effects of a scope are Holm families of their own.
family <- function(row) paste(row$task, if (startsWith(row$effect, "error_")) "errors" else "rt")

want_holm <- list()
for (i in seq_len(nrow(summ))) {
  row <- summ[i, ]
  key <- paste(row$effect, row$task)
  what <- function(col) paste(key, col)
  if (row$effect == "speed_accuracy") {
    rt <- units[units$task == row$task & units$effect == "distance_slope", c("subject", "file", "estimate")]
    er <- units[units$task == row$task & units$effect == "error_distance_slope", c("subject", "file", "estimate")]
    m <- merge(rt, er, by = c("subject", "file"))
    m <- m[!is.na(m$estimate.x) & !is.na(m$estimate.y), ]
    if (nrow(m) < 4) next
    ct <- cor.test(m$estimate.x, m$estimate.y)
    close_to(what("n"), row$n_subjects, nrow(m), 0)
    close_to(what("r"), row$mean, unname(ct$estimate), 1e-9)
    close_to(what("t"), row$t, unname(ct$statistic), 1e-9)
    close_to(what("df"), row$df, unname(ct$parameter), 0)
    close_to(what("p"), row$p, ct$p.value, 1e-6)
    close_to(what("ci_low"), row$ci_low, ct$conf.int[1], 1e-9)
    close_to(what("ci_high"), row$ci_high, ct$conf.int[2], 1e-9)
    next
  }
  if (row$task == "between") {
    if (row$effect == "hand") next
    g <- estimates("between", if (row$effect == "congruity") "hand" else row$effect)
    if (row$effect == "congruity") g <- list(larger = -g$larger / 2, smaller = -g$smaller / 2)
    if (length(g$larger) < 2 || length(g$smaller) < 2) next
    tt <- t.test(g$larger, g$smaller, var.equal = FALSE)
    close_to(what("mean"), row$mean, mean(g$larger) - mean(g$smaller), 1e-9)
    close_to(what("se"), row$se, unname(tt$stderr), 1e-9)
    close_to(what("t"), row$t, unname(tt$statistic), 1e-9)
    close_to(what("df"), row$df, unname(tt$parameter), 1e-9)
    close_to(what("p"), row$p, tt$p.value, 1e-6)
    close_to(what("ci_low"), row$ci_low, tt$conf.int[1], 1e-9)
    close_to(what("ci_high"), row$ci_high, tt$conf.int[2], 1e-9)
    n1 <- length(g$larger)
    n2 <- length(g$smaller)
    pooled <- sqrt(((n1 - 1) * var(g$larger) + (n2 - 1) * var(g$smaller)) / (n1 + n2 - 2))
    close_to(what("d (Cohen's)"), row$d_z, (mean(g$larger) - mean(g$smaller)) / pooled, 1e-9)
    if (key != primary) want_holm[[family(row)]] <- rbind(want_holm[[family(row)]], data.frame(i = i, p = tt$p.value))
    next
  }
  x <- estimates(row$task, row$effect)
  if (!is.na(row$note) && row$note == "confounded with the hand") next
  if (length(x) < 2 || sd(x) == 0) next
  tt <- t.test(x)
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
  if (key != primary) want_holm[[family(row)]] <- rbind(want_holm[[family(row)]], data.frame(i = i, p = tt$p.value))
}
for (fam in names(want_holm)) {
  f <- want_holm[[fam]]
  adj <- p.adjust(f$p, method = "holm")
  for (k in seq_len(nrow(f))) close_to(paste(summ$effect[f$i[k]], fam, "p_holm"), summ$p_holm[f$i[k]], adj[k], 1e-6)
}
if (primary != "") {
  row <- summ[paste(summ$effect, summ$task) == primary, ]
  close_to(paste(primary, "p_holm (primary: its p)"), row$p_holm, row$p, 0)
}
cat(sprintf("%d values checked against R, %d differ\n", checked, bad))
quit(status = if (bad > 0 || checked == 0) 1 else 0)
