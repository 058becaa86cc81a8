// The names in a BIDS dataset: each listed file's subject label and run number, and
// the dataset's files that follow from them. subject_labels (bids.hpp) is the rule.
#pragma once
#include <cstddef>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "expdata/bids_entry.hpp"

namespace expdata::bids {

// Each distinct file's subject label, from the names as typed.
void label_subjects(std::vector<Entry>* entries);

// Run numbers: as recorded where free; a missing or repeated one gets the lowest free
// number of that subject and task, and a line on err says so (as for a file listed
// again). REQUIRES: labels given.
void number_runs(std::vector<Entry>* entries, std::ostream& err);

// The names a run's files share: sub-L_task-T_run-N.
std::string run_stem(const Entry& e);

// The name a simulation manifest is kept under in sourcedata/.
std::string manifest_name(size_t i, size_t count);

// Every file the dataset's writers write, relative to the dataset (README aside: it is
// written only where the dataset has none).
std::set<std::string> planned_files(const std::vector<Entry>& entries, size_t manifests);

}  // namespace expdata::bids
