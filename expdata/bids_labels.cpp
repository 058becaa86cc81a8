// Subject labels and run numbers of a BIDS dataset: see bids_labels.hpp and bids.hpp.
#include "expdata/bids_labels.hpp"

#include <cstdint>
#include <cstdio>
#include <map>

#include "expdata/bids.hpp"

namespace expdata {
namespace {

// Settles the names that a dataset's files are built from. label_subjects gives each entry a
// subject label, number_runs then gives it a run number within its label and task, and run_stem
// and planned_files join the two into file names and paths. That order matters, since the later
// steps read what the earlier ones stored in the entries. Entries marked as duplicates are passed
// over, so they get no label, number or planned file.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool is_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
std::string folded(const std::string& s) {
  std::string f = s;
  for (char& c : f) c = lower(c);
  return f;
}

// FNV-1a: the same suffix for a name on every machine and in every study.
std::string name_hash(const std::string& name) {
  uint32_t h = 2166136261u;
  for (unsigned char c : name) h = (h ^ c) * 16777619u;
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08x", h);
  return hex;
}

}  // namespace

std::map<std::string, std::string> subject_labels(const std::vector<std::string>& names) {
  std::map<std::string, std::string> base;
  std::map<std::string, int> sharing;  // folded base -> how many names have it
  for (const std::string& n : names) {
    std::string b;
    for (char c : n) {
      if (is_alnum(c)) b += c;
    }
    base[n] = b;
    ++sharing[folded(b)];
  }
  std::map<std::string, std::string> labels;
  std::set<std::string> taken;  // folded labels
  for (const std::string& n : names) {
    const std::string& b = base[n];
    // "Ann" and "ann-" both fold to "ann", so both get "x" and eight hex digits; a lone "Bo" stays
    // "Bo".
    std::string label = b.empty() || sharing[folded(b)] > 1 ? b + "x" + name_hash(n) : b;
    // A suffixed label could still meet another name's label: then a count follows.
    std::string tried = label;
    // Compares folded labels, so two that differ only in letter case still count as a clash.
    for (int k = 2; taken.count(folded(tried)) != 0; ++k) tried = label + "n" + std::to_string(k);
    taken.insert(folded(tried));
    labels[n] = tried;
  }
  return labels;
}

namespace bids {

void label_subjects(std::vector<Entry>* entries) {
  std::vector<std::string> names;
  std::set<std::string> unique;
  for (const Entry& e : *entries) {
    // subject_labels counts how many names share a base, so a name passed twice would look shared
    // and gain a suffix.
    if (!e.duplicate && unique.insert(e.name).second) names.push_back(e.name);
  }
  const std::map<std::string, std::string> labels = subject_labels(names);
  for (Entry& e : *entries) {
    if (!e.duplicate) e.label = labels.at(e.name);
  }
}

void number_runs(std::vector<Entry>* entries, std::ostream& err) {
  std::map<std::string, std::set<int>> used;  // label/task -> runs
  // Recorded numbers are claimed in a first pass, so that a file without one cannot take them.
  // With none, 1 and 1 recorded for one subject and task, the second file keeps 1, then the first
  // gets 2 and the third 3.
  for (Entry& e : *entries) {
    if (e.duplicate) continue;
    std::set<int>& u = used[e.label + "/" + task_label(e.task)];
    if (e.recorded_run && u.insert(*e.recorded_run).second) e.run = *e.recorded_run;
  }
  for (Entry& e : *entries) {
    if (e.duplicate) continue;
    if (e.recorded_run && e.run == *e.recorded_run) continue;
    std::set<int>& u = used[e.label + "/" + task_label(e.task)];
    int r = 1;
    while (u.count(r) != 0) ++r;
    u.insert(r);
    e.run = r;
    err << "expdata: " << e.file << ": "
        << (e.recorded_run ? "run number " + std::to_string(*e.recorded_run) + " already used"
                           : std::string("no run number in the file name"))
        << " for sub-" << e.label << " task-" << task_label(e.task) << "; written as run-" << r << '\n';
  }
  for (const Entry& e : *entries) {
    if (e.duplicate) err << "expdata: " << e.file << ": listed again; written once\n";
  }
}

std::string run_stem(const Entry& e) {
  return "sub-" + e.label + "_task-" + task_label(e.task) + "_run-" + std::to_string(e.run);
}

std::string manifest_name(size_t i, size_t count) {
  return count == 1 ? std::string("simulation.json") : "simulation-" + std::to_string(i + 1) + ".json";
}

// Paths use forward slashes relative to the dataset, because remove_unplanned compares them as
// plain strings with the recorded ones.
std::set<std::string> planned_files(const std::vector<Entry>& entries, size_t manifests) {
  std::set<std::string> files = {"participants.tsv", "participants.json", "dataset_description.json"};
  for (const Entry& e : entries) {
    if (e.duplicate) continue;
    const std::string sub = "sub-" + e.label;
    files.insert(sub + "/" + sub + "_scans.tsv");
    files.insert(sub + "/beh/" + run_stem(e) + "_beh.tsv");
    files.insert(sub + "/beh/" + run_stem(e) + "_beh.json");
  }
  for (size_t i = 0; i < manifests; ++i) files.insert("sourcedata/" + manifest_name(i, manifests));
  return files;
}

}  // namespace bids
}  // namespace expdata
