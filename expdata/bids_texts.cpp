// The texts of a BIDS dataset: see bids_texts.hpp.
#include "expdata/bids_texts.hpp"

#include <cstdio>
#include <filesystem>

#include "expdata/bids.hpp"
#include "expdata/header.hpp"
#include "expdata/passes.hpp"
#include "expdata/table.hpp"
#include "kit/version.hpp"

namespace expdata {

// Builds the text of the dataset's files in memory and returns it as strings; nothing here writes
// to disk. beh_tsv turns a run's trials into a table, and beh_json describes that table's columns,
// so the two must stay in step. The JSON texts are put together by hand from literals, with
// json_string quoting the values that vary. seconds and the window helpers give times one form in
// tables, sidecars and README.
std::string seconds(int ms) {
  // The sign is kept apart because whole seconds can be zero: -5 gives "-0.005", where dividing
  // the signed value would lose the minus.
  const char* sign = ms < 0 ? "-" : "";
  // Negating as unsigned keeps the lowest int in range, where -ms would overflow.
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

namespace bids {
namespace {

constexpr char kBidsVersion[] = "1.9.0";

// The valid window as the texts give it: "100-3000" in milliseconds, "0.100-3.000" in
// seconds.
std::string window_ms() {
  return std::to_string(facts::kMinValidRtMs) + "-" + std::to_string(facts::kMaxValidRtMs);
}
std::string window_s() { return seconds(facts::kMinValidRtMs) + "-" + seconds(facts::kMaxValidRtMs); }

// A host file name, without its folder.
std::string file_name(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// The levels of "sex" are the words sex_word returns, and those of "sex_code" the codes it
// accepts; a new code has to be added in both places.
const char kParticipantsJson[] =
    "{\n"
    "  \"age\": {\"Description\": \"Age as typed at the start of the first run.\", \"Units\": \"year\"},\n"
    "  \"sex\": {\"Description\": \"Sex, from the code typed.\", \"Levels\": {\"female\": \"code 0\", "
    "\"male\": \"code 1\", \"other\": \"code 2\"}},\n"
    "  \"sex_code\": {\"Description\": \"The sex code as typed.\", \"Levels\": {\"0\": \"female\", "
    "\"1\": \"male\", \"2\": \"other\"}}\n"
    "}\n";

}  // namespace

// The word goes into file names and into the key under which number_runs counts runs, so changing
// one renames files in existing datasets on their next refresh.
std::string task_label(const std::optional<facts::Task>& t) {
  if (!t) return "unknown";
  return *t == facts::Task::kSmaller ? "smaller" : "larger";
}

// Only the exact one-character codes match; an empty or otherwise typed code gives n/a.
std::string sex_word(const std::string& code) {
  if (code == "0") return "female";
  if (code == "1") return "male";
  if (code == "2") return "other";
  return kNA;
}

// Writes one row per trial in the order of run.trials. The fields below must follow the header's
// order, since nothing but position ties a value to its column.
std::string beh_tsv(const Run& run) {
  std::string s;
  TableWriter w(&s);
  w.header({"trial_line", "pass", "attempt", "left_digit", "right_digit", "distance", "target_side", "response",
            "correct", "response_time", "in_window", "scored_correct"});
  // Passes are known for the whole run or not at all, so the column holds either a number in every
  // row or n/a in every row. Both passes and attempts are indexed like run.trials.
  const std::optional<std::vector<int>> passes = reconstruct_passes(run.trials);
  const std::vector<int> attempt = attempts(run.trials);
  for (size_t i = 0; i < run.trials.size(); ++i) {
    const Trial& t = run.trials[i];
    // A trial without a recorded flag shows n/a, which keeps it apart from a recorded 0.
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
    // The recorded time is written even when it lies outside the window; in_window and
    // scored_correct carry that judgement as 1 or 0, so no trial is dropped from the table.
    w.field(seconds(t.rt_ms)).field(facts::in_window(t.rt_ms) ? 1 : 0).field(scored_correct(t) ? 1 : 0).end();
  }
  return s;
}

// OriginalRunNumber keeps the number as recorded, even where number_runs had to give another, so a
// renumbered file can be traced: recorded 1 but written as run-2 still says 1 here. Without a
// recorded number it is a bare null, not a string.
std::string beh_json(const Entry& e) {
  const std::string task = task_label(e.task);
  std::string task_text =
      e.task ? "Choose the " + task + " of two digits shown side by side: NFER (left of the space bar) "
                   "when it is on the left, XFER (right of the space bar) when it is on the right."
             : std::string("The results file's task character names no task.");
  // The literals go in as they stand and must already be valid JSON, with commas and inner quotes
  // in place. The leading std::string makes the first + join strings, as two literals cannot be
  // added.
  return std::string("{\n") +
         "  \"TaskName\": " + json_string(task) + ",\n" +
         "  \"TaskDescription\": " + json_string(task_text) + ",\n" +
         "  \"OriginalFile\": " + json_string(file_name(e.file)) + ",\n" +
         "  \"OriginalRunNumber\": " + (e.recorded_run ? std::to_string(*e.recorded_run) : "null") + ",\n" +
         "  \"trial_line\": {\"LongName\": \"Trial line\", \"Description\": \"Number of the trial line in "
         "the results file, counted from the line after the header.\"},\n"
         "  \"pass\": {\"LongName\": \"Pass\", \"Description\": \"Pass of the run: the first " +
         std::to_string(facts::kPairs) + " lines are pass 1, then one line per error of the pass before. n/a for the whole run when its lines do not "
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
         "within " + window_ms() + " ms.\", \"Levels\": {\"1\": \"correct\", \"0\": \"error\"}},\n"
         "  \"response_time\": {\"Description\": \"Time from the onset of the digits to the key, as "
         "recorded.\", \"Units\": \"s\"},\n"
         "  \"in_window\": {\"Description\": \"Response time within " + window_s() + " s.\", \"Levels\": "
         "{\"1\": \"inside\", \"0\": \"outside\"}},\n"
         "  \"scored_correct\": {\"Description\": \"Correct flag 1 and response time in the window: the "
         "trials the analysis scores as correct.\", \"Levels\": {\"1\": \"scored correct\", \"0\": "
         "\"error\"}}\n"
         "}\n";
}

std::string dataset_description(const std::string& name, const std::vector<Manifest>& manifests) {
  // written_by_us searches for this "Name" entry of the kit and for the words "expdata bids" in
  // the description below to recognise a dataset that has no record.
  std::string s = std::string("{\n") + "  \"Name\": " + json_string(name) + ",\n" +
                  "  \"BIDSVersion\": \"" + kBidsVersion + "\",\n" +
                  "  \"DatasetType\": \"raw\",\n" +
                  "  \"GeneratedBy\": [\n    {\n      \"Name\": " + json_string(kit::kName) + ",\n" +
                  "      \"Version\": " + json_string(kit::kVersion) + ",\n" +
                  "      \"Description\": \"expdata bids: from the study's results files\"\n    }";
  // Each manifest adds its own leading comma, so the list stays valid JSON with no manifests, when
  // the kit's entry stands alone.
  for (const Manifest& m : manifests) {
    s += ",\n    {\n      \"Name\": " + json_string(m.generator) + ",\n" +
         "      \"Version\": " + json_string(m.kit_version) + ",\n" +
         "      \"Description\": " + json_string(manifest_summary(m)) + "\n    }";
  }
  return s + "\n  ]\n}\n";
}

// The number of pairs and the time window come from the same constants as the sidecars, so the
// prose follows if they change; the digit range and the keys are fixed text.
std::string readme() {
  return "One-digit number comparison\n"
         "===========================\n\n"
         "Each run shows ordered pairs of distinct digits 1-9 side by side. The task (task-smaller\n"
         "or task-larger) asks for the smaller or the larger digit: NFER (left of the space bar)\n"
         "when it is on the left, XFER (right of the space bar) when it is on the right. The first\n"
         "pass holds the " + std::to_string(facts::kPairs) +
         " ordered pairs in random order; every pair answered wrongly or outside\n" + window_ms() +
         " ms comes back in the next pass, until a pass has no errors. Response times are\n"
         "in seconds (recorded in whole milliseconds).\n\n"
         "Converted from the kit's results files by expdata bids; each run's sidecar names its\n"
         "original file. Subject labels are made from the names the subjects typed.\n";
}

std::string participants_json() { return kParticipantsJson; }

}  // namespace bids
}  // namespace expdata
