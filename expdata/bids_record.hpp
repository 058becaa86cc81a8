// The record of what `expdata bids` wrote in a dataset, so that a refresh knows its own
// files again: OUTDIR/.expdata-written, a comment line, then one path a line, relative
// to the dataset. Hidden (a leading dot), so BIDS tools pass over it.
#pragma once
#include <filesystem>
#include <ostream>
#include <set>
#include <string>

namespace expdata::bids {

inline constexpr char kRecord[] = ".expdata-written";

// The paths the dataset's record lists; those that would reach beyond the dataset
// (absolute, or climbing out with "..") are left out. Empty when there is no record.
std::set<std::string> read_record(const std::filesystem::path& dataset);

// Writes the record whole. False, with a message on err, when it cannot.
bool write_record(const std::filesystem::path& dataset, const std::set<std::string>& files, std::ostream& err);

}  // namespace expdata::bids
