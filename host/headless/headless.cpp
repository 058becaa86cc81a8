#include "host/headless/headless.hpp"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "kit/output_file.hpp"
#include "kit/png_encode.hpp"
#include "pc98/keys.hpp"

namespace host {

using pc98::Duration;
using pc98::Time;

void HeadlessHost::after(Duration delay, uint16_t key) {
  ++changes_;
  steps_.push_back(Step{delay, {}, key});
}

void HeadlessHost::when(Condition condition, uint16_t key, Duration delay) {
  ++changes_;
  steps_.push_back(Step{delay, std::move(condition), key});
}

void HeadlessHost::when_text(const std::string& utf8, uint16_t key, Duration delay) {
  // Looked at again only when the text screen changed.
  struct Memo {
    uint64_t serial = 0;
    bool result = false;
  };
  // Shared, because copying a std::function copies its captures, and every copy must see the same
  // memo.
  auto memo = std::make_shared<Memo>();
  when(
      [utf8, memo](pc98::Machine& m) {
        uint64_t s = m.text().serial();
        if (s != memo->serial) {
          memo->serial = s;
          memo->result = m.text().shows(utf8);
        }
        return memo->result;
      },
      key, delay);
}

void HeadlessHost::when_page_shown(int page, uint16_t key, Duration delay) {
  when([page](pc98::Machine& m) { return m.shown_page() == page; }, key, delay);
}

void HeadlessHost::type(const std::string& ascii, Duration gap) {
  for (char c : ascii) {
    // A character without a key adds no step, so it leaves no extra gap either.
    if (auto w = pc98::keys::for_char(c)) after(gap, *w);
  }
}

void HeadlessHost::press(uint16_t key, Time at) {
  ++changes_;  // a press from outside the subject comes at the next wait, as always
  pressed_.push_back(Press{at, key, false});
}

void HeadlessHost::hand_over(pc98::Machine& m, Time now) {
  // In the order of their times, so that presses that are both already due keep it.
  std::stable_sort(pressed_.begin(), pressed_.end(), [](const Press& a, const Press& b) { return a.at < b.at; });
  for (const Press& p : pressed_) {
    m.key_press(p.key, p.at);
    // A delay step armed late can have a time already past; its key then counts as coming now,
    // which is what wait() compares with.
    if (p.from_script) script_key_at_ = std::max(p.at, now);
  }
  pressed_.clear();
}

void HeadlessHost::arm_steps(pc98::Machine& m, Time now) {
  while (!script_key_queued_ && step_ < steps_.size()) {
    const Step& s = steps_[step_];
    Time at;
    if (!s.condition) {
      // Counted from the previous script key, not from this wait: a key at 2000 ms and a delay of
      // 300 ms give 2300 ms.
      at = last_fired_ + s.delay;
    } else if (s.condition(m)) {
      at = now + s.delay;
    } else {
      // The step stays current, so it is tried again at the next wait and holds back those behind
      // it.
      return;
    }
    pressed_.push_back(Press{at, s.key, true});
    script_key_queued_ = true;
    ++step_;
  }
}

Time HeadlessHost::wait(pc98::Machine& m, Time now, Time deadline) {
  arm_steps(m, now);
  if (subject_) subject_(m, now, *this);
  // Nothing this wait will change at a later one with the same picture: no script
  // step to come, no press of the subject's (the quiet ends at the idle stop below and
  // at the time limit).
  const bool quiet = script_done() && pressed_.empty() && (!subject_ || subject_reads_picture_only_);
  hand_over(m, now);

  Time next = m.next_key();
  Time until = std::min(next, deadline);
  if (!until.is_never() && until > time_limit_) m.stop(kit::kExitTimeLimit);
  if (!next.is_never() && next <= deadline) {
    // The machine moves on to the next key: the script's, when it is that one.
    if (script_key_queued_ && script_key_at_ <= next) {
      script_key_queued_ = false;
      last_fired_ = next;
    }
    last_change_ = next;
    return next;
  }
  if (deadline.is_never()) m.stop(kit::kExitIdle);

  // A wait past the time limit stops the run: the quiet ends before it.
  const Time limit = time_limit_.is_never() ? time_limit_ : time_limit_ + Duration::ns(1);
  if (!next.is_never()) {
    if (quiet) m.host_quiet_until(limit, &changes_);
    return deadline;
  }
  // Nothing to press: stop a program that polls a timer for ever without a change.
  if (m.frame_serial() != seen_serial_ || tones_.size() != seen_tones_) {
    seen_serial_ = m.frame_serial();
    seen_tones_ = tones_.size();
    last_change_ = now;
  }
  if (now - last_change_ >= idle_limit_) m.stop(kit::kExitIdle);
  if (quiet) m.host_quiet_until(std::min(limit, last_change_ + idle_limit_), &changes_);
  return deadline;
}

Time HeadlessHost::present(pc98::Machine& m, Time now) {
  Presentation p{now, m.shown_page(), nullptr};
  if (keep_frames_) p.frame = std::make_shared<const pc98::Frame>(m.frame());
  presentations_.push_back(std::move(p));
  return now;
}

void HeadlessHost::sound(Time at, bool on, double hz) {
  // A new frequency while sounding ends one tone and starts another: on at 100 ms, changed at 150,
  // off at 200 logs two tones of 50 ms. Tones of no length are dropped.
  if (sounding_ && at > tone_start_) tones_.push_back(Tone{tone_start_, at - tone_start_, tone_hz_});
  sounding_ = on;
  tone_start_ = at;
  tone_hz_ = hz;
}

std::vector<Tone> HeadlessHost::tones_until(Time end) const {
  std::vector<Tone> out = tones_;
  if (sounding_ && end > tone_start_) out.push_back(Tone{tone_start_, end - tone_start_, tone_hz_});
  return out;
}

bool HeadlessHost::write_png(const pc98::Frame& frame, const std::string& path, std::string* error) {
  return write_png(frame.rgb, pc98::Frame::kWidth, pc98::Frame::kHeight, path, error);
}

bool HeadlessHost::write_png(const std::vector<uint8_t>& rgb, int w, int h, const std::string& path,
                             std::string* error) {
  std::string bytes;
  if (!kit::encode_png(rgb.data(), w, h, 3, &bytes)) {
    if (error != nullptr) *error = "the picture could not be made";
    return false;
  }
  // Written by the kit's output rule: whole or not at all.
  std::string why;
  return kit::write_file_whole(path, bytes, error != nullptr ? error : &why);
}

std::vector<uint8_t> HeadlessHost::on_screen(const pc98::Frame& frame, int w, int h, DotShape shape) {
  // Starts black, so the borders need no drawing. At 1920 x 1080 with original dots the picture is
  // 1440 wide from x = 240, and its first dots span 2, 2 and 3 pixels.
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3, 0);
  const FrameRect r = fit_frame(w, h, shape).rect;
  for (int py = r.y; py < r.y + r.h; ++py) {
    const uint8_t* row = &frame.rgb[static_cast<size_t>(dot_y(r, py)) * pc98::Frame::kWidth * 3];
    uint8_t* out = &rgb[(static_cast<size_t>(py) * w + r.x) * 3];
    for (int px = r.x; px < r.x + r.w; ++px, out += 3) {
      const uint8_t* dot = row + static_cast<size_t>(dot_x(r, px)) * 3;
      out[0] = dot[0];
      out[1] = dot[1];
      out[2] = dot[2];
    }
  }
  return rgb;
}

}  // namespace host
