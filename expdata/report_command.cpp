// `expdata report`: every listed results file read one at a time (twice with a trim, as
// `effects` reads them), into the effects, the data quality and the methods' facts at
// once; the page is written whole to -o FILE (standard output without it).
#include <iostream>
#include <streambuf>

#include "expdata/cli.hpp"
#include "expdata/outputs.hpp"
#include "expdata/report.hpp"
#include "kit/output_file.hpp"
#include "kit/options.hpp"

namespace expdata {
namespace {

// Passes what the reader says on to `err` and keeps each line for the page.
class KeepLines : public std::streambuf {
 public:
  KeepLines(std::ostream& err, std::vector<std::string>* lines) : err_(err), lines_(lines) {}

 protected:
  int overflow(int c) override {
    if (c == traits_type::eof()) return c;
    err_.put(static_cast<char>(c));
    if (c == '\n') {
      // The page names what was left out without the program's name.
      constexpr std::string_view kPrefix = "expdata: ";
      lines_->push_back(line_.starts_with(kPrefix) ? line_.substr(kPrefix.size()) : line_);
      line_.clear();
    } else {
      line_ += static_cast<char>(c);
    }
    return c;
  }

 private:
  std::ostream& err_;
  std::vector<std::string>* lines_;
  std::string line_;
};


}  // namespace

int report_command(const CommandLine& cl, std::ostream& err) {
  if (cl.has("output") && cl.value("output").empty())
    return usage_error(err, "report: " + kit::option_needs_value("--output", "FILE"));
  Unit unit = Unit::kSubject;
  Selection sel;
  std::string error;
  if (!selection_from(cl, &unit, &sel, &error)) return usage_error(err, "report: " + error);
  const Inputs inputs = inputs_from(cl.operands);
  ReportFacts facts;
  if (!primary_from(cl, &facts.options, &error)) return usage_error(err, "report: " + error);
  if (int status = refuse_outputs_that_are_inputs(inputs, {cl.value("output")}, err); status != 0) return status;
  StudyEffects effects(unit, sel);
  if (int status = prepare_trim(cl, err, &effects); status != 0) return status;
  Run run;
  facts.command = cl.words;
  facts.operands = cl.operands;
  KeepLines keep(err, &facts.messages);
  std::ostream warnings(&keep);
  Study study(warnings);
  // Nothing is written before the last file is read: each file is checked as it is read.
  if (int status = study.open(inputs, &error, Study::Check::kWhenRead); status != 0) {
    err << "expdata: " << error << '\n';
    return status;
  }
  StudyQuality quality(sel);
  MethodsFacts methods;
  methods.by_age_sex = sel.subject_by_age_sex;
  StudyManifests manifests;
  while (study.next(&run)) {
    effects.add(run);
    quality.add(run);
    methods.add(run);
    facts.files.push_back({run.file, run.subject.empty() ? "NA" : run.subject, task_name(run.task),
                           run.run ? std::to_string(*run.run) : "NA", static_cast<int>(run.trials.size())});
    if (int status = manifests.look_beside(run.file, err); status != 0) return status;
  }
  if (int status = study.said_status(err); status != 0) return status;
  effects.finish();
  report_left_out_units(effects, err);
  for (const std::string& f : effects.runs_without_passes()) {
    warnings << "expdata: " << f << ": left out: --trials pass1 needs the passes, which its lines do not show\n";
  }
  quality.finish(effects);
  methods.finish(study.left_out(), manifests, effects);
  facts.manifests = manifests.found();
  if (!kit::write_file_whole(cl.value("output"), report_html(facts, effects, quality, methods), &error)) {
    err << "expdata: " << error << '\n';
    return kStatusWrite;
  }
  return 0;
}

}  // namespace expdata
