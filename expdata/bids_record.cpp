// The record of a dataset's written files: see bids_record.hpp.
#include "expdata/bids_record.hpp"

#include <fstream>

#include "expdata/bids_place.hpp"

namespace fs = std::filesystem;

namespace expdata::bids {
namespace {

constexpr char kRecordHead[] = "# Written by expdata bids: the files it made here; a refresh replaces or removes only these.\n";

}  // namespace

std::set<std::string> read_record(const fs::path& dataset) {
  std::set<std::string> files;
  std::ifstream in(dataset / kRecord, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    // Only names inside the dataset: a record edited by hand cannot reach beyond it.
    const fs::path p = fs::path(line).lexically_normal();
    if (line.empty() || line[0] == '#' || p.is_absolute() || p.empty() || *p.begin() == "..") continue;
    files.insert(p.string());
  }
  return files;
}

bool write_record(const fs::path& dataset, const std::set<std::string>& files, std::ostream& err) {
  std::string text = kRecordHead;
  for (const std::string& f : files) text += f + "\n";
  return put(dataset / kRecord, text, err);
}

}  // namespace expdata::bids
