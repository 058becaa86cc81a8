// A command's outputs checked against its inputs before anything is written: an output
// whose file is one of the files the command reads (the same device and inode, through
// any link or spelling) would destroy it, and is refused.
#pragma once
#include <sys/stat.h>

#include <ostream>
#include <string>
#include <vector>

#include "expdata/study.hpp"

namespace expdata {

// The files a command reads: the configuration files and the results files they list
// or the command line names, looked up as they are read.
class InputFiles {
 public:
  // Lists them. 0, or the reader's status with its line on err.
  int open(const Inputs& inputs, std::ostream& err);
  // The input that `path` is ("-" or empty: standard output, as it is open now), as
  // the command line or a configuration file names it; nullptr when it is none.
  const std::string* input_at(const std::string& path) const;

 private:
  struct Input {
    std::string name;
    dev_t dev;
    ino_t ino;
  };
  std::vector<Input> inputs_;
};

// Returns 0; kit::kExitOutputIsInput with a line on err for the first of `outputs`
// that is an input ("OUT: is the input IN; nothing written"); or the reader's status
// with its line when the inputs cannot be listed.
int refuse_outputs_that_are_inputs(const Inputs& inputs, const std::vector<std::string>& outputs, std::ostream& err);

}  // namespace expdata
