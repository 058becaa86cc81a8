// `expdata bids`: a study as a BIDS behavioural dataset.
//
//   OUTDIR/dataset_description.json, README, participants.tsv, participants.json
//   OUTDIR/sub-<label>/sub-<label>_scans.tsv    each run's file and acq_time
//   OUTDIR/sub-<label>/beh/sub-<label>_task-<smaller|larger>_run-<n>_beh.tsv + .json
//
// A new dataset is made in a temporary directory beside OUTDIR and put in its place at
// the end. An OUTDIR that exists is refreshed when it is empty or a dataset that
// expdata wrote (its record, OUTDIR/.expdata-written, or its dataset_description.json
// says so), otherwise refused: the files listed above are written over, each whole,
// those of the record no longer written are removed, and nothing else is touched.
#pragma once
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "expdata/study.hpp"

namespace expdata {

// Subject labels for the names of a study (UTF-8, each name once): the ASCII letters
// and digits of the name; where two names would share a label (letter case aside),
// or a name has none, each of them gets a suffix made from its whole name, the same
// whatever else the study holds. Two names never share a label.
std::map<std::string, std::string> subject_labels(const std::vector<std::string>& names);

// Writes the dataset of the study's files. Returns 0, a reader status
// (kit::kExitManifestMalformed for a study folder's simulation.json), kStatusWrite
// when the dataset cannot be written, kit::kExitOutdirNotOurs when OUTDIR may not be
// refreshed, or kit::kExitOutputIsInput when a file it would write is one of the
// inputs; messages on `err`.
int write_bids(const Inputs& inputs, const std::string& outdir, std::ostream& err);

// Milliseconds as seconds with three decimals: 512 -> "0.512", -1588 -> "-1.588".
std::string seconds(int ms);

// A JSON string literal for text, made UTF-8 by host_text when it is not.
std::string json_string(const std::string& text);

}  // namespace expdata
