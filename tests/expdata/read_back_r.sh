#!/usr/bin/env bash
# expdata's tables read back in R: a subject named NA stays a name and a missing value
# is NA, with the reading analysis.md gives (read.delim / read.csv with
# na.strings = ""); R's defaults still read every missing number as NA.
# Usage: read_back_r.sh EXPDATA
set -euo pipefail
expdata=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/kit_read_back.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# Subjects named NA and Yamada, one who typed no name, one file of no known task.
header() { printf '%s,Tue Mar 08 14:05:09 1988,%s,%s,%s\r\n' "$1" "$2" "$3" "$4"; }
large=$'\x91\xe5'
{ header "$large" NA 21 1; printf '3710512R\r\n9210650L\r\n'; } >NA1.exp
{ header "$large" Yamada 22 0; printf '3710512R\r\n9210650L\r\n'; } >Yam1.exp
{ header "$large" '' '' ''; printf '3710512R\r\n'; } >3.exp
{ header XX Ono 20 2; printf '3710512R\r\n'; } >Ono1.exp
"$expdata" trials -o trials.tsv NA1.exp Yam1.exp 3.exp Ono1.exp
"$expdata" trials --csv -o trials.csv NA1.exp Yam1.exp 3.exp Ono1.exp
"$expdata" effects --tsv effects.tsv NA1.exp Yam1.exp >/dev/null

Rscript - <<'R'
stopifnot_same <- function(got, want, what) {
  if (!identical(got, want)) {
    cat(what, ": got ", deparse(got), ", want ", deparse(want), "\n", sep = "")
    quit(status = 1)
  }
}
subjects <- c("NA", "NA", "Yamada", "Yamada", NA, "Ono")
for (d in list(read.delim("trials.tsv", na.strings = ""), read.csv("trials.csv", na.strings = ""))) {
  stopifnot_same(d$subject, subjects, "subject")
  stopifnot_same(is.na(d$age), c(FALSE, FALSE, FALSE, FALSE, TRUE, FALSE), "age")
  stopifnot_same(d$task, c("larger", "larger", "larger", "larger", "larger", NA), "task")
  stopifnot_same(is.na(d$target_side), c(FALSE, FALSE, FALSE, FALSE, FALSE, TRUE), "target_side")
  stopifnot_same(d$rt_ms, c(512L, 650L, 512L, 650L, 512L, 512L), "rt_ms")
}
# R's defaults: a missing number is NA all the same.
d <- read.delim("trials.tsv")
stopifnot_same(d$age, c(21L, 21L, 22L, 22L, NA, 20L), "age with the defaults")
stopifnot_same(d$run, c(1L, 1L, 1L, 1L, 3L, 1L), "run with the defaults")
e <- read.delim("effects.tsv", na.strings = "")
stopifnot_same(sort(unique(e$subject)), c("NA", "Yamada"), "effects' subjects")
stopifnot_same(all(is.na(e$file)), TRUE, "effects' file of subject units")
stopifnot_same(is.na(e$estimate[e$effect == "congruity"]), c(TRUE, TRUE), "congruity within a task")
R
