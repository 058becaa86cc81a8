// One listed results file as a BIDS dataset holds it: what `expdata bids` reads of it
// once, before anything is written, and the subject label and run number it gets.
#pragma once
#include <optional>
#include <string>

#include "kit/task_facts.hpp"

namespace expdata::bids {

inline constexpr char kNA[] = "n/a";

struct Entry {
  std::string file;  // host path, as found
  std::string name;
  std::optional<facts::Task> task;
  std::optional<int> recorded_run;
  std::string date, age, sex;
  std::string label;
  int run = 0;  // as written
  bool duplicate = false;  // the same file listed again: written once
};

// The task's word in the dataset's names: "smaller", "larger" or "unknown".
std::string task_label(const std::optional<facts::Task>& t);

}  // namespace expdata::bids
