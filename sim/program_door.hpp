// The simulator's one door into bradok's program, as a subject and an experimenter at
// a real PC meet it: the command line it is started with, the machine it runs on
// (whose screen and keys the subject uses), and the one file it leaves. Nothing else
// in sim/ reaches the program's variables or functions; what it shows (its texts, the
// places of the digits and the fixation dot, the answers' field widths) is read from
// its headers' constants.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pc98 {
class Machine;
}

namespace sim::door {

// bradok's option parser on `args` (without the program's name), the program left
// as it is loaded before and after. True when bradok would run with them; then
// `*pattern_file` (when given) is the pattern file they name (bradok's default
// without -p). A refusal prints bradok's usage text on the host's standard output.
bool read_options(const std::vector<std::string>& args, std::string* pattern_file);
// The longest pattern file name bradok keeps.
size_t pattern_name_max();
// The results file name bradok forms from the name and run answers.
std::string results_name(const std::string& name, const std::string& run);

// Runs bradok with `args` (without the program's name) on `machine` and returns its
// exit status. REQUIRES: `machine` is current.
int run(pc98::Machine& machine, const std::vector<std::string>& args);
// The name of the results file the last run made or meant to make; empty when it
// formed none.
std::string results_file();
// The ten digit images the run loaded from its pattern file, where they lie in the
// machine's memory (pattern_format::kDigits slots of pattern_format::kSlotBytes);
// null before the program placed them.
const uint8_t* digit_images(const pc98::Machine& machine);
// bradok's line on the host's standard error when the last run kept an earlier results
// file of its name aside; true when it said so.
bool report_kept_backup(const char* program);

}  // namespace sim::door
