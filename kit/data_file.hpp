// Where the kit's own data files (the default pattern file) are found on the host:
// <directory of the executable>/../share/<kit>/NAME, which holds for an installed
// tree wherever it was put, and while the program runs from its build tree, the
// data directory of the source it was built from.
#pragma once
#include <string>

namespace kit {

// The host path of the kit's data file `file_name` (a plain name such as
// "symnum.ptn"), or "" when neither place has it.
std::string data_file(const char* file_name);
// The same lookup for an executable in directory `exe_dir` (a real path).
std::string data_file_near(const std::string& exe_dir, const char* file_name);

}  // namespace kit
