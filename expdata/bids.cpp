// A study as a BIDS behavioural dataset: see bids.hpp.
#include "expdata/bids.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <streambuf>

#include "expdata/cli.hpp"
#include "expdata/header.hpp"
#include "expdata/manifest.hpp"
#include "expdata/outputs.hpp"
#include "expdata/passes.hpp"
#include "expdata/table.hpp"
#include "kit/exit_status.hpp"
#include "kit/output_file.hpp"
#include "kit/version.hpp"

namespace fs = std::filesystem;

namespace expdata {
namespace {

constexpr char kBidsVersion[] = "1.9.0";
constexpr char kNA[] = "n/a";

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

// A host file name, without its folder.
std::string file_name(const std::string& path) { return fs::path(path).filename().string(); }

// What the dataset needs of one listed file, read once before anything is written.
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

std::string task_label(const std::optional<facts::Task>& t) {
  if (!t) return "unknown";
  return *t == facts::Task::kSmaller ? "smaller" : "larger";
}

std::string sex_word(const std::string& code) {
  if (code == "0") return "female";
  if (code == "1") return "male";
  if (code == "2") return "other";
  return kNA;
}

bool all_digits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// A discarding stream: the first reading's reports are left to the second.
class NullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return c; }
};

// The beh table of a run, and its sidecar.
std::string beh_tsv(const Run& run) {
  std::string s;
  TableWriter w(&s);
  w.header({"trial_line", "pass", "attempt", "left_digit", "right_digit", "distance", "target_side", "response",
            "correct", "response_time", "in_window", "scored_correct"});
  const std::optional<std::vector<int>> passes = reconstruct_passes(run.trials);
  const std::vector<int> attempt = attempts(run.trials);
  for (size_t i = 0; i < run.trials.size(); ++i) {
    const Trial& t = run.trials[i];
    const std::optional<int> flag = recorded_flag(t);
    w.field(t.line);
    if (passes) {
      w.field((*passes)[i]);
    } else {
      w.field(kNA);
    }
    w.field(attempt[i]).field(t.left).field(t.right).field(facts::distance(t.left, t.right));
    w.field(target_side_name(run, t).value_or(kNA)).field(response_name(t.hand));
    if (flag) {
      w.field(*flag);
    } else {
      w.field(kNA);
    }
    w.field(seconds(t.rt_ms)).field(facts::in_window(t.rt_ms) ? 1 : 0).field(scored_correct(t) ? 1 : 0).end();
  }
  return s;
}

std::string beh_json(const Entry& e) {
  const std::string task = task_label(e.task);
  std::string task_text =
      e.task ? "Choose the " + task + " of two digits shown side by side: NFER (left of the space bar) "
                   "when it is on the left, XFER (right of the space bar) when it is on the right."
             : std::string("The results file's task character names no task.");
  return std::string("{\n") +
         "  \"TaskName\": " + json_string(task) + ",\n" +
         "  \"TaskDescription\": " + json_string(task_text) + ",\n" +
         "  \"OriginalFile\": " + json_string(file_name(e.file)) + ",\n" +
         "  \"OriginalRunNumber\": " + (e.recorded_run ? std::to_string(*e.recorded_run) : "null") + ",\n" +
         "  \"trial_line\": {\"LongName\": \"Trial line\", \"Description\": \"Number of the trial line in "
         "the results file, counted from the line after the header.\"},\n"
         "  \"pass\": {\"LongName\": \"Pass\", \"Description\": \"Pass of the run: the first 72 lines are "
         "pass 1, then one line per error of the pass before. n/a for the whole run when its lines do not "
         "follow that order.\"},\n"
         "  \"attempt\": {\"LongName\": \"Attempt\", \"Description\": \"The how-manieth presentation of "
         "this ordered pair in the run.\"},\n"
         "  \"left_digit\": {\"Description\": \"Digit shown on the left (1-9).\"},\n"
         "  \"right_digit\": {\"Description\": \"Digit shown on the right (1-9).\"},\n"
         "  \"distance\": {\"Description\": \"Absolute difference of the two digits.\"},\n"
         "  \"target_side\": {\"Description\": \"Side of the digit the task asks for.\", \"Levels\": "
         "{\"left\": \"on the left: NFER is correct\", \"right\": \"on the right: XFER is correct\"}},\n"
         "  \"response\": {\"Description\": \"Key pressed.\", \"Levels\": {\"left\": \"NFER, left of the "
         "space bar\", \"right\": \"XFER, right of the space bar\", \"other\": \"any other key\"}},\n"
         "  \"correct\": {\"Description\": \"Correct flag as recorded: 1 only for the key the task asks for "
         "within 100-3000 ms.\", \"Levels\": {\"1\": \"correct\", \"0\": \"error\"}},\n"
         "  \"response_time\": {\"Description\": \"Time from the onset of the digits to the key, as "
         "recorded.\", \"Units\": \"s\"},\n"
         "  \"in_window\": {\"Description\": \"Response time within 0.100-3.000 s.\", \"Levels\": "
         "{\"1\": \"inside\", \"0\": \"outside\"}},\n"
         "  \"scored_correct\": {\"Description\": \"Correct flag 1 and response time in the window: the "
         "trials the analysis scores as correct.\", \"Levels\": {\"1\": \"scored correct\", \"0\": "
         "\"error\"}}\n"
         "}\n";
}

// The dataset's description: made by expdata, and by bradok-sim for each simulated
// study among its folders.
std::string dataset_description(const std::string& name, const std::vector<Manifest>& manifests) {
  std::string s = std::string("{\n") + "  \"Name\": " + json_string(name) + ",\n" +
                  "  \"BIDSVersion\": \"" + kBidsVersion + "\",\n" +
                  "  \"DatasetType\": \"raw\",\n" +
                  "  \"GeneratedBy\": [\n    {\n      \"Name\": " + json_string(kit::kName) + ",\n" +
                  "      \"Version\": " + json_string(kit::kVersion) + ",\n" +
                  "      \"Description\": \"expdata bids: from the study's results files\"\n    }";
  for (const Manifest& m : manifests) {
    s += ",\n    {\n      \"Name\": " + json_string(m.generator) + ",\n" +
         "      \"Version\": " + json_string(m.kit_version) + ",\n" +
         "      \"Description\": " + json_string(manifest_summary(m)) + "\n    }";
  }
  return s + "\n  ]\n}\n";
}

const char kReadme[] =
    "One-digit number comparison\n"
    "===========================\n\n"
    "Each run shows ordered pairs of distinct digits 1-9 side by side. The task (task-smaller\n"
    "or task-larger) asks for the smaller or the larger digit: NFER (left of the space bar)\n"
    "when it is on the left, XFER (right of the space bar) when it is on the right. The first\n"
    "pass holds the 72 ordered pairs in random order; every pair answered wrongly or outside\n"
    "100-3000 ms comes back in the next pass, until a pass has no errors. Response times are\n"
    "in seconds (recorded in whole milliseconds).\n\n"
    "Converted from the kit's results files by expdata bids; each run's sidecar names its\n"
    "original file. Subject labels are made from the names the subjects typed.\n";

const char kParticipantsJson[] =
    "{\n"
    "  \"age\": {\"Description\": \"Age as typed at the start of the first run.\", \"Units\": \"year\"},\n"
    "  \"sex\": {\"Description\": \"Sex, from the code typed.\", \"Levels\": {\"female\": \"code 0\", "
    "\"male\": \"code 1\", \"other\": \"code 2\"}},\n"
    "  \"sex_code\": {\"Description\": \"The sex code as typed.\", \"Levels\": {\"0\": \"female\", "
    "\"1\": \"male\", \"2\": \"other\"}}\n"
    "}\n";

// One file of the dataset, written and checked.
bool put(const fs::path& path, const std::string& bytes, std::ostream& err) {
  kit::OutputFile out(path.string());
  out.write(bytes);
  if (out.commit()) return true;
  err << "expdata: " << out.error() << '\n';
  return false;
}

// A previous dataset of expdata's: its description names the kit as its maker.
bool written_by_us(const fs::path& dir) {
  std::ifstream in(dir / "dataset_description.json", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  return text.find("\"Name\": " + json_string(kit::kName)) != std::string::npos &&
         text.find("expdata bids") != std::string::npos;
}

// The record of what expdata wrote in a dataset, so that a refresh knows its own files
// again: one path a line, relative to the dataset, after a comment line. Hidden (a
// leading dot), so BIDS tools pass over it.
constexpr char kRecord[] = ".expdata-written";
constexpr char kRecordHead[] = "# Written by expdata bids: the files it made here; a refresh replaces or removes only these.\n";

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

// Puts the finished new dataset `made` at `outdir`, where nothing is. False, with a
// message, when it cannot.
bool put_new_in_place(const fs::path& made, const fs::path& outdir, std::ostream& err) {
  if (std::rename(made.c_str(), outdir.c_str()) == 0) return true;
  err << "expdata: " << outdir.string() << ": cannot create: " << std::strerror(errno) << '\n';
  return false;
}

}  // namespace

std::string seconds(int ms) {
  const char* sign = ms < 0 ? "-" : "";
  unsigned m = ms < 0 ? 0u - static_cast<unsigned>(ms) : static_cast<unsigned>(ms);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%u.%03u", sign, m / 1000, m % 1000);
  return buf;
}

std::string json_string(const std::string& text) {
  std::string s = "\"";
  for (unsigned char c : host_text(text)) {
    if (c == '"' || c == '\\') {
      s += '\\';
      s += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7f) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      s += esc;
    } else {
      s += static_cast<char>(c);
    }
  }
  return s + "\"";
}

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
    std::string label = b.empty() || sharing[folded(b)] > 1 ? b + "x" + name_hash(n) : b;
    // A suffixed label could still meet another name's label: then a count follows.
    std::string tried = label;
    for (int k = 2; taken.count(folded(tried)) != 0; ++k) tried = label + "n" + std::to_string(k);
    taken.insert(folded(tried));
    labels[n] = tried;
  }
  return labels;
}

namespace {

// What the first reading learns of the study: its files, and the manifests of the
// simulated studies among their folders.
struct Survey {
  std::vector<Entry> entries;
  std::vector<Manifest> manifests;
};

// First reading: who and what each file is, so that labels and run numbers are known
// before anything is written; a file listed again is marked. Its reports are left to
// the second reading. 0, or the reader's status (or the status of a malformed
// manifest) with its message on err.
int survey_files(const Inputs& inputs, Survey* survey, std::ostream& err) {
  NullBuffer null_buffer;
  std::ostream quiet(&null_buffer);
  Study study(quiet);
  std::string error;
  if (int status = study.open(inputs, &error); status != 0) {
    err << "expdata: " << error << '\n';
    return status;
  }
  std::set<std::string> seen;
  StudyManifests manifests;
  Run run;
  while (study.next(&run)) {
    Entry e;
    e.file = run.file;
    e.name = run.subject;
    e.task = run.task;
    e.recorded_run = run.run;
    e.date = run.date;
    e.age = run.age;
    e.sex = run.sex;
    std::error_code ec;
    fs::path canonical = fs::weakly_canonical(run.file, ec);
    e.duplicate = !seen.insert(ec ? run.file : canonical.string()).second;
    survey->entries.push_back(e);
    if (!manifests.look_beside(run.file, &error)) {
      err << "expdata: " << error << '\n';
      return kit::kExitResultsUnread;
    }
  }
  survey->manifests = manifests.found();
  if (study.status() != 0) {
    err << "expdata: " << study.error() << '\n';
    return study.status();
  }
  return 0;
}

// Each distinct file's subject label, from the names as typed.
void label_subjects(std::vector<Entry>* entries) {
  std::vector<std::string> names;
  std::set<std::string> unique;
  for (const Entry& e : *entries) {
    if (!e.duplicate && unique.insert(e.name).second) names.push_back(e.name);
  }
  const std::map<std::string, std::string> labels = subject_labels(names);
  for (Entry& e : *entries) {
    if (!e.duplicate) e.label = labels.at(e.name);
  }
}

// Run numbers: as recorded where free; a missing or repeated one gets the lowest free
// number of that subject and task, and a line on err says so (as for a file listed
// again).
void number_runs(std::vector<Entry>* entries, std::ostream& err) {
  std::map<std::string, std::set<int>> used;  // label/task -> runs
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

// A fresh directory beside outdir, where the dataset is made; empty path on failure.
fs::path make_work_folder(const fs::path& outdir, std::ostream& err) {
  fs::path parent = outdir.parent_path();
  if (parent.empty()) parent = ".";
  std::string made = (parent / (outdir.filename().string() + ".tmp.XXXXXX")).string();
  if (mkdtemp(made.data()) == nullptr) {
    err << "expdata: " << outdir.string() << ": cannot create a directory beside it: " << std::strerror(errno)
        << '\n';
    return {};
  }
  chmod(made.c_str(), 0777 & ~kit::process_umask());
  return made;
}

// The names a run's files share: sub-L_task-T_run-N.
std::string run_stem(const Entry& e) {
  return "sub-" + e.label + "_task-" + task_label(e.task) + "_run-" + std::to_string(e.run);
}

// The name a simulation manifest is kept under in sourcedata/.
std::string manifest_name(size_t i, size_t count) {
  return count == 1 ? std::string("simulation.json") : "simulation-" + std::to_string(i + 1) + ".json";
}

// Every file the dataset's writers below write, relative to the dataset (README aside:
// it is written only where the dataset has none).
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

// Second reading: each run's table and sidecar into `made`, one file at a time; each
// subject's rows of scans.tsv into *scans (label -> rows). 0, or a status.
int write_runs(const Inputs& inputs, const std::vector<Entry>& entries, const fs::path& made,
               std::map<std::string, std::string>* scans, std::ostream& err) {
  Study study(err);
  std::string error;
  if (int status = study.open(inputs, &error); status != 0) {
    err << "expdata: " << error << '\n';
    return status;
  }
  Run run;
  for (size_t i = 0; study.next(&run) && i < entries.size(); ++i) {
    const Entry& e = entries[i];
    if (e.duplicate) continue;
    const std::string stem = run_stem(e);
    const fs::path beh = made / ("sub-" + e.label) / "beh";
    std::error_code ec;
    fs::create_directories(beh, ec);
    if (ec) {
      err << "expdata: " << beh.string() << ": cannot create: " << ec.message() << '\n';
      return kStatusWrite;
    }
    if (!put(beh / (stem + "_beh.tsv"), beh_tsv(run), err) || !put(beh / (stem + "_beh.json"), beh_json(e), err)) {
      return kStatusWrite;
    }
    TableWriter(&(*scans)[e.label]).field("beh/" + stem + "_beh.tsv").field(e.date.empty() ? kNA : e.date).end();
  }
  if (study.status() != 0) {
    err << "expdata: " << study.error() << '\n';
    return study.status();
  }
  return 0;
}

// participants.tsv and each subject's scans.tsv. False, with a message, on a failure.
bool write_participants(const std::vector<Entry>& entries, const std::map<std::string, std::string>& scans,
                        const fs::path& made, std::ostream& err) {
  std::string participants;
  TableWriter(&participants).header({"participant_id", "age", "sex", "sex_code"});
  std::set<std::string> listed;
  for (const Entry& e : entries) {
    if (e.duplicate || !listed.insert(e.label).second) continue;
    TableWriter(&participants)
        .field("sub-" + e.label)
        .field(all_digits(e.age) ? e.age : kNA)
        .field(sex_word(e.sex))
        .field(all_digits(e.sex) ? e.sex : kNA)
        .end();
    std::string table;
    TableWriter(&table).header({"filename", "acq_time"});
    auto rows = scans.find(e.label);
    if (rows != scans.end()) table += rows->second;
    if (!put(made / ("sub-" + e.label) / ("sub-" + e.label + "_scans.tsv"), table, err)) return false;
  }
  return put(made / "participants.tsv", participants, err) && put(made / "participants.json", kParticipantsJson, err);
}

// dataset_description.json and README, naming the configuration files read and the
// simulations that made the data; each manifest is kept in sourcedata/. False, with a
// message, on a failure.
bool write_description(const Inputs& inputs, const std::vector<Manifest>& manifests, const fs::path& made,
                       std::ostream& err) {
  std::string configs;
  for (const std::string& c : configuration_names(inputs)) configs += (configs.empty() ? "" : ", ") + c;
  const std::string name = "One-digit number comparison" + (configs.empty() ? std::string() : " (" + configs + ")");
  std::string readme = kReadme;
  std::error_code ec;
  if (!manifests.empty() && !fs::create_directory(made / "sourcedata", ec) && ec) {
    err << "expdata: " << (made / "sourcedata").string() << ": cannot create: " << ec.message() << '\n';
    return false;
  }
  for (size_t i = 0; i < manifests.size(); ++i) {
    const std::string kept = manifest_name(i, manifests.size());
    if (!put(made / "sourcedata" / kept, manifests[i].text, err)) return false;
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "\n" + string.
    readme += '\n';
    readme.append(manifest_summary(manifests[i])).append(" Its manifest: sourcedata/").append(kept).append(".\n");
  }
  // A README the dataset has (the lab's own, or one edited) is left as it is.
  const bool readme_kept = fs::exists(fs::symlink_status(made / "README", ec));
  return put(made / "dataset_description.json", dataset_description(name, manifests), err) &&
         (readme_kept || put(made / "README", readme, err));
}

}  // namespace

namespace {

// The dataset's files into `dataset`, an empty folder or one expdata wrote: the files
// of `plan` are written (each whole), then those of `recorded` it no longer writes are
// removed, with the sub-* folders they leave empty. The record is written first with
// both sets, so that a file expdata writes is never left unrecorded, and last with the
// plan. 0 or a status.
int refresh(const Inputs& inputs, const Survey& survey, const fs::path& dataset, const std::set<std::string>& plan,
            const std::set<std::string>& recorded, std::ostream& err) {
  std::set<std::string> both = plan;
  both.insert(recorded.begin(), recorded.end());
  if (!write_record(dataset, both, err)) return kStatusWrite;
  std::map<std::string, std::string> scans;
  if (int status = write_runs(inputs, survey.entries, dataset, &scans, err); status != 0) return status;
  if (!write_participants(survey.entries, scans, dataset, err) ||
      !write_description(inputs, survey.manifests, dataset, err)) {
    return kStatusWrite;
  }
  for (const std::string& f : recorded) {
    if (plan.count(f) != 0) continue;
    std::error_code ec;
    const fs::path old = dataset / f;
    if (fs::is_directory(fs::symlink_status(old, ec))) continue;
    fs::remove(old, ec);
    if (ec) {
      err << "expdata: " << old.string() << ": cannot remove: " << ec.message() << '\n';
      return kStatusWrite;
    }
    // Its folders, up to the subject's, when nothing else is in them.
    for (fs::path dir = fs::path(f).parent_path(); !dir.empty() && dir.begin()->string().starts_with("sub-");
         dir = dir.parent_path()) {
      if (!fs::is_empty(dataset / dir, ec) || ec || !fs::remove(dataset / dir, ec)) break;
    }
  }
  return write_record(dataset, plan, err) ? 0 : kStatusWrite;
}

}  // namespace

int write_bids(const Inputs& inputs, const std::string& outdir_arg, std::ostream& err) {
  Survey survey;
  if (int status = survey_files(inputs, &survey, err); status != 0) return status;
  label_subjects(&survey.entries);
  number_runs(&survey.entries, err);

  // OUTDIR with its links followed as the kernel follows them: a link to a dataset,
  // made or not yet, is refreshed where it points, and the link stays.
  std::string resolved;
  if (!kit::resolve_path(outdir_arg, &resolved)) {
    err << "expdata: " << outdir_arg << ": cannot create: " << std::strerror(errno) << '\n';
    return kStatusWrite;
  }
  const fs::path outdir = resolved;
  const std::set<std::string> plan = planned_files(survey.entries, survey.manifests.size());
  std::error_code ec;
  const fs::file_status st = fs::status(outdir, ec);
  if (!fs::exists(st)) {
    // A new dataset is made beside OUTDIR and put in its place whole.
    const fs::path made = make_work_folder(outdir, err);
    if (made.empty()) return kStatusWrite;
    int status = refresh(inputs, survey, made, plan, {}, err);
    if (status == 0 && !put_new_in_place(made, outdir, err)) status = kStatusWrite;
    if (status != 0) fs::remove_all(made, ec);
    return status;
  }
  const bool recorded = fs::exists(outdir / kRecord, ec);
  if (!fs::is_directory(st) || (!recorded && !fs::is_empty(outdir, ec) && !written_by_us(outdir))) {
    err << "expdata: " << outdir_arg << ": exists and is not a dataset expdata wrote; not replaced\n";
    return kStatusWrite;
  }
  // An input inside the dataset is never written over.
  std::vector<std::string> outputs;
  for (const std::string& f : plan) outputs.push_back((fs::path(outdir_arg) / f).string());
  outputs.push_back((fs::path(outdir_arg) / kRecord).string());
  if (int status = refuse_outputs_that_are_inputs(inputs, outputs, err); status != 0) return status;
  std::set<std::string> old = read_record(outdir);
  // A recorded file that is now an input is no longer the dataset's to remove.
  InputFiles input_files;
  if (int status = input_files.open(inputs, err); status != 0) return status;
  std::erase_if(old, [&](const std::string& f) { return input_files.input_at((outdir / f).string()) != nullptr; });
  return refresh(inputs, survey, outdir, plan, old, err);
}

int bids_command(const CommandLine& cl, std::ostream& err) {
  if (cl.operands.empty()) return usage_error(err, "bids: no OUTDIR given");
  std::vector<std::string> inputs(cl.operands.begin() + 1, cl.operands.end());
  return write_bids(inputs_from(inputs), cl.operands[0], err);
}

}  // namespace expdata
