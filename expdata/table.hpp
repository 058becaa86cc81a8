// The kit's delimited tables, and the trials table among them. Every TSV and CSV
// expdata writes is made by TableWriter: UTF-8 (a field that is not, such as a file
// name in Shift-JIS, is made so by host_text), a header row, tab- or
// comma-separated; a field holding the separator, a double quote, CR or LF is quoted
// as RFC 4180 says (in quotes, a quote doubled), which read.delim, readr and pandas
// read back in both formats. A missing value is an empty field (kMissing), which no
// name or number can be: a subject named NA stays a name (read.delim(f,
// na.strings = "") and pandas' keep_default_na=False, na_values=[""] read each as it
// is; the BIDS tables keep BIDS's n/a).
//
// The trials table: one row per trial line, for R and pandas.
//   file subject task date age sex run line pass attempt left right distance
//   target_side response correct rt_ms in_window scored_correct
#pragma once
#include <charconv>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "expdata/run.hpp"

namespace expdata {

enum class Separator : char { kTab = '\t', kComma = ',' };

// A missing value in the tables: an empty field.
inline constexpr std::string_view kMissing = "";

// The values of a trial's derived columns, shared by the trials table and the BIDS
// tables; nullopt is a missing value.
// target_side: "left" or "right"; none when the task is unknown or the digits equal.
std::optional<std::string_view> target_side_name(const Run& run, const Trial& t);
// response: "left" for L (NFER), "right" for R (XFER), "other" for anything else.
std::string_view response_name(char hand);
// correct: the recorded flag when it is a digit.
std::optional<int> recorded_flag(const Trial& t);

// The header row, its line end included.
std::string table_header(Separator sep);

// Appends the rows of one run's trials to *out.
void append_rows(const Run& run, Separator sep, std::string* out);

// A table as TableWriter writes it, read back into rows of fields, the header row
// first: a field in quotes may hold the separator, line ends and doubled quotes; blank
// lines (between series) are skipped.
std::vector<std::vector<std::string>> parse_table(std::string_view text, Separator sep = Separator::kTab);

// Appends a field, quoted when it must be.
void append_field(std::string_view field, Separator sep, std::string* out);

// Writes rows of fields onto the end of a string. Each row is its fields, then end();
// what is written reaches the string at each end() and when the writer ends.
class TableWriter {
 public:
  explicit TableWriter(std::string* out, Separator sep = Separator::kTab) : out_(out), sep_(sep) {}
  ~TableWriter() { flush(); }
  TableWriter(const TableWriter&) = delete;
  TableWriter& operator=(const TableWriter&) = delete;

  TableWriter& field(std::string_view text);  // quoted when it must be
  TableWriter& field(const char* text) { return field(std::string_view(text)); }
  TableWriter& field(long long number);
  TableWriter& field(int number) {  // inline: the trials table writes millions
    separate();
    if (used_ + 12 > sizeof buf_) flush();
    if (static_cast<unsigned>(number) < 10) {  // most of a trial's fields are one digit
      buf_[used_++] = static_cast<char>('0' + number);
      return *this;
    }
    used_ = static_cast<size_t>(std::to_chars(buf_ + used_, buf_ + sizeof buf_, number).ptr - buf_);
    return *this;
  }
  // A field known to need no quotes (a fixed word of the kit's own, kMissing).
  TableWriter& word(std::string_view text) {
    separate();
    put(text);
    return *this;
  }
  TableWriter& field(const std::optional<int>& number);  // kMissing when empty
  // Fields another TableWriter with the same separator wrote (a row's start shared by
  // many rows, formatted once).
  TableWriter& fields(std::string_view written);
  void end();  // the row's line end
  // A row of the given names.
  void header(std::initializer_list<std::string_view> names);
  // An empty line, which R, pandas and gnuplot read as a break between series.
  void blank_line();

 private:
  void separate() {
    if (row_started_) put(static_cast<char>(sep_));
    row_started_ = true;
  }
  // Bytes go through a buffer of a row's size, so that a row of short fields is one
  // append to the string.
  void put(std::string_view bytes) {
    if (used_ + bytes.size() > sizeof buf_) {
      put_long(bytes);
      return;
    }
    std::memcpy(buf_ + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
  }
  void put(char c) {
    if (used_ == sizeof buf_) flush();
    buf_[used_++] = c;
  }
  void put_long(std::string_view bytes);
  void flush() {
    out_->append(buf_, used_);
    used_ = 0;
  }
  std::string* out_;
  Separator sep_;
  bool row_started_ = false;
  char buf_[256];
  size_t used_ = 0;
};

}  // namespace expdata
