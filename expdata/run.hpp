// One results file as the analysis sees it: its header fields, decoded, and its trial
// lines as recorded. The reader (study.hpp) hands the analysis one Run at a time, so
// memory follows the number of files, not of trial lines.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "kit/task_facts.hpp"
#include "results/results.hpp"

namespace expdata {

struct Trial {
  int line = 0;     // 1-based number of the trial line in its file (the header is not counted)
  int left = 0;     // first digit's character minus '0' (1-9 in files bradok writes)
  int right = 0;    // second digit's character minus '0'
  int flag = 0;     // correct flag's character minus '0': 1 correct, anything else an error
  int rt_ms = 0;    // the time field as the shared reader computes it from its characters
  char hand = ' ';  // the hand letter as recorded: 'L' (NFER), 'R' (XFER), ' ' or another
};

// telvar's scoring: flag 1 and a time inside the valid window.
inline bool scored_correct(const Trial& t) { return t.flag == results::kFlagCorrect && facts::in_window(t.rt_ms); }

struct Run {
  std::string file;                  // the results file's host path, letter case as on disk
  std::string subject;               // the name as typed, decoded from Shift-JIS to UTF-8
  std::optional<facts::Task> task;   // from the header's task character; none when unknown
  std::string date;                  // ISO 8601 local time, empty when the header's date is unreadable
  std::string age;                   // as typed
  std::string sex;                   // the code as typed
  std::optional<int> run;            // the run number, from the file name
  std::vector<Trial> trials;         // in file order
};

}  // namespace expdata
