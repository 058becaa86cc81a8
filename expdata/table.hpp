// The trials table: one row per trial line, for R and pandas. UTF-8, a header row,
// tab- or comma-separated; a field holding the separator, a double quote, CR or LF
// is quoted as RFC 4180 says (in quotes, a quote doubled), which read.delim,
// readr and pandas read back in both formats. Missing values are NA.
//
//   file subject task date age sex run line pass attempt left right distance
//   target_side response correct rt_ms in_window scored_correct
#pragma once
#include <string>
#include <string_view>

#include "expdata/run.hpp"

namespace expdata {

enum class Separator : char { kTab = '\t', kComma = ',' };

// The header row, its line end included.
std::string table_header(Separator sep);

// Appends the rows of one run's trials to *out.
void append_rows(const Run& run, Separator sep, std::string* out);

// Appends a field, quoted when it must be.
void append_field(std::string_view field, Separator sep, std::string* out);

}  // namespace expdata
