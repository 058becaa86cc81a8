// telvar's run: read the configuration file, echo the directory and each results
// file's header line, pool the trials, print the report. Everything goes to `out`;
// a failure prints nothing more and is told by the status alone (kit/exit_status.hpp).
// A file that opens but cannot be read counts as one that cannot be opened.
#pragma once
#include <cstdint>
#include <cstdio>

// argv[1], when present, names the configuration file (default "telvar.cfg"); later
// arguments are ignored.
int16_t telvar_main(int argc, char** argv, FILE* out);
