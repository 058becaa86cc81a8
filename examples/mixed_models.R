#!/usr/bin/env Rscript
# Mixed models of a study's trials, from the table `expdata trials` writes:
#
#   expdata trials study.cfg -o trials.tsv
#   Rscript examples/mixed_models.R trials.tsv [--trials all|first] [--errors yes|no] [--out fixed.tsv]
#
# Of the trials the --trials option keeps (all, the default, as `expdata effects` counts
# them; first: the first attempt at each pair), of pairs the task shows, answered with
# NFER or XFER. Codes (numbers, so that every random slope can be dropped on its own):
#   task1  = +1/2 smaller, -1/2 larger
#   hand   = +1/2 when the correct answer is XFER (right), -1/2 when NFER (left); on a
#            correct answer, the hand that answered
#   target = the target digit minus its mean in the task
#
# Response times, on the correct answers inside the valid window (scored_correct), by
# lme4's lmer (REML); each fixed term tested by t with Satterthwaite's df (lmerTest):
#
#   distance:  rt_ms ~ distance * task1
#              `distance` is the mean of the two tasks' distance slopes (ms per unit)
#   SNARC:     rt_ms ~ task1 * hand + distance + hand:target
#              `hand:target` is the slope of RT(XFER) - RT(NFER) per unit of the target
#              digit with an intercept per task (expdata's both-task snarc_trial),
#              `hand` is RT(XFER) - RT(NFER) averaged over the tasks, and `task1:hand`
#              is twice the congruity effect (within a task hand and layout coincide)
#
# Errors (every such trial: 1 when it is not scored correct), the same two fixed parts by
# glmer, binomial with the logit link, each term tested by Wald's z (log odds).
#
# Random effects by subject: the maximal structure the design supports, that is every
# fixed term that varies within subjects gets a random slope, with all correlations
# (task1 and its interactions only when some subject did both tasks; in a study of one
# task per subject the task is between subjects). When a fit does not converge or is
# singular (a variance or correlation at its boundary), it is simplified by one rule,
# step by step, until it converges and is not singular:
#   1. the same slopes without their correlations;
#   2. then, again and again, the slope that carries the least variance left out (its
#      variance times its regressor's: a slope estimated at zero goes first).
# The structure each model ends with is printed and written in the `random` column.
#
# Prints the models' fixed effects; with --out, writes them as a TSV: model, term,
# estimate, se, df, statistic, p, test, random (df is NA for the z tests).
suppressPackageStartupMessages({
  library(lme4)
  library(lmerTest)
})

# The fixed terms of a model and the random slopes the design allows. `within` is whether
# the task varies within subjects.
formulas <- function(model, within) {
  task <- if (within) c("task1") else character(0)
  if (model == "distance") {
    fixed <- if (within) "distance * task1" else "distance"
    slopes <- c("distance", task, if (within) "distance:task1")
  } else {
    fixed <- paste(c(if (within) "task1 * hand" else "hand", "distance", "hand:target"), collapse = " + ")
    slopes <- c(task, "hand", if (within) "task1:hand", "distance", "hand:target")
  }
  list(fixed = fixed, slopes = slopes)
}

random_part <- function(slopes, correlated) {
  inside <- paste(c("1", slopes), collapse = " + ")
  paste0("(", inside, if (correlated || length(slopes) == 0) " | " else " || ", "subject)")
}

# Fits `response ~ fixed + random`, simplifying the random part by the rule above.
fit_model <- function(response, model, within, data, binomial) {
  f <- formulas(model, within)
  slopes <- f$slopes
  correlated <- TRUE
  repeat {
    random <- random_part(slopes, correlated)
    form <- as.formula(paste(response, "~", f$fixed, "+", random))
    warned <- FALSE
    fit <- withCallingHandlers(
      if (binomial) {
        glmer(form, data = data, family = stats::binomial,
              control = glmerControl(optimizer = "bobyqa", optCtrl = list(maxfun = 2e5),
                                     check.conv.singular = "ignore"))
      } else {
        lmer(form, data = data, REML = TRUE,
             control = lmerControl(optimizer = "bobyqa", optCtrl = list(maxfun = 2e5),
                                   check.conv.singular = "ignore"))
      },
      warning = function(w) {
        warned <<- TRUE
        invokeRestart("muffleWarning")
      })
    failed <- warned || length(fit@optinfo$conv$lme4$messages) > 0 || isSingular(fit)
    if (!failed || length(slopes) == 0) break
    if (correlated) {
      correlated <- FALSE
    } else {
      # The slopes' variances are in different units (per ms, per digit): each is
      # weighed by its regressor's variance, the share of the RT (or log-odds) variance
      # it carries.
      vc <- as.data.frame(VarCorr(fit))
      v <- vc$vcov[match(slopes, vc$var1)]
      v[is.na(v)] <- 0
      xv <- sapply(slopes, function(s) var(Reduce(`*`, lapply(strsplit(s, ":")[[1]], function(p) data[[p]]))))
      slopes <- slopes[-which.min(v * xv)]
    }
  }
  list(fit = fit, random = random)
}

fixed_rows <- function(name, fitted, binomial) {
  co <- summary(fitted$fit)$coefficients
  if (binomial) {
    data.frame(model = name, term = rownames(co), estimate = co[, "Estimate"], se = co[, "Std. Error"],
               df = NA, statistic = co[, "z value"], p = co[, "Pr(>|z|)"], test = "Wald z",
               random = fitted$random)
  } else {
    data.frame(model = name, term = rownames(co), estimate = co[, "Estimate"], se = co[, "Std. Error"],
               df = co[, "df"], statistic = co[, "t value"], p = co[, "Pr(>|t|)"],
               test = "t, Satterthwaite df", random = fitted$random)
  }
}

# Every model of one trials table, as rows of fixed effects.
fit_all <- function(d, errors = TRUE) {
  d <- d[d$task %in% c("smaller", "larger") & d$response %in% c("left", "right") &
         d$left != d$right & d$left >= 1 & d$left <= 9 & d$right >= 1 & d$right <= 9, ]
  d$task1 <- ifelse(d$task == "smaller", 0.5, -0.5)
  d$hand <- ifelse(d$target_side == "right", 0.5, -0.5)
  target <- ifelse(d$task == "smaller", pmin(d$left, d$right), pmax(d$left, d$right))
  d$target <- target - ave(target, d$task)
  d$subject <- factor(d$subject)
  d$error <- 1 - d$scored_correct
  correct <- d[d$scored_correct == 1, ]
  if (nrow(correct) == 0) stop("no correct trials of a known task")
  # The task varies within subjects when some subject has both.
  within <- any(tapply(correct$task1, correct$subject, function(x) length(unique(x))) > 1)
  rows <- NULL
  for (model in c("distance", "snarc")) {
    rows <- rbind(rows, fixed_rows(model, fit_model("rt_ms", model, within, correct, FALSE), FALSE))
  }
  if (errors && sum(d$error) > 0) {
    for (model in c("distance", "snarc")) {
      rows <- rbind(rows, fixed_rows(paste0(model, "_errors"), fit_model("error", model, within, d, TRUE), TRUE))
    }
  }
  rownames(rows) <- NULL
  list(rows = rows, trials = nrow(correct), lines = nrow(d), subjects = nlevels(d$subject))
}

read_trials <- function(path, trials = "all") {
  d <- read.delim(path, quote = "\"", na.strings = "", stringsAsFactors = FALSE,
                  colClasses = c(subject = "character", file = "character"))
  if (trials == "first") d <- d[d$attempt == 1, ]
  d
}

if (sys.nframe() == 0) {
  args <- commandArgs(trailingOnly = TRUE)
  usage <- function() {
    cat("usage: Rscript mixed_models.R TRIALS.tsv [--trials all|first] [--errors yes|no] [--out FILE]\n",
        file = stderr())
    quit(status = 2)
  }
  if (length(args) < 1) usage()
  input <- args[1]
  trials <- "all"
  errors <- "yes"
  out <- NULL
  i <- 2
  while (i <= length(args)) {
    if (args[i] == "--trials" && i < length(args)) {
      trials <- args[i + 1]
    } else if (args[i] == "--errors" && i < length(args)) {
      errors <- args[i + 1]
    } else if (args[i] == "--out" && i < length(args)) {
      out <- args[i + 1]
    } else {
      usage()
    }
    i <- i + 2
  }
  if (!(trials %in% c("all", "first")) || !(errors %in% c("yes", "no"))) usage()

  r <- fit_all(read_trials(input, trials), errors == "yes")
  cat(sprintf("%d correct trials, %d trial lines, of %d subjects (trials: %s)\n", r$trials, r$lines,
              r$subjects, trials))
  for (name in unique(r$rows$model)) {
    m <- r$rows[r$rows$model == name, ]
    cat("\nmodel", name, "  random:", m$random[1], "  test:", m$test[1], "\n")
    print(m[, c("term", "estimate", "se", "df", "statistic", "p")], row.names = FALSE)
  }
  if (!is.null(out)) write.table(r$rows, out, sep = "\t", quote = FALSE, row.names = FALSE)
}
