// `expdata fit`: bradok-sim's settings fitted to the listed results files (fit.hpp),
// as a JSON object on standard output or to -o FILE; what could not be fitted and the
// spreads floored at 0 are said on standard error too.
#include "expdata/cli.hpp"
#include "expdata/fit.hpp"
#include "kit/output_file.hpp"

namespace expdata {

int fit_command(const CommandLine& cl, std::ostream& err) {
  Unit unit = Unit::kSubject;
  Selection sel;
  std::string error;
  Study study(err);
  if (int status = open_study(cl, "fit", err, &study, &unit, &sel); status != 0) return status;
  StudyFit fit(sel);
  Run run;
  while (study.next(&run)) fit.add(run);
  if (int status = study.said_status(err); status != 0) return status;
  const Fitted fitted = fit.finish();
  for (const std::string& note : fitted.notes) err << "expdata: fit: " << note << '\n';
  // A file of no settings would run bradok-sim on its defaults as if they were fitted.
  if (fitted.settings.empty()) {
    err << "expdata: fit: nothing written\n";
    return kStatusUsage;
  }
  if (!kit::write_file_whole(cl.value("output"), fitted_json(fitted), &error)) {
    err << "expdata: " << error << '\n';
    return kStatusWrite;
  }
  return 0;
}

}  // namespace expdata
