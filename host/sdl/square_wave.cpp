/*
 * Queues beeper changes and turns them into samples: render() takes each change off the queue once
 * a sample reaches its time. Tone and phase persist between calls, so consecutive blocks join
 * smoothly.
 */
#include "host/sdl/square_wave.hpp"

#include <cmath>

namespace host {

SquareWave::SquareWave(int sample_rate, float amplitude) : rate_(sample_rate), amplitude_(amplitude) {}

void SquareWave::change(pc98::Time at, bool on, double hz) {
  if (!changes_.empty() && at < changes_.back().at) at = changes_.back().at;
  changes_.push_back({at, on, hz});
}

void SquareWave::render(float* out, int n, pc98::Time origin, int64_t first) {
  for (int i = 0; i < n; ++i) {
    const pc98::Time t = origin + pc98::Duration::ns((first + i) * 1000000000 / rate_);
    while (!changes_.empty() && changes_.front().at <= t) {
      const Change& c = changes_.front();
      // A tone starts on a fresh cycle, so equal tones sound alike.
      if (c.on && !on_) phase_ = 0;
      on_ = c.on;
      hz_ = c.hz;
      changes_.pop_front();
    }
    if (!on_ || hz_ <= 0) {
      out[i] = 0;
      continue;
    }
    out[i] = phase_ < 0.5 * rate_ ? amplitude_ : -amplitude_;
    phase_ += hz_;
    // At rate 48000 and 1000 Hz the phase wraps after 48 samples, 24 high and 24 low.
    if (phase_ >= rate_) phase_ = std::fmod(phase_, rate_);
  }
}

}  // namespace host
