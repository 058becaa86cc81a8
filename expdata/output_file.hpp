// Output files that are never left half-written: the text goes to a temporary name
// beside the target, which is renamed over it only when everything is on disk.
#pragma once
#include <string>

namespace expdata {

// Writes `text` to `path` through a temporary file in the same directory and a
// rename. False with a one-line message in *error (naming the file) on failure, when
// the temporary is removed and `path` is untouched.
bool write_file(const std::string& path, const std::string& text, std::string* error);

}  // namespace expdata
