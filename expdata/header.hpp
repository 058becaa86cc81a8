// A results file's header line and name, decoded for today's tools: the task from
// its character, the ctime date as ISO 8601, the name from Shift-JIS to UTF-8, and
// the run number from the file name (the name's first characters, then the run
// number as typed, then the extension).
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "kit/task_facts.hpp"

namespace expdata {

struct Header {
  std::optional<facts::Task> task;  // none for a character that names no task
  std::string date;                 // ISO 8601 local time; empty when unreadable
  std::string name;                 // UTF-8
  std::string name_sjis;            // the name's bytes as recorded
  std::string age;                  // as typed
  std::string sex;                  // as typed
};

// Decodes a header line (without its line end). Fields are split at the first two
// commas and the last two, so a name holding commas keeps them.
Header decode_header(std::string_view line);

// "Www Mmm dd hh:mm:ss yyyy" -> "yyyy-mm-ddThh:mm:ss". Empty when the text does not
// have that layout or a field is out of its range.
std::string iso_date(std::string_view ctime24);

// Shift-JIS (code page 932) to UTF-8; a byte that starts no character becomes U+FFFD.
std::string sjis_to_utf8(std::string_view sjis);

// Whether the bytes are well-formed UTF-8.
bool valid_utf8(std::string_view s);

// Bytes from the host or a DOS disk (a file name, a path, a configuration file's
// name) as UTF-8 text for what expdata writes: as they are when they are UTF-8, else
// read as the Shift-JIS a DOS disk holds (sjis_to_utf8: a byte that starts no
// character becomes U+FFFD). Every table and JSON string goes through it.
std::string host_text(std::string_view bytes);

// The run number of a results file: the digits that follow, in the file name without
// its directory and extension, the longest prefix (at most three bytes) of the
// recorded name that the file name starts with (letter case aside). When the name
// does not fit, the digits at the end of the file name. None when there are none.
std::optional<int> run_number(std::string_view file_name, std::string_view name_sjis);

}  // namespace expdata
