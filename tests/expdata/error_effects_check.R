# expdata's per-subject error effects (--tsv) computed again by lm from the trials table
# (`expdata trials`): on every line of a task pair, error = 1 - scored_correct, side = the
# target's side. Per task: error_distance_slope = lm(error ~ distance); error_hand = the
# error rate of right-target lines minus left-target lines; error_snarc = the side x
# target interaction of lm(error ~ side * target). Both tasks: the mean of the tasks'
# distance slopes and hands, error_snarc from lm(error ~ task * side + target + side:target) (each
# side's pooled within-task slope), error_congruity the mean of the tasks' layout
# differences. Quits 1 on any difference beyond 1e-8.
# Usage: Rscript error_effects_check.R TRIALS.tsv UNITS.tsv
args <- commandArgs(trailingOnly = TRUE)
d <- read.delim(args[1], na.strings = "NA", stringsAsFactors = FALSE, colClasses = c(subject = "character"))
units <- read.delim(args[2], na.strings = "NA", stringsAsFactors = FALSE, colClasses = c(subject = "character"))
d <- d[d$left != d$right & d$left >= 1 & d$left <= 9 & d$right >= 1 & d$right <= 9 &
       d$task %in% c("smaller", "larger"), ]
d$error <- 1 - d$scored_correct
d$side <- as.numeric(d$target_side == "right")
d$target <- ifelse(d$task == "smaller", pmin(d$left, d$right), pmax(d$left, d$right))
d$layout <- ifelse(pmin(d$left, d$right) == d$right, 1, 0)  # the smaller digit on the right

bad <- 0
checked <- 0
check <- function(subject, task, effect, r) {
  kit <- units$estimate[units$subject == subject & units$task == task & units$effect == effect]
  checked <<- checked + 1
  if (length(kit) != 1 || is.na(kit) != is.na(r) || (!is.na(r) && abs(kit - r) > 1e-8 * max(1, abs(r)))) {
    cat(sprintf("%s %s %s: expdata %s, R %.10g\n", subject, task, effect, paste(kit, collapse = ","), r))
    bad <<- bad + 1
  }
}
layout_diff <- function(x) mean(x$error[x$layout == 1]) - mean(x$error[x$layout == 0])
task_values <- list()
for (subject in unique(d$subject)) {
  for (task in c("smaller", "larger")) {
    x <- d[d$subject == subject & d$task == task, ]
    if (nrow(x) == 0) next
    v <- c(error_distance_slope = unname(coef(lm(error ~ distance, x))["distance"]),
           error_hand = mean(x$error[x$side == 1]) - mean(x$error[x$side == 0]),
           error_snarc = unname(coef(lm(error ~ side * target, x))["side:target"]),
           layout = layout_diff(x))
    for (e in c("error_distance_slope", "error_hand", "error_snarc")) check(subject, task, e, v[[e]])
    task_values[[paste(subject, task)]] <- v
  }
  s <- task_values[[paste(subject, "smaller")]]
  l <- task_values[[paste(subject, "larger")]]
  if (is.null(s) || is.null(l)) next
  x <- d[d$subject == subject, ]
  check(subject, "both", "error_distance_slope", (s[["error_distance_slope"]] + l[["error_distance_slope"]]) / 2)
  check(subject, "both", "error_hand", (s[["error_hand"]] + l[["error_hand"]]) / 2)
  check(subject, "both", "error_snarc", unname(coef(lm(error ~ task * side + target + side:target, x))["side:target"]))
  check(subject, "both", "error_congruity", (s[["layout"]] + l[["layout"]]) / 2)
}
cat(sprintf("%d per-subject error effects checked against lm, %d differ\n", checked, bad))
quit(status = if (bad > 0 || checked == 0) 1 else 0)
