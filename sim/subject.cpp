#include "sim/subject.hpp"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <functional>
#include <utility>

#include "bradok/experiment/experiment.hpp"
#include "bradok/experiment/texts.hpp"
#include "kit/output_file.hpp"
#include "pc98/keys.hpp"
#include "pc98/lio_image.hpp"
#include "pc98/text_console.hpp"
#include "sim/program_door.hpp"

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

bool row_shows(const pc98::Machine& m, const Placed& p) {
  return m.text().row_utf8(p.row).find(p.text) != std::string::npos;
}

// The dots of the rectangle at (x, y) of `page`, w x h, as an image's planes.
void extract(const Graphics& g, int page, int x, int y, int w, int h, std::vector<uint8_t>* out) {
  out->resize(lio_image::image_bytes(w, h) - lio_image::kHeaderBytes);
  g.copy_rect(page, x, y, w, h, out->data());
}

}  // namespace

Subject::Subject(const Answers& answers, const ModelParams& model, uint32_t seed, std::string snapshot_dir,
                 int snapshot_trial)
    : answers_(answers), model_(model, seed), snapshot_dir_(std::move(snapshot_dir)),
      snapshot_trial_(snapshot_trial) {}

void Subject::learn(const pc98::Machine& m) {
  learned_ = true;
  const uint8_t* images = door::digit_images(m);
  if (images == nullptr) return;
  // The ten images of the pattern file the program loaded: the subject knows them.
  for (int k = 0; k < 10; ++k) {
    const uint8_t* slot = images + k * pattern_format::kSlotBytes;
    Learned& l = images_[k];
    l.width = lio_image::width(slot);
    l.height = lio_image::height(slot);
    const size_t size = lio_image::image_bytes(l.width, l.height);
    if (l.width <= 0 || l.height <= 0 || size > static_cast<size_t>(pattern_format::kSlotBytes)) {
      l.width = l.height = 0;  // not an image the screen could show
      continue;
    }
    l.bytes.assign(slot, slot + size);
    // Dots beyond the width are not drawn: leave them out of the comparison.
    const size_t row_bytes = lio_image::row_bytes(l.width);
    const uint8_t last_mask = lio_image::last_byte_mask(l.width);
    for (int row = 0; row < lio_image::kPlanes * l.height; ++row)
      l.bytes[lio_image::kHeaderBytes + row * row_bytes + row_bytes - 1] &= last_mask;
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
    if (std::memcmp(area.data(), images_[k].bytes.data() + lio_image::kHeaderBytes, area.size()) == 0) return k;
  }
  // No exact match: the closest, if only a few dots are off (beyond a tenth it is no digit).
  int best = -1;
  long best_diff = 0;
  for (int k = 0; k < 10; ++k) {
    if (!fits(images_[k])) continue;
    take(images_[k]);
    long diff = 0;
    for (size_t i = 0; i < area.size(); ++i)
      diff += std::popcount(static_cast<uint8_t>(area[i] ^ images_[k].bytes[lio_image::kHeaderBytes + i]));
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
  if (snapshot_dir_.empty() || log_.snapshot_failed) return;
  const std::string base = snapshot_dir_ + "/" + phase;
  const std::string text = host::HeadlessHost::text_snapshot(m);
  const std::pair<std::string, std::function<bool(const std::string&, std::string*)>> files[] = {
      {base + ".png",
       [&m](const std::string& to, std::string* why) { return host::HeadlessHost::snapshot_png(m, to, why); }},
      {base + ".txt",
       [&text](const std::string& to, std::string* why) { return kit::write_file_whole(to, text, why); }}};
  for (const auto& [path, write] : files) {
    std::string why;
    if (!write(path, &why)) {
      log_.snapshot_failed = true;
      log_.snapshot_error = "the snapshot " + path + " could not be written: " + why;
      return;
    }
    log_.snapshots.push_back(path);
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
          m.graphics().dot(1, kFixationX, kFixationY) == kFixationColour) {
        fixation_taken_ = true;
        snapshot(m, "fixation");
      }
      if (page != 0) return;
      // The digits are on the screen now: read them and answer.
      if (!learned_) learn(m);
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
