// `expdata effects`: the effects of every listed results file, one file read at a
// time; the summary on standard output, the table with --tsv, the figures with
// --figures.
#include <iostream>

#include "expdata/cli.hpp"
#include "expdata/effects.hpp"
#include "expdata/effects_report.hpp"
#include "expdata/figures.hpp"
#include "expdata/output.hpp"

namespace expdata {

int effects_command(const CommandLine& cl, std::ostream& err) {
  if (cl.has("tsv") && cl.value("tsv").empty()) return usage_error(err, "effects: --tsv needs a FILE");
  if (cl.has("figures") && cl.value("figures").empty()) return usage_error(err, "effects: --figures needs a DIR");
  Study study(err);
  std::string error;
  // Nothing is written before the last file is read: each file is checked as it is read.
  if (int status = study.open(inputs_from(cl.operands), &error, Study::Check::kWhenRead); status != 0) {
    err << "expdata: " << error << '\n';
    return status;
  }
  StudyEffects effects;
  Run run;
  while (study.next(&run)) effects.add(run);
  if (study.status() != 0) {
    err << "expdata: " << study.error() << '\n';
    return study.status();
  }
  if (cl.has("tsv") && !write_output(cl.value("tsv"), effects_tsv(effects), &error)) {
    err << "expdata: " << error << '\n';
    return kStatusWrite;
  }
  if (cl.has("figures")) {
    bool rendered = false;
    std::string note;
    if (!write_figures(cl.value("figures"), effects, &rendered, &note, &error)) {
      err << "expdata: " << error << '\n';
      return kStatusWrite;
    }
    if (!rendered) err << "expdata: " << note << '\n';
  }
  std::string summary = effects_summary(effects);
  if (study.left_out() > 0) {
    summary += "\nLeft out: " + std::to_string(study.left_out()) +
               (study.left_out() == 1 ? " file that is not a results file" : " files that are not results files") +
               " (named on standard error)\n";
  }
  if (!write_output("-", summary, &error)) {
    err << "expdata: " << error << '\n';
    return kStatusWrite;
  }
  return 0;
}

}  // namespace expdata
