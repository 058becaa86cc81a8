// A command's outputs checked against its inputs before anything is written: an output
// whose file is one of the files the command reads (the same device and inode, through
// any link or spelling) would destroy it, and is refused.
#pragma once
#include <ostream>
#include <string>
#include <vector>

#include "expdata/study.hpp"

namespace expdata {

// The inputs are the configuration files and the results files they list or the
// command line names, looked up as they are read; the outputs are paths ("-" or
// empty: standard output, as it is open now). Returns 0; kit::kExitOutputIsInput
// with a line on err for the first output that is an input ("OUT: is the input IN;
// nothing written"); or the reader's status with its line when the inputs cannot be
// listed.
int refuse_outputs_that_are_inputs(const Inputs& inputs, const std::vector<std::string>& outputs, std::ostream& err);

}  // namespace expdata
