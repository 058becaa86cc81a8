#!/usr/bin/env bash
# The BIDS datasets expdata writes pass the official validator with no errors: the
# example study, and a simulated study of a few subjects (one of them in two runs of
# both tasks) run by bradok-sim, its folder holding a simulation manifest. The validator is installed by scripts/bids-validator.sh
# into the source tree's build/npm; when it cannot be installed this test fails.
# Usage: bids_validate.sh EXPDATA BRADOK_SIM SOURCE_DIR
set -euo pipefail
expdata=$1
sim=$2
src=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/kit_bids.XXXXXX")
trap 'rm -rf "$work"' EXIT

"$src/scripts/bids-validator.sh" --install-only

(cd "$src/examples" && "$expdata" bids "$work/example" study.cfg)
# Refreshed with the lab's raw files and an analysis kept in it: still a valid dataset.
mkdir -p "$work/example/sourcedata/raw" "$work/example/derivatives/rt"
cp "$src"/examples/data/*.exp "$work/example/sourcedata/raw/"
printf 'participant_id\tmean_rt\n' >"$work/example/derivatives/rt/means.tsv"
(cd "$src/examples" && "$expdata" bids "$work/example" study.cfg)
test -f "$work/example/derivatives/rt/means.tsv"

mkdir "$work/sim"
(
  cd "$work/sim"
  "$sim" --name Yamada --seed 1 --run 1 -el >/dev/null
  "$sim" --name Yamada --seed 2 --run 2 -es >/dev/null
  "$sim" --name Li --seed 3 --run 1 --age 30 --sex 0 -es >/dev/null
  "$sim" --name Okada --seed 4 --run 3 --sex 2 -el >/dev/null
  printf 'sim\r\n' >study.cfg
  ls *.exp >>study.cfg
  printf '{"generator": "bradok-sim", "kit_version": "0", "date": "2026-12-20T18:00:00Z", "seed": 1,
  "subjects": 3, "design": "single", "parameters": {"rt_mean": 600, "name": "x \\"y\\""}, "files": []}\n' >simulation.json
)
(cd "$work" && "$expdata" bids "$work/simulated" sim/study.cfg)
test -f "$work/simulated/sub-Yamada/beh/sub-Yamada_task-smaller_run-2_beh.tsv"
grep -q '"Name": "bradok-sim"' "$work/simulated/dataset_description.json"
test -f "$work/simulated/sourcedata/simulation.json"

"$src/scripts/bids-validator.sh" "$work/example" "$work/simulated"
