// `expdata effects`: the effects of every listed results file, one file read at a time
// (twice with a trim: the first reading finds each cell's range); the summary on
// standard output, the tables with --summary, --by-distance and --tsv, the figures with
// --figures.
#include <iostream>
#include <streambuf>

#include "expdata/cli.hpp"
#include "expdata/effects.hpp"
#include "expdata/effects_report.hpp"
#include "expdata/figures.hpp"
#include "expdata/outputs.hpp"
#include "kit/output_file.hpp"
#include "kit/options.hpp"

namespace expdata {

namespace {

// Discards what is written to it. No put area is ever set, so each character reaches overflow.
class NullBuffer : public std::streambuf {
 protected:
  // Returning the character, not end-of-file, reports it as written; the stream on top therefore
  // stays in a good state.
  int overflow(int c) override { return c; }
};

// Reads every listed file into *effects (with `prepare` the first reading); *left_out
// is the number of files that are not results files. Returns the reader's status, its
// message on err.
int read_study(const CommandLine& cl, std::ostream& warnings, std::ostream& err, bool prepare,
               StudyEffects* effects, int* left_out) {
  // The reader reports through `warnings`, which is how the same pass can be made quiet for the
  // first reading and spoken for the second.
  Study study(warnings);
  std::string error;
  // Nothing is written before the last file is read: each file is checked as it is read.
  if (int status = study.open(inputs_from(cl.operands), &error, Study::Check::kWhenRead); status != 0) {
    err << "expdata: " << error << '\n';
    return status;
  }
  // One Run is reused for every file, so the study holds a single file's trials at a time and
  // *effects must take what it needs during the call.
  Run run;
  while (study.next(&run)) prepare ? effects->prepare(run) : effects->add(run);
  *left_out = study.left_out();
  // The end of the loop does not by itself tell a finished list from a stopped one, so the status
  // is asked for before the reading counts as complete.
  if (int status = study.said_status(err); status != 0) return status;
  *left_out = study.left_out();
  return 0;
}

}  // namespace

// Makes the first of the two readings, which gives each cell its trim range. It has to run on the
// same StudyEffects and before any add(). Without a trim there is nothing to prepare, and the
// files are read only once. Warnings go to the null stream, but a status that ends the reading is
// still reported on err.
int prepare_trim(const CommandLine& cl, std::ostream& err, StudyEffects* effects) {
  if (effects->selection().trim == Trim::kNone) return 0;
  NullBuffer null_buffer;
  std::ostream quiet(&null_buffer);  // the second reading reports the lines
  int left_out = 0;
  return read_study(cl, quiet, err, true, effects, &left_out);
}

namespace {

// --primary EFFECT[:SCOPE].
bool parse_primary(const std::string& v, ReportOptions* r, std::string* error) {
  // Without a colon, find gives npos and substr(0, npos) is the whole value. With
  // "snarc_slope:both" the colon is at 11, so the effect is the first 11 characters and the scope
  // starts at 12.
  const size_t colon = v.find(':');
  r->primary = effect_named(v.substr(0, colon));
  if (!r->primary) {
    *error = kit::bad_option_value("--primary", "an effect of the summary (distance_slope, snarc_slope, ...)",
                                    v.substr(0, colon));
    return false;
  }
  // No scope given is valid: primary_scope stays empty, and the report picks the scope from the
  // data.
  if (colon == std::string::npos) return true;
  const std::string scope = v.substr(colon + 1);
  for (const char* name : {scope_name(Scope::kSmaller), scope_name(Scope::kLarger), scope_name(Scope::kBoth),
                           kTaskDifference, kBetween}) {
    if (scope == name) r->primary_scope = scope;
  }
  // Only a match in the loop sets primary_scope, so an unknown scope, or nothing after the colon
  // as in "hand:", ends here. This relies on primary_scope being empty on entry.
  if (!r->primary_scope) {
    *error = kit::bad_option_value(
        "--primary", "EFFECT:SCOPE with the scope smaller, larger, both, larger-smaller or between", v);
  }
  return r->primary_scope.has_value();
}

}  // namespace

// An absent option counts as success and leaves *opts as it was; false means that *error holds the
// message.
bool primary_from(const CommandLine& cl, ReportOptions* opts, std::string* error) {
  return !cl.has("primary") || parse_primary(cl.value("primary"), opts, error);
}

// Call after finish(), which is what fills the list of excluded units. These lines are only
// messages: they change no status.
void report_left_out_units(const StudyEffects& effects, std::ostream& err) {
  for (const std::string& line : effects.mixed_names()) err << "expdata: warning: " << line << '\n';
  for (const StudyEffects::Excluded& x : effects.excluded()) {
    err << "expdata: excluded " << unit_name(effects.unit()) << " \"" << x.unit << "\": " << x.why << '\n';
  }
}

// The shared start of a command that has one --output. The selection is parsed before any file is
// touched, then the output is compared with the inputs, and only then is the study opened, so a
// bad option or a clash stops the command before reading begins. On 0 the caller reads the runs
// from *study; otherwise the message is already on err.
int open_study(const CommandLine& cl, const std::string& name, std::ostream& err, Study* study, Unit* unit,
               Selection* sel) {
  std::string error;
  if (!selection_from(cl, unit, sel, &error)) return usage_error(err, name + ": " + error);
  const Inputs inputs = inputs_from(cl.operands);
  if (int status = refuse_outputs_that_are_inputs(inputs, {cl.value("output")}, err); status != 0) return status;
  if (int status = study->open(inputs, &error, Study::Check::kWhenRead); status != 0) {
    err << "expdata: " << error << '\n';
    return status;
  }
  return 0;
}

// Options that are absent leave *unit and most of *sel alone, so the caller's initial values serve
// as the defaults. On false *sel may be partly filled and should not be used.
bool selection_from(const CommandLine& cl, Unit* unit, Selection* sel, std::string* error) {
  if (cl.has("unit")) {
    if (cl.value("unit") == "run") {
      *unit = Unit::kRun;
    } else if (cl.value("unit") == "subject") {
      *unit = Unit::kSubject;
    } else {
      *error = kit::bad_option_value("--unit", "subject or run", cl.value("unit"));
      return false;
    }
  }
  if (cl.has("subjects")) {
    if (cl.value("subjects") != "name" && cl.value("subjects") != "name-age-sex") {
      *error = kit::bad_option_value("--subjects", "name or name-age-sex", cl.value("subjects"));
      return false;
    }
    sel->subject_by_age_sex = cl.value("subjects") == "name-age-sex";
  }
  sel->exclude.above_chance = cl.has("exclude-chance");
  // The chain stops at the first value that does not parse, so *error describes that one and the
  // later options are not looked at.
  return (!cl.has("exclude-accuracy") || parse_exclude_accuracy(cl.value("exclude-accuracy"), &sel->exclude, error)) &&
         (!cl.has("exclude-rt") || parse_exclude_rt(cl.value("exclude-rt"), &sel->exclude, error)) &&
         (!cl.has("min-trials") || parse_min_trials(cl.value("min-trials"), &sel->exclude, error)) &&
         (!cl.has("trials") || parse_attempts(cl.value("trials"), &sel->attempts, error)) &&
         (!cl.has("window") || parse_window(cl.value("window"), sel, error)) &&
         (!cl.has("trim") || parse_trim(cl.value("trim"), sel, error));
}

int effects_command(const CommandLine& cl, std::ostream& err) {
  // An empty file name is refused here, before the study is read, rather than when the table is
  // due to be written.
  for (const char* o : {"tsv", "summary", "by-distance"}) {
    if (cl.has(o) && cl.value(o).empty())
      return usage_error(err, "effects: " + kit::option_needs_value(std::string("--") + o, "FILE"));
  }
  if (cl.has("figures") && cl.value("figures").empty())
    return usage_error(err, "effects: " + kit::option_needs_value("--figures", "DIR"));
  Unit unit = Unit::kSubject;
  Selection sel;
  std::string error;
  if (!selection_from(cl, &unit, &sel, &error)) return usage_error(err, "effects: " + error);
  // Collects every path this command may write, the figures' files included, so that one check can
  // keep a results file from being overwritten by its own report.
  std::vector<std::string> outputs = {"-"};  // the summary
  for (const char* o : {"tsv", "summary", "by-distance"}) {
    if (cl.has(o)) outputs.push_back(cl.value(o));
  }
  if (cl.has("figures")) {
    for (const std::string& f : figure_files(cl.value("figures"))) outputs.push_back(f);
  }
  if (int status = refuse_outputs_that_are_inputs(inputs_from(cl.operands), outputs, err); status != 0) return status;
  ReportOptions report;
  if (!primary_from(cl, &report, &error)) {
    return usage_error(err, "effects: " + error);
  }
  ErrorBars bars = ErrorBars::kWithin;
  if (cl.has("error-bars") && !parse_error_bars(cl.value("error-bars"), &bars, &error)) {
    return usage_error(err, "effects: " + error);
  }
  // From here the order is fixed: the trim's ranges, then the trials, then finish(), and only then
  // the reports, which read the finished units. All options are parsed by now, so a mistyped one
  // costs no reading.
  StudyEffects effects(unit, sel);
  int left_out = 0;
  if (int status = prepare_trim(cl, err, &effects); status != 0) return status;
  if (int status = read_study(cl, err, err, false, &effects, &left_out); status != 0) return status;
  effects.finish();
  report_left_out_units(effects, err);
  for (const std::string& f : effects.runs_without_passes()) {
    err << "expdata: " << f << ": left out: --trials pass1 needs the passes, which its lines do not show\n";
  }
  // A null function stands for the summary table, which needs the report options as well and so
  // does not fit the common signature.
  const std::pair<const char*, std::string (*)(const StudyEffects&)> tables[] = {
      {"summary", nullptr}, {"by-distance", by_distance_tsv}, {"tsv", effects_tsv}};
  for (const auto& [option, make] : tables) {
    // Tables are written in the order of the list and the first failure ends the command. Those
    // written before it stay, and the summary on standard output, which comes last, is not
    // printed.
    if (cl.has(option) &&
        !kit::write_file_whole(cl.value(option), make != nullptr ? make(effects) : summary_tsv(effects, report), &error)) {
      err << "expdata: " << error << '\n';
      return kStatusWrite;
    }
  }
  if (cl.has("figures")) {
    bool rendered = false;
    std::string note;
    if (!write_figures(cl.value("figures"), effects, &rendered, &note, &error, bars)) {
      err << "expdata: " << error << '\n';
      return kStatusWrite;
    }
    // Figures that were written but not rendered are no failure: the note says why and the status
    // stays 0.
    if (!rendered) err << "expdata: " << note << '\n';
  }
  std::string summary = effects_summary(effects, report);
  // The count comes from the second reading, the one whose warnings were shown, so the pointer to
  // standard error holds.
  if (left_out > 0) {
    summary += "\nLeft out: " + std::to_string(left_out) +
               (left_out == 1 ? " file that is not a results file" : " files that are not results files") +
               " (named on standard error)\n";
  }
  if (!kit::write_file_whole("-", summary, &error)) {
    err << "expdata: " << error << '\n';
    return kStatusWrite;
  }
  return 0;
}

}  // namespace expdata
