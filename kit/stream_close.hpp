// The end of a program's standard output: what a program prints there is its
// result, so a full disk, a closed descriptor or a failed flush must not end as
// success. The stream's error indicator stays set once a write fails, so one check
// at the end, with the flush and the close, covers every write.
#pragma once
#include <cstdio>

namespace kit {

// Flushes and closes `out`. Returns `status` when it is not 0 (that failure has
// already been told) or when everything reached the stream; otherwise prints
// "PROGRAM: WHAT could not be written to standard output: REASON" on standard error
// and returns `lost`.
int close_output(std::FILE* out, const char* program, const char* what, int status, int lost);

}  // namespace kit
