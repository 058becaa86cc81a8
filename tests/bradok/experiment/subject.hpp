// A scripted subject for runs of the experiment on the test machine: it reads the
// ready prompt on the text screen and the two digits on the graphics page shown,
// and answers each trial as a plan says. Plus the answers to the four questions.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "bradok/experiment/experiment.hpp"
#include "bradok/experiment/texts.hpp"
#include "pc98/text_console.hpp"
#include "support/vm.hpp"

namespace subject {

// The texts bradok shows, as they read on the screen.
inline std::string shown(const char* text) { return pc98::shown_text(text); }
inline std::string ready(const texts::language& l = texts::kJapanese) { return shown(l.ready_prompt.text); }
// Question i: 0 name, 1 age, 2 sex, 3 run number.
inline std::string question(int i, const texts::language& l = texts::kJapanese) {
  return shown(l.questions[i].text);
}

// The digit whose image (from the program's digit_images) stands with its top left
// corner at (x0, kDigitY) on page 0; -1 when none does.
inline int digit_at(const pc98::Machine& m, int x0) {
  for (int k = 1; k <= 9; k++) {
    const uint8_t* img = digit_images + k * pattern_format::kSlotBytes;
    int w = img[0] | img[1] << 8;
    int h = img[2] | img[3] << 8;
    if (w <= 0 || h <= 0 || w > 64 || h > 64) continue;
    int row_bytes = (w + 7) / 8;
    bool same = true;
    for (int y = 0; y < h && same; y++) {
      for (int x = 0; x < w && same; x++) {
        int colour = 0;
        for (int p = 0; p < 3; p++) {
          uint8_t b = img[4 + (p * h + y) * row_bytes + x / 8];
          if (b & (0x80 >> (x % 8))) colour |= 1 << p;
        }
        same = m.graphics().dot(0, x0 + x, kDigitY + y) == colour;
      }
    }
    if (same) return k;
  }
  return -1;
}

// The key that answers a pair correctly for the task.
inline uint16_t right_key(int16_t mode, char left, char right) {
  bool left_asked = mode == kModeSmaller ? left < right : left > right;
  return left_asked ? pc98::keys::kNfer : pc98::keys::kXfer;
}

struct Trial {
  char left = 0, right = 0;
  pc98::Time ready;  // the ready key
  pc98::Time onset;  // the digits came on
};

struct Answer {
  uint16_t key;
  int ticks;  // the response time it is to be measured as (>= 2)
};

// Presses the ready key `ready_delay` after each ready prompt and answers the digits
// with plan(trial number from 0, the trial). Every trial is logged.
class Subject {
 public:
  using Plan = std::function<Answer(int, const Trial&)>;
  explicit Subject(Plan plan, pc98::Duration ready_delay = pc98::Duration::ms(400))
      : plan_(std::move(plan)), ready_delay_(ready_delay) {}

  void attach(host::HeadlessHost& host) {
    host.set_subject([this](pc98::Machine& m, pc98::Time now, host::HeadlessHost& h) { see(m, now, h); });
  }
  const std::vector<Trial>& trials() const { return trials_; }
  // Called at each ready prompt, before the ready key (for checks during the run).
  std::function<void(int)> on_ready;
  // Called whenever the machine waits, before the subject looks (for snapshots).
  std::function<void(pc98::Machine&)> watch;
  // Further presses relative to the ready key (keys thrown away in the pause, or
  // pressed before the digits come).
  std::function<std::vector<std::pair<pc98::Duration, uint16_t>>(int)> extra_presses;

 private:
  void see(pc98::Machine& m, pc98::Time now, host::HeadlessHost& h) {
    if (watch) watch(m);
    if (!waiting_for_digits_) {
      if (m.text().serial() == seen_serial_) return;
      seen_serial_ = m.text().serial();
      if (!m.text().shows(ready_ja_) && !m.text().shows(ready_en_)) return;
      int n = static_cast<int>(trials_.size());
      if (on_ready) on_ready(n);
      Trial t;
      t.ready = now + ready_delay_;
      h.press(pc98::keys::kSpace, t.ready);
      if (extra_presses) {
        for (const auto& [after, key] : extra_presses(n)) h.press(key, t.ready + after);
      }
      trials_.push_back(t);
      waiting_for_digits_ = true;
      return;
    }
    if (m.shown_page() != 0) return;
    Trial& t = trials_.back();
    t.onset = now;
    t.left = static_cast<char>('0' + digit_at(m, kLeftDigitX));
    t.right = static_cast<char>('0' + digit_at(m, kRightDigitX));
    Answer a = plan_(static_cast<int>(trials_.size()) - 1, t);
    // A key that arrives within fine period k is measured as k + 1 ticks.
    h.press(a.key, now + pc98::Duration::us(a.ticks * 1000 - 1500));
    waiting_for_digits_ = false;
    seen_serial_ = 0;
  }

  Plan plan_;
  pc98::Duration ready_delay_;
  const std::string ready_ja_ = ready(texts::kJapanese);  // read in either language
  const std::string ready_en_ = ready(texts::kEnglish);
  std::vector<Trial> trials_;
  bool waiting_for_digits_ = false;
  uint64_t seen_serial_ = 0;
};

// The four answers, each typed when its question shows and closed with Enter.
inline void answer_questions(host::HeadlessHost& host, const std::string& name, const std::string& age,
                             const std::string& sex, const std::string& run,
                             const texts::language& l = texts::kJapanese) {
  const std::pair<std::string, const std::string*> fields[] = {
      {question(0, l), &name}, {question(1, l), &age}, {question(2, l), &sex}, {question(3, l), &run}};
  for (const auto& [question, text] : fields) {
    host.when_text(question, text->empty() ? pc98::keys::kReturn : *pc98::keys::for_char((*text)[0]),
                   pc98::Duration::ms(800));
    if (text->empty()) continue;
    host.type(text->substr(1), pc98::Duration::ms(150));
    host.after(pc98::Duration::ms(300), pc98::keys::kReturn);
  }
}

}  // namespace subject
