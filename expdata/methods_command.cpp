// `expdata methods`: the methods paragraph of every listed results file, one file
// read at a time; on standard output or to -o FILE.
#include "expdata/cli.hpp"
#include "expdata/methods.hpp"
#include "kit/output_file.hpp"

namespace expdata {

int methods_command(const CommandLine& cl, std::ostream& err) {
  Unit unit = Unit::kSubject;
  Selection sel;
  std::string error;
  Study study(err);
  if (int status = open_study(cl, "methods", err, &study, &unit, &sel); status != 0) return status;
  // The effects of the same selection, for the trials dropped and the subjects excluded.
  StudyEffects effects(unit, sel);
  if (int status = prepare_trim(cl, err, &effects); status != 0) return status;
  MethodsFacts facts;
  facts.by_age_sex = sel.subject_by_age_sex;
  StudyManifests manifests;
  Run run;
  while (study.next(&run)) {
    facts.add(run);
    effects.add(run);
    if (int status = manifests.look_beside(run.file, err); status != 0) return status;
  }
  if (int status = study.said_status(err); status != 0) return status;
  effects.finish();
  facts.finish(study.left_out(), manifests, effects);
  if (!kit::write_file_whole(cl.value("output"), methods_markdown(facts, unit, sel), &error)) {
    err << "expdata: " << error << '\n';
    return kStatusWrite;
  }
  return 0;
}

}  // namespace expdata
