// The trials table: see table.hpp.
#include "expdata/table.hpp"

#include <algorithm>
#include <charconv>

#include "expdata/passes.hpp"

namespace expdata {
namespace {

constexpr const char* kColumns[] = {
    "file",   "subject", "task",     "date",        "age",      "sex",     "run",
    "line",   "pass",    "attempt",  "left",        "right",    "distance", "target_side",
    "response", "correct", "rt_ms", "in_window", "scored_correct"};

constexpr std::string_view kNA = "NA";

void append_int(int v, std::string* out) {
  char buf[16];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out->append(buf, static_cast<size_t>(r.ptr - buf));
}

// A header field: NA when nothing was typed (or the file has no header).
std::string_view or_na(const std::string& s) { return s.empty() ? kNA : std::string_view(s); }

std::string_view task_name(const std::optional<facts::Task>& task) {
  if (!task) return kNA;
  return *task == facts::Task::kSmaller ? "smaller" : "larger";
}

std::string_view response_name(char hand) {
  if (hand == 'L') return "left";
  if (hand == 'R') return "right";
  return "other";
}

}  // namespace

void append_field(std::string_view field, Separator sep, std::string* out) {
  char s = static_cast<char>(sep);
  if (field.find_first_of(std::string{s, '"', '\r', '\n'}) == std::string_view::npos) {
    out->append(field);
    return;
  }
  out->push_back('"');
  for (char c : field) {
    if (c == '"') out->push_back('"');
    out->push_back(c);
  }
  out->push_back('"');
}

std::string table_header(Separator sep) {
  std::string s;
  for (const char* c : kColumns) {
    if (!s.empty()) s += static_cast<char>(sep);
    s += c;
  }
  s += '\n';
  return s;
}

void append_rows(const Run& run, Separator sep, std::string* out) {
  const char s = static_cast<char>(sep);
  // The fields every row of the file shares, formatted once.
  std::string common;
  append_field(run.file, sep, &common);
  common += s;
  append_field(or_na(run.subject), sep, &common);
  common += s;
  common += task_name(run.task);
  common += s;
  common += or_na(run.date);
  common += s;
  append_field(or_na(run.age), sep, &common);
  common += s;
  append_field(or_na(run.sex), sep, &common);
  common += s;
  if (run.run) {
    append_int(*run.run, &common);
  } else {
    common += kNA;
  }
  common += s;

  const std::optional<std::vector<int>> passes = reconstruct_passes(run.trials);
  const std::vector<int> attempt = attempts(run.trials);
  // Each row's own fields go into a buffer first: 12 fields of at most 11 bytes.
  char row[256];
  for (size_t i = 0; i < run.trials.size(); ++i) {
    const Trial& t = run.trials[i];
    char* p = row;
    auto number = [&p, s](int v) {
      p = std::to_chars(p, p + 12, v).ptr;
      *p++ = s;
    };
    auto word = [&p, s](std::string_view w) {
      p = std::copy(w.begin(), w.end(), p);
      *p++ = s;
    };
    number(t.line);
    if (passes) {
      number((*passes)[i]);
    } else {
      word(kNA);
    }
    number(attempt[i]);
    number(t.left);
    number(t.right);
    number(facts::distance(t.left, t.right));
    if (run.task && t.left != t.right) {
      word(facts::target_side(*run.task, t.left, t.right) == facts::Side::kLeft ? "left" : "right");
    } else {
      word(kNA);
    }
    word(response_name(t.hand));
    if (t.flag >= 0 && t.flag <= 9) {
      number(t.flag);
    } else {
      word(kNA);
    }
    number(t.rt_ms);
    *p++ = facts::in_window(t.rt_ms) ? '1' : '0';
    *p++ = s;
    *p++ = scored_correct(t) ? '1' : '0';
    *p++ = '\n';
    out->append(common);
    out->append(row, static_cast<size_t>(p - row));
  }
}

}  // namespace expdata
