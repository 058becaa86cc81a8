// The beeper's sound through the default SDL audio device. The device's callback
// renders the square wave for the stretch of the timeline its buffer stands for,
// a few buffers behind real time, so each change sounds at its own time and every
// tone keeps its length to the sample.
#pragma once
#include <cstdint>
#include <string>

#include "host/sdl/realtime.hpp"
#include "host/sdl/square_wave.hpp"

namespace host {

class AudioOut {
 public:
  // Opens the default output device and starts it (silent until a change).
  explicit AudioOut(const MonotonicClock& clock);
  ~AudioOut();
  AudioOut(const AudioOut&) = delete;
  AudioOut& operator=(const AudioOut&) = delete;

  // False when there is no audio device; error() then says why.
  bool ok() const { return device_ != 0; }
  const std::string& error() const { return error_; }

  // From `at` on: sounding at `hz`, or silent. Safe while the device plays.
  void change(pc98::Time at, bool on, double hz);

 private:
  static constexpr int kLatencyBuffers = 5;  // about 53 ms
  // Silence this long (no change) before the stream may be set back on real time:
  // longer than the pauses inside the answer feedback.
  static constexpr pc98::Duration kQuiet = pc98::Duration::ms(250);
  static void callback(void* self, uint8_t* stream, int len);
  void fill(float* out, int n);

  const MonotonicClock& clock_;
  uint32_t device_ = 0;
  bool subsystem_ = false;
  std::string error_;
  int rate_ = 48000;
  int samples_ = 512;
  SquareWave wave_{48000, 0.2f};
  bool started_ = false;
  pc98::Time stream_time_;  // the timeline's time of the next sample rendered
  pc98::Time last_change_;  // stream time of the buffer that applied the last change
};

}  // namespace host
