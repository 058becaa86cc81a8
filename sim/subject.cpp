#include "sim/subject.hpp"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#include "bradok/experiment/experiment.hpp"
#include "bradok/experiment/texts.hpp"
#include "pc98/keys.hpp"
#include "pc98/text_console.hpp"

namespace sim {

using pc98::Duration;
using pc98::Graphics;
using pc98::Time;

namespace {

// What the subject reads on the screen, and where: the texts bradok shows, in each of
// its languages, as they read on the screen.
struct Placed {
  int row;
  std::string text;
};
struct Reading {
  Placed questions[4];
  Placed task;  // the task line holds this word when the smaller digit is asked for
  Placed prompt;
};
Placed read_as_shown(const texts::placed& p) { return {p.row, pc98::shown_text(p.text)}; }
const std::vector<Reading>& readings() {
  static const std::vector<Reading> all = [] {
    std::vector<Reading> r;
    for (const texts::language* l : texts::kLanguages) {
      Reading x;
      for (int i = 0; i < 4; ++i) x.questions[i] = read_as_shown(l->questions[i]);
      x.task = {l->instructions[0].row, pc98::shown_text(l->task_word_smaller)};
      x.prompt = read_as_shown(l->ready_prompt);
      r.push_back(x);
    }
    return r;
  }();
  return all;
}
// The fixation dot's centre on the white page.
constexpr int kDotX = 319, kDotY = 199;
constexpr int kGreen = 4;

bool row_shows(const pc98::Machine& m, const Placed& p) {
  return m.text().row_utf8(p.row).find(p.text) != std::string::npos;
}

// The dots of the rectangle at (x, y) of `page`, w x h, in the image layout: each
// plane h rows of ceil(w / 8) bytes, the leftmost dot in bit 7, unused low bits clear.
void extract(const Graphics& g, int page, int x, int y, int w, int h, std::vector<uint8_t>* out) {
  const int row_bytes = (w + 7) / 8;
  out->assign(static_cast<size_t>(3) * h * row_bytes, 0);
  const int shift = x % 8;
  const uint8_t last_mask = static_cast<uint8_t>(0xFF << ((8 - w % 8) % 8));
  for (int p = 0; p < 3; ++p) {
    const uint8_t* plane = g.plane(page, p);
    for (int r = 0; r < h; ++r) {
      const uint8_t* src = plane + (y + r) * Graphics::kBytesPerLine + x / 8;
      const int src_left = Graphics::kBytesPerLine - x / 8;  // bytes of the line from src on
      uint8_t* dst = out->data() + (static_cast<size_t>(p) * h + r) * row_bytes;
      // Every byte but the last has its next one on the line: one 16-bit window each
      // (a shift of 0 takes nothing of the next).
      for (int i = 0; i + 1 < row_bytes; ++i)
        dst[i] = static_cast<uint8_t>((src[i] << 8 | src[i + 1]) >> (8 - shift));
      const int i = row_bytes - 1;
      uint8_t b = static_cast<uint8_t>(src[i] << shift);
      if (shift != 0 && i + 1 < src_left) b |= static_cast<uint8_t>(src[i + 1] >> (8 - shift));
      dst[i] = b & last_mask;
    }
  }
}

}  // namespace

Subject::Subject(const Answers& answers, const ModelParams& model, uint32_t seed, std::string snapshot_dir,
                 int snapshot_trial)
    : answers_(answers), model_(model, seed), snapshot_dir_(std::move(snapshot_dir)),
      snapshot_trial_(snapshot_trial) {}

void Subject::learn() {
  learned_ = true;
  if (digit_images == nullptr) return;
  // The ten images of the pattern file the program loaded: the subject knows them.
  for (int k = 0; k < 10; ++k) {
    const uint8_t* slot = digit_images + k * pattern_format::kSlotBytes;
    Learned& l = images_[k];
    l.width = slot[0] | slot[1] << 8;
    l.height = slot[2] | slot[3] << 8;
    const long size = 4 + 3L * l.height * ((l.width + 7) / 8);
    if (l.width <= 0 || l.height <= 0 || size > pattern_format::kSlotBytes) {
      l.width = l.height = 0;  // not an image the screen could show
      continue;
    }
    l.bytes.assign(slot, slot + size);
    // Dots beyond the width are not drawn: leave them out of the comparison.
    const int row_bytes = (l.width + 7) / 8;
    const uint8_t last_mask = static_cast<uint8_t>(0xFF << ((8 - l.width % 8) % 8));
    for (int row = 0; row < 3 * l.height; ++row) l.bytes[4 + row * row_bytes + row_bytes - 1] &= last_mask;
  }
}

int Subject::recognise(const pc98::Machine& m, int x, int y) const {
  const int page = m.shown_page();
  if (page < 0) return -1;
  // The area as a learned image would cover it, taken again only for another size
  // (the ten images are normally of one size).
  std::vector<uint8_t>& area = area_;
  int area_w = -1, area_h = -1;
  auto take = [&](const Learned& l) {
    if (l.width != area_w || l.height != area_h) {
      extract(m.graphics(), page, x, y, l.width, l.height, &area);
      area_w = l.width, area_h = l.height;
    }
  };
  auto fits = [&](const Learned& l) {
    return l.width > 0 && x + l.width <= Graphics::kWidth && y + l.height <= Graphics::kHeight;
  };
  for (int k = 0; k < 10; ++k) {
    if (!fits(images_[k])) continue;
    take(images_[k]);
    if (std::memcmp(area.data(), images_[k].bytes.data() + 4, area.size()) == 0) return k;
  }
  // No exact match: the closest, if only a few dots are off (beyond a tenth it is no digit).
  int best = -1;
  long best_diff = 0;
  for (int k = 0; k < 10; ++k) {
    if (!fits(images_[k])) continue;
    take(images_[k]);
    long diff = 0;
    for (size_t i = 0; i < area.size(); ++i)
      diff += std::popcount(static_cast<uint8_t>(area[i] ^ images_[k].bytes[4 + i]));
    if (best < 0 || diff < best_diff) best = k, best_diff = diff;
  }
  if (best >= 0 && best_diff * 10 > 3L * images_[best].width * images_[best].height) return -1;
  return best;
}

void Subject::type_answer(Time start, const std::string& text, host::HeadlessHost& host) {
  Time t = start;
  for (char c : text) {
    if (auto word = pc98::keys::for_char(c)) host.press(*word, t);
    t = t + Duration::ms(model_.keystroke_delay_ms());
  }
  host.press(pc98::keys::kReturn, t);
}

void Subject::snapshot(pc98::Machine& m, const char* phase) {
  if (snapshot_dir_.empty()) return;
  const std::string base = snapshot_dir_ + "/" + phase;
  if (!host::HeadlessHost::snapshot_png(m, base + ".png")) log_.snapshot_failed = true;
  else log_.snapshots.push_back(base + ".png");
  const std::string text = host::HeadlessHost::text_snapshot(m);
  FILE* f = std::fopen((base + ".txt").c_str(), "wb");
  if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0) {
    log_.snapshot_failed = true;
  } else {
    log_.snapshots.push_back(base + ".txt");
  }
}

void Subject::look(pc98::Machine& m, Time now, host::HeadlessHost& host) {
  // The text screen is read again only when it changed.
  const uint64_t serial = m.text().serial();
  const bool text_changed = serial != text_serial_;
  text_serial_ = serial;

  switch (phase_) {
    case Phase::kEntry: {
      if (!text_changed) return;
      if (next_question_ == 0) {
        // The language is the one whose first question shows.
        language_ = -1;
        for (size_t i = 0; i < readings().size() && language_ < 0; ++i)
          if (row_shows(m, readings()[i].questions[0])) language_ = static_cast<int>(i);
        if (language_ < 0) return;
      }
      const Reading& reading = readings()[language_];
      if (!row_shows(m, reading.questions[next_question_])) return;
      const std::string* answer[4] = {&answers_.name, &answers_.age, &answers_.sex, &answers_.run};
      Time start = now;
      if (next_question_ == 0) {
        task_smaller_ = row_shows(m, reading.task);
        snapshot(m, "instructions");
        start = now + Duration::ms(model_.reading_delay_ms());
      }
      type_answer(start + Duration::ms(model_.think_delay_ms()), *answer[next_question_], host);
      if (++next_question_ == 4) phase_ = Phase::kAwaitPrompt;
      return;
    }
    case Phase::kAwaitPrompt: {
      if (text_changed) prompt_shown_ = row_shows(m, readings()[language_].prompt);
      if (!prompt_shown_) return;
      ++log_.trials;
      if (log_.trials == snapshot_trial_) snapshot(m, "ready");
      host.press(pc98::keys::kSpace, now + Duration::ms(model_.ready_delay_ms()));
      fixation_taken_ = false;
      phase_ = Phase::kAwaitOnset;
      return;
    }
    case Phase::kAwaitOnset: {
      const int page = m.shown_page();
      if (page == 1 && log_.trials == snapshot_trial_ && !fixation_taken_ &&
          m.graphics().dot(1, kDotX, kDotY) == kGreen) {
        fixation_taken_ = true;
        snapshot(m, "fixation");
      }
      if (page != 0) return;
      // The digits are on the screen now: read them and answer.
      if (!learned_) learn();
      const int left = recognise(m, kLeftDigitX, kDigitY);
      const int right = recognise(m, kRightDigitX, kDigitY);
      const facts::Task task = task_smaller_ ? facts::Task::kSmaller : facts::Task::kLarger;
      Response r;
      if (left >= 1 && right >= 1 && left != right) {
        r = model_.respond(task, left, right);
      } else {
        ++log_.unrecognised;  // a guess, as slow as the hardest pair, either key
        r = model_.coin() ? model_.respond(task, 1, 2) : model_.respond(task, 2, 1);
      }
      if (log_.trials == snapshot_trial_) snapshot(m, "digits");
      // The clock counts the onset's tick as 1: a key pressed rt - 1 ms after the onset
      // is recorded as rt.
      host.press(r.key_word, now + Duration::ms(r.rt_ms - 1));
      prompt_shown_ = false;
      text_serial_ = 0;  // the next prompt is looked for afresh
      phase_ = Phase::kAwaitPrompt;
      return;
    }
  }
}

}  // namespace sim
