// The texts of a BIDS dataset, as `expdata bids` writes them: each run's beh table and
// its sidecar, the dataset's description, its README and participants.json.
#pragma once
#include <string>
#include <vector>

#include "expdata/bids_entry.hpp"
#include "expdata/manifest.hpp"
#include "expdata/run.hpp"

namespace expdata::bids {

// The beh table of a run, one row a trial line.
std::string beh_tsv(const Run& run);
// The sidecar of a run's beh table: the task, the original file and each column.
std::string beh_json(const Entry& e);
// The dataset's description: made by expdata, and by bradok-sim for each simulated
// study among its folders.
std::string dataset_description(const std::string& name, const std::vector<Manifest>& manifests);
// The README's text before the summaries of the simulations.
std::string readme();
std::string participants_json();
// The sex code as a word: "female", "male", "other" or n/a.
std::string sex_word(const std::string& code);

}  // namespace expdata::bids
