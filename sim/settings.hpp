// bradok-sim's settings from a file: a JSON object keyed by its option names without
// the dashes ("rt-mean": 640, "subject-sd-snarc": 3, "design": "within"), as a
// study's manifest records its parameters (a manifest, with its "parameters" object,
// is read through that object). The file's options come first and the command line's
// after them, wherever --settings stands, so every option the command line gives
// overrides the file's; so do bradok's own options (bradok takes the last of each),
// which the file gives as a list, "bradok-options": ["-es"].
#pragma once
#include <string>
#include <vector>

namespace sim {

// `args` (the program's name first) with --settings FILE (or --settings=FILE) replaced
// by the file's options in front of the others. Without --settings, `args` as it is.
// False with *error set when the file cannot be read, is not a JSON object, names no
// option of bradok-sim's as it should (a number, a string, true for a flag, a list of
// strings for bradok-options), or --settings is given twice or without a file.
// `*file` (when given) is the file read, empty without --settings.
bool expand_settings(const std::vector<std::string>& args, std::vector<std::string>* out, std::string* error,
                     std::string* file = nullptr);

}  // namespace sim
