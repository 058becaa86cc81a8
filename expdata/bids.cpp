// A study as a BIDS behavioural dataset: see bids.hpp. The texts are in bids_texts,
// the labels and run numbers in bids_labels, the record of written files in
// bids_record and the placing of the dataset in bids_place; here, the two readings of
// the study and the order of the writing.
#include "expdata/bids.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <streambuf>

#include "expdata/bids_entry.hpp"
#include "expdata/bids_labels.hpp"
#include "expdata/bids_place.hpp"
#include "expdata/bids_record.hpp"
#include "expdata/bids_texts.hpp"
#include "expdata/cli.hpp"
#include "expdata/manifest.hpp"
#include "expdata/outputs.hpp"
#include "expdata/table.hpp"
#include "kit/exit_status.hpp"
#include "kit/output_file.hpp"

namespace fs = std::filesystem;

namespace expdata {
namespace {

using bids::Entry;
using bids::kNA;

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
    if (int status = manifests.look_beside(run.file, err); status != 0) return status;
  }
  survey->manifests = manifests.found();
  return study.said_status(err);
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
    const std::string stem = bids::run_stem(e);
    const fs::path beh = made / ("sub-" + e.label) / "beh";
    std::error_code ec;
    fs::create_directories(beh, ec);
    if (ec) {
      err << "expdata: " << beh.string() << ": cannot create: " << ec.message() << '\n';
      return kStatusWrite;
    }
    if (!bids::put(beh / (stem + "_beh.tsv"), bids::beh_tsv(run), err) ||
        !bids::put(beh / (stem + "_beh.json"), bids::beh_json(e), err)) {
      return kStatusWrite;
    }
    TableWriter(&(*scans)[e.label]).field("beh/" + stem + "_beh.tsv").field(e.date.empty() ? kNA : e.date).end();
  }
  return study.said_status(err);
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
        .field(bids::sex_word(e.sex))
        .field(all_digits(e.sex) ? e.sex : kNA)
        .end();
    std::string table;
    TableWriter(&table).header({"filename", "acq_time"});
    auto rows = scans.find(e.label);
    if (rows != scans.end()) table += rows->second;
    if (!bids::put(made / ("sub-" + e.label) / ("sub-" + e.label + "_scans.tsv"), table, err)) return false;
  }
  return bids::put(made / "participants.tsv", participants, err) &&
         bids::put(made / "participants.json", bids::participants_json(), err);
}

// dataset_description.json and README, naming the configuration files read and the
// simulations that made the data; each manifest is kept in sourcedata/. False, with a
// message, on a failure.
bool write_description(const Inputs& inputs, const std::vector<Manifest>& manifests, const fs::path& made,
                       std::ostream& err) {
  std::string configs;
  for (const std::string& c : configuration_names(inputs)) configs += (configs.empty() ? "" : ", ") + c;
  const std::string name = "One-digit number comparison" + (configs.empty() ? std::string() : " (" + configs + ")");
  std::string readme = bids::readme();
  std::error_code ec;
  if (!manifests.empty() && !fs::create_directory(made / "sourcedata", ec) && ec) {
    err << "expdata: " << (made / "sourcedata").string() << ": cannot create: " << ec.message() << '\n';
    return false;
  }
  for (size_t i = 0; i < manifests.size(); ++i) {
    const std::string kept = bids::manifest_name(i, manifests.size());
    if (!bids::put(made / "sourcedata" / kept, manifests[i].text, err)) return false;
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "\n" + string.
    readme += '\n';
    readme.append(manifest_summary(manifests[i])).append(" Its manifest: sourcedata/").append(kept).append(".\n");
  }
  // A README the dataset has (the lab's own, or one edited) is left as it is.
  const bool readme_kept = fs::exists(fs::symlink_status(made / "README", ec));
  return bids::put(made / "dataset_description.json", bids::dataset_description(name, manifests), err) &&
         (readme_kept || bids::put(made / "README", readme, err));
}

// The dataset's files into `dataset`, an empty folder or one expdata wrote: the files
// of `plan` are written (each whole), then those of `recorded` it does not write again
// are removed, with the sub-* folders they leave empty. The record is written first
// with both sets, so that a file expdata writes is never left unrecorded, and last with
// the plan. 0 or a status.
int refresh(const Inputs& inputs, const Survey& survey, const fs::path& dataset, const std::set<std::string>& plan,
            const std::set<std::string>& recorded, std::ostream& err) {
  std::set<std::string> both = plan;
  both.insert(recorded.begin(), recorded.end());
  if (!bids::write_record(dataset, both, err)) return kStatusWrite;
  std::map<std::string, std::string> scans;
  if (int status = write_runs(inputs, survey.entries, dataset, &scans, err); status != 0) return status;
  if (!write_participants(survey.entries, scans, dataset, err) ||
      !write_description(inputs, survey.manifests, dataset, err)) {
    return kStatusWrite;
  }
  if (!bids::remove_unplanned(dataset, plan, recorded, err)) return kStatusWrite;
  return bids::write_record(dataset, plan, err) ? 0 : kStatusWrite;
}

}  // namespace

int write_bids(const Inputs& inputs, const std::string& outdir_arg, std::ostream& err) {
  Survey survey;
  if (int status = survey_files(inputs, &survey, err); status != 0) return status;
  bids::label_subjects(&survey.entries);
  bids::number_runs(&survey.entries, err);

  // OUTDIR with its links followed as the kernel follows them: a link to a dataset,
  // made or not yet, is refreshed where it points, and the link stays.
  std::string resolved;
  if (!kit::resolve_path(outdir_arg, &resolved)) {
    err << "expdata: " << outdir_arg << ": cannot create: " << std::strerror(errno) << '\n';
    return kStatusWrite;
  }
  const fs::path outdir = resolved;
  const std::set<std::string> plan = bids::planned_files(survey.entries, survey.manifests.size());
  std::error_code ec;
  const fs::file_status st = fs::status(outdir, ec);
  if (!fs::exists(st)) {
    // A new dataset is made beside OUTDIR and put in its place whole.
    const fs::path made = bids::make_work_folder(outdir, err);
    if (made.empty()) return kStatusWrite;
    int status = refresh(inputs, survey, made, plan, {}, err);
    if (status == 0 && !bids::put_new_in_place(made, outdir, err)) status = kStatusWrite;
    if (status != 0) fs::remove_all(made, ec);
    return status;
  }
  const bool recorded = fs::exists(outdir / bids::kRecord, ec);
  if (!fs::is_directory(st) || (!recorded && !fs::is_empty(outdir, ec) && !bids::written_by_us(outdir))) {
    err << "expdata: " << outdir_arg << ": exists and is not a dataset expdata wrote; not replaced\n";
    return kit::kExitOutdirNotOurs;
  }
  // An input inside the dataset is never written over.
  std::vector<std::string> outputs;
  for (const std::string& f : plan) outputs.push_back((fs::path(outdir_arg) / f).string());
  outputs.push_back((fs::path(outdir_arg) / bids::kRecord).string());
  if (int status = refuse_outputs_that_are_inputs(inputs, outputs, err); status != 0) return status;
  std::set<std::string> old = bids::read_record(outdir);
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
