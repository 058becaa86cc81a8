// `expdata trials`: the trials table of every listed results file, one file read at
// a time.
#include "expdata/cli.hpp"
#include "expdata/outputs.hpp"
#include "expdata/table.hpp"
#include "kit/output_file.hpp"

namespace expdata {

int trials_command(const CommandLine& cl, std::ostream& err) {
  const Separator sep = cl.has("csv") ? Separator::kComma : Separator::kTab;
  const Inputs inputs = inputs_from(cl.operands);
  if (int status = refuse_outputs_that_are_inputs(inputs, {cl.value("output")}, err); status != 0) return status;
  Study study(err);
  std::string error;
  // A table on standard output (or a device, a FIFO) is written as the files are
  // read, so each file is checked first; one with -o to a file goes to a temporary
  // name and is checked as it is read.
  const Study::Check check =
      kit::writes_in_place(cl.value("output")) ? Study::Check::kEachFileFirst : Study::Check::kWhenRead;
  if (int status = study.open(inputs, &error, check); status != 0) {
    err << "expdata: " << error << '\n';
    return status;
  }
  kit::OutputFile out(cl.value("output"));
  if (!out.ok()) {
    err << "expdata: " << out.error() << '\n';
    return kStatusWrite;
  }
  out.write(table_header(sep));
  std::string rows;
  Run run;
  while (study.next(&run)) {
    append_rows(run, sep, &rows);
    out.write(rows);
    rows.clear();
  }
  if (int status = study.said_status(err); status != 0) return status;
  if (!out.commit()) {
    err << "expdata: " << out.error() << '\n';
    return kStatusWrite;
  }
  return 0;
}

}  // namespace expdata
