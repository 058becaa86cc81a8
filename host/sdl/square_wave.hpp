// The beeper as a square wave: the changes Host::sound reports, turned into
// samples on the machine's timeline. Pure computation; the audio device
// (audio.hpp) feeds it the times its buffers stand for.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>

#include "pc98/time.hpp"

namespace host {

class SquareWave {
 public:
  // REQUIRES: sample_rate > 0, amplitude in [0, 1].
  SquareWave(int sample_rate, float amplitude);

  // From `at` on the beeper sounds at `hz` (on) or is silent. Changes are kept
  // in time order; one earlier than a change already queued takes effect with it.
  void change(pc98::Time at, bool on, double hz);

  // Fills out[0..n) with samples first .. first + n - 1 of a stream whose sample 0
  // is at `origin`: sample k stands for origin + k / sample_rate s (to the
  // nanosecond below), so a stretch of whole milliseconds at 48 kHz is always the
  // same number of samples. Changes at or before a sample's time apply from that
  // sample on; a change in the past applies from out[0].
  void render(float* out, int n, pc98::Time origin, int64_t first = 0);

  bool on() const { return on_; }
  double hz() const { return hz_; }
  size_t queued() const { return changes_.size(); }
  // A change is queued for a time before t.
  bool change_before(pc98::Time t) const { return !changes_.empty() && changes_.front().at < t; }

 private:
  struct Change {
    pc98::Time at;
    bool on;
    double hz;
  };
  int rate_;
  float amplitude_;
  std::deque<Change> changes_;
  bool on_ = false;
  double hz_ = 0;
  double phase_ = 0;  // in cycles times the sample rate, [0, rate)
};

}  // namespace host
