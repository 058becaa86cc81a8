// Placing a BIDS dataset: its files written each whole, a new dataset made beside
// OUTDIR and put in its place at the end, and an old one's files that a refresh no
// longer writes removed. Which OUTDIR may be refreshed is said in bids.hpp.
#pragma once
#include <filesystem>
#include <ostream>
#include <set>
#include <string>

namespace expdata::bids {

// One file of the dataset, written whole and checked. False, with a message, on a
// failure.
bool put(const std::filesystem::path& path, const std::string& bytes, std::ostream& err);

// A dataset of expdata's without a record: its description names the kit as its maker.
bool written_by_us(const std::filesystem::path& dir);

// A fresh directory beside outdir, where the dataset is made; empty path on failure,
// with a message.
std::filesystem::path make_work_folder(const std::filesystem::path& outdir, std::ostream& err);

// Puts the finished new dataset `made` at `outdir`, where nothing is. False, with a
// message, when it cannot.
bool put_new_in_place(const std::filesystem::path& made, const std::filesystem::path& outdir, std::ostream& err);

// Removes the files of `recorded` that `plan` no longer holds, with the sub-* folders
// they leave empty. False, with a message, when one cannot be removed.
bool remove_unplanned(const std::filesystem::path& dataset, const std::set<std::string>& plan,
                      const std::set<std::string>& recorded, std::ostream& err);

}  // namespace expdata::bids
