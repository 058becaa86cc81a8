# The bars of `expdata effects --figures`' RT by distance computed again in R from the
# units' means it writes beside them: the within-subject 95% interval (Cousineau's
# normalization, each unit's values less its own mean plus the grand mean, over the units
# with every distance; Morey's correction sqrt(J / (J - 1))), the plain 95% CI (t.test)
# or the SE. Quits 1 on a difference beyond 1e-3 ms (the tables' three decimals).
# Usage: Rscript figures_check.R FIGURE_DIR within|ci|se
args <- commandArgs(trailingOnly = TRUE)
units <- read.delim(file.path(args[1], "rt_by_distance.tsv"), blank.lines.skip = TRUE, stringsAsFactors = FALSE)
means <- read.delim(file.path(args[1], "rt_by_distance_mean.tsv"), blank.lines.skip = TRUE, stringsAsFactors = FALSE)
kind <- args[2]
bad <- 0
checked <- 0
for (task in unique(means$task)) {
  u <- units[units$task == task, ]
  m <- tapply(u$rt_ms, list(u$unit, u$distance), mean)
  complete <- m[stats::complete.cases(m), , drop = FALSE]
  J <- ncol(m)
  normalized <- complete - rowMeans(complete) + mean(complete)
  for (d in seq_len(J)) {
    x <- m[, d]
    x <- x[!is.na(x)]
    half <- switch(kind,
      within = qt(0.975, nrow(complete) - 1) * sd(normalized[, d]) / sqrt(nrow(complete)) * sqrt(J / (J - 1)),
      ci = qt(0.975, length(x) - 1) * sd(x) / sqrt(length(x)),
      se = sd(x) / sqrt(length(x)))
    row <- means[means$task == task & means$distance == as.integer(colnames(m)[d]), ]
    for (end in c("low", "high")) {
      want <- mean(x) + if (end == "low") -half else half
      got <- row[[paste0("bar_", end)]]
      checked <- checked + 1
      if (abs(got - want) > 1e-3) {
        cat(sprintf("%s distance %s bar_%s: expdata %.4f, R %.4f\n", task, colnames(m)[d], end, got, want))
        bad <- bad + 1
      }
    }
  }
}
cat(sprintf("%d bar ends (%s) checked against R, %d differ\n", checked, kind, bad))
quit(status = if (bad > 0 || checked == 0) 1 else 0)
