// The trials table: see table.hpp.
#include "expdata/table.hpp"

#include <charconv>
#include <cstring>

#include "expdata/header.hpp"
#include "expdata/passes.hpp"

namespace expdata {
namespace {

// Turns the trials of a run into rows of delimited text, and reads such text back into fields.
// append_rows works out a run's derived values, then passes each trial through a TableWriter,
// which gathers bytes in its own buffer and moves them to the caller's string at end() or when the
// writer is destroyed. The header comes from this list and the rows from the chain of calls in
// append_rows, so the two must keep the same order: seven columns shared by a file, then twelve
// for each trial.
constexpr const char* kColumns[] = {
    "file",   "subject", "task",     "date",        "age",      "sex",     "run",
    "line",   "pass",    "attempt",  "left",        "right",    "distance", "target_side",
    "response", "correct", "rt_ms", "in_window", "scored_correct"};

std::string_view task_name(const std::optional<facts::Task>& task) {
  if (!task) return kMissing;
  return *task == facts::Task::kSmaller ? "smaller" : "larger";
}

}  // namespace

std::optional<std::string_view> target_side_name(const Run& run, const Trial& t) {
  if (!run.task || t.left == t.right) return std::nullopt;
  return facts::target_side(*run.task, t.left, t.right) == facts::Side::kLeft ? "left" : "right";
}

std::string_view response_name(char hand) {
  if (hand == 'L') return "left";
  if (hand == 'R') return "right";
  return "other";
}

std::optional<int> recorded_flag(const Trial& t) {
  if (t.flag < 0 || t.flag > 9) return std::nullopt;
  return t.flag;
}

void append_field(std::string_view field, Separator sep, std::string* out) {
  // The temporary writer is destroyed at the semicolon, which flushes the field to *out; with no
  // end() there is no line end, and no separator goes before it.
  TableWriter(out, sep).field(field);
}

void TableWriter::put_long(std::string_view bytes) {
  // Flushing first keeps the bytes in order. With 250 bytes waiting, a 10-byte text sends the 250
  // on and then starts the buffer afresh.
  flush();
  if (bytes.size() > sizeof buf_) {
    out_->append(bytes);
    return;
  }
  std::memcpy(buf_, bytes.data(), bytes.size());
  used_ = bytes.size();
}

TableWriter& TableWriter::field(std::string_view text) {
  separate();
  const char s = static_cast<char>(sep_);
  bool plain = true, ascii = true;
  for (char c : text) {
    plain = plain && c != s && c != '"' && c != '\r' && c != '\n';
    ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  }
  // A name from the host or a DOS disk that is not UTF-8 (a file named in Shift-JIS).
  std::string converted;
  // `converted` is declared outside this block because `text` goes on pointing into it until the
  // field is written.
  if (!ascii && !valid_utf8(text)) {
    converted = host_text(text);
    text = converted;
  }
  if (plain) {
    put(text);
    return *this;
  }
  put('"');
  for (char c : text) {
    if (c == '"') put('"');
    put(c);
  }
  put('"');
  return *this;
}

TableWriter& TableWriter::field(long long number) {
  separate();
  // The longest value, -9223372036854775808, takes 20 characters, so to_chars always has room.
  char digits[24];
  auto r = std::to_chars(digits, digits + sizeof digits, number);
  put(std::string_view(digits, static_cast<size_t>(r.ptr - digits)));
  return *this;
}

TableWriter& TableWriter::field(const std::optional<int>& number) {
  return number ? field(*number) : field(kMissing);
}

TableWriter& TableWriter::fields(std::string_view written) {
  // One separator for the whole group: `written` already holds its inner separators and quotes,
  // and field() would quote it a second time.
  separate();
  put(written);
  return *this;
}

void TableWriter::end() {
  put('\n');
  row_started_ = false;
  flush();
}

void TableWriter::header(std::initializer_list<std::string_view> names) {
  for (std::string_view n : names) field(n);
  end();
}

void TableWriter::blank_line() {
  if (row_started_) end();
  put('\n');
  flush();
}

std::string table_header(Separator sep) {
  std::string s;
  TableWriter w(&s, sep);
  for (const char* c : kColumns) w.field(c);
  // end() flushes, so `s` is complete before it is returned.
  w.end();
  return s;
}

std::vector<std::vector<std::string>> parse_table(std::string_view text, Separator sep) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string field;
  // `any` tells a blank line from a row whose only field is a quoted empty one.
  bool quoted = false, any = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
      continue;
    }
    if (c == '"' && field.empty()) {
      quoted = any = true;
    } else if (c == static_cast<char>(sep)) {
      row.push_back(std::move(field));
      // A moved-from string has no specified content, so it is cleared before reuse.
      field.clear();
      any = true;
    } else if (c == '\n') {
      if (any || !field.empty()) {
        row.push_back(std::move(field));
        rows.push_back(std::move(row));
      }
      row.clear();
      field.clear();
      any = false;
    } else {
      field += c;
      any = true;
    }
  }
  // Keeps a last row that has no line end.
  if (any || !field.empty()) {
    row.push_back(std::move(field));
    rows.push_back(std::move(row));
  }
  return rows;
}

void append_rows(const Run& run, Separator sep, std::string* out) {
  const std::optional<std::vector<int>> passes = reconstruct_passes(run.trials);
  const std::vector<int> attempt = attempts(run.trials);
  // The fields every row of the file shares, formatted once.
  std::string common;
  // Destroyed at the end of this statement, the writer has filled `common` before the loop reads
  // it.
  TableWriter(&common, sep)
      .field(run.file)
      .field(run.subject)
      .field(task_name(run.task))
      .field(run.date)
      .field(run.age)
      .field(run.sex)
      .field(run.run);
  TableWriter w(out, sep);
  for (size_t i = 0; i < run.trials.size(); ++i) {
    const Trial& t = run.trials[i];
    w.fields(common).field(t.line);
    // Without a reconstruction, the pass column is empty in every row of the run.
    if (passes) {
      w.field((*passes)[i]);
    } else {
      w.word(kMissing);
    }
    w.field(attempt[i]).field(t.left).field(t.right).field(facts::distance(t.left, t.right));
    w.word(target_side_name(run, t).value_or(kMissing)).word(response_name(t.hand));
    if (const std::optional<int> flag = recorded_flag(t)) {
      w.field(*flag);
    } else {
      w.word(kMissing);
    }
    w.field(t.rt_ms).field(facts::in_window(t.rt_ms) ? 1 : 0).field(scored_correct(t) ? 1 : 0);
    w.end();
  }
}

}  // namespace expdata
