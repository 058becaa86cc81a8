// `expdata effects`: the effects analysis is not part of this build yet.
#include "expdata/cli.hpp"

namespace expdata {

int effects_command(const CommandLine&, std::ostream& err) {
  err << "expdata: effects: not available in this build yet\n";
  return kStatusUsage;
}

}  // namespace expdata
