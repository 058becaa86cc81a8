// telvar's run: read the configuration file, echo the directory and each results
// file's header line, pool the trials, print the report. Everything goes to `out`;
// a failure prints nothing more there and is told by the status (kit/exit_status.hpp)
// and one line on standard error naming what failed ("telvar: CONFIG: ..."):
// 1 to 3 come first, a run that ends with one of them ends so whatever its output;
// 4 comes from telvar_close.
// A file that opens but cannot be read counts as one that cannot be opened.
#pragma once
#include <cstdint>
#include <cstdio>

// argv[1], when present, names the configuration file (default "telvar.cfg"); later
// arguments are ignored.
int16_t telvar_main(int argc, char** argv, FILE* out);

// Flushes and closes `out` after telvar_main and returns the program's status: that
// status, or kit::kExitReportUnwritten when it is 0 and a write to `out`, its flush or its
// close failed (told in one line on standard error).
int16_t telvar_close(FILE* out, int16_t status);
