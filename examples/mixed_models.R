#!/usr/bin/env Rscript
# Mixed models of a study's trials, from the table `expdata trials` writes:
#
#   expdata trials study.cfg -o trials.tsv
#   Rscript examples/mixed_models.R trials.tsv [--trials all|first] [--out fixed.tsv]
#
# Uses the correct answers inside the valid window (scored_correct), of the trials the
# --trials option keeps (all, the default, as `expdata effects` counts them; first: the
# first attempt at each pair). Two models, each with by-subject random effects, fitted
# by lme4 with lmerTest's Satterthwaite degrees of freedom:
#
#   distance:  rt_ms ~ distance * task + (1 + distance | subject)
#              task coded smaller +1/2, larger -1/2 (the term task1), so `distance`
#              is the mean of the two tasks' distance slopes (ms per unit)
#   SNARC:     rt_ms ~ task * hand + distance + hand:target + (1 + hand | subject)
#              hand = +1/2 for XFER (right), -1/2 for NFER (left); target = the target
#              digit minus its mean in the task, so `hand:target` is the slope of
#              RT(XFER) - RT(NFER) per unit of the target digit with an intercept per
#              task, `hand` is RT(XFER) - RT(NFER) averaged over the tasks, and
#              `task1:hand` is twice the congruity effect (the hand difference
#              between the tasks: within a task hand and layout coincide)
#
# Prints both models' fixed effects; with --out, writes them as a TSV: model, term,
# estimate, se, df, t, p.
suppressPackageStartupMessages({
  library(lme4)
  library(lmerTest)
})

args <- commandArgs(trailingOnly = TRUE)
usage <- function() {
  cat("usage: Rscript mixed_models.R TRIALS.tsv [--trials all|first] [--out FILE]\n", file = stderr())
  quit(status = 2)
}
if (length(args) < 1) usage()
input <- args[1]
trials <- "all"
out <- NULL
i <- 2
while (i <= length(args)) {
  if (args[i] == "--trials" && i < length(args)) {
    trials <- args[i + 1]
  } else if (args[i] == "--out" && i < length(args)) {
    out <- args[i + 1]
  } else {
    usage()
  }
  i <- i + 2
}
if (!(trials %in% c("all", "first"))) usage()

d <- read.delim(input, quote = "\"", na.strings = "", stringsAsFactors = FALSE,
                colClasses = c(subject = "character", file = "character"))
d <- d[d$task %in% c("smaller", "larger") & d$scored_correct == 1 &
       d$response %in% c("left", "right"), ]
if (trials == "first") d <- d[d$attempt == 1, ]
if (nrow(d) == 0) stop("no correct trials of a known task in ", input)

d$task <- factor(d$task, levels = c("smaller", "larger"))
contrasts(d$task) <- contr.sum(2) / 2
d$hand <- ifelse(d$response == "right", 0.5, -0.5)
target <- ifelse(d$task == "smaller", pmin(d$left, d$right), pmax(d$left, d$right))
d$target <- target - ave(target, d$task)
d$subject <- factor(d$subject)

tasks <- length(unique(d$task))
f_distance <- if (tasks > 1) rt_ms ~ distance * task + (1 + distance | subject) else
  rt_ms ~ distance + (1 + distance | subject)
f_snarc <- if (tasks > 1) rt_ms ~ task * hand + distance + hand:target + (1 + hand | subject) else
  rt_ms ~ hand + distance + hand:target + (1 + hand | subject)

control <- lmerControl(optimizer = "bobyqa", check.conv.singular = "ignore")
fits <- list(distance = lmer(f_distance, data = d, REML = TRUE, control = control),
             snarc = lmer(f_snarc, data = d, REML = TRUE, control = control))

cat(sprintf("%d correct trials of %d subjects (trials: %s)\n", nrow(d), nlevels(d$subject), trials))
rows <- NULL
for (name in names(fits)) {
  co <- summary(fits[[name]])$coefficients
  cat("\nmodel", name, "\n")
  print(co)
  rows <- rbind(rows, data.frame(model = name, term = rownames(co), estimate = co[, "Estimate"],
                                 se = co[, "Std. Error"], df = co[, "df"], t = co[, "t value"],
                                 p = co[, "Pr(>|t|)"]))
}
if (!is.null(out)) write.table(rows, out, sep = "\t", quote = FALSE, row.names = FALSE)
