// The beeper's sound through the default SDL audio device. The device's callback
// renders the square wave for the stretch of the timeline its buffer stands for,
// a few buffers behind real time, so each change sounds at its own time and every
// tone keeps its length to the sample. The host tells how far the machine's
// timeline is complete (reached, waiting); a buffer is rendered only once every
// change inside it has been reported, so a machine that runs late under load
// delays the sound instead of lengthening a tone.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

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
  // Every change before `t` has been reported (the machine has reached t).
  void reached(pc98::Time t);
  // The machine waits for input or `deadline`: until it is awake again, no change
  // comes before the present moment or the deadline, whichever is earlier.
  void waiting(pc98::Time deadline);
  void awake();

 private:
  static constexpr int kLatencyBuffers = 5;  // about 53 ms
  // The longest a buffer waits for the machine to catch up before it is rendered
  // anyway (a machine that has stopped).
  static constexpr pc98::Duration kMaxHold = pc98::Duration::ms(500);
  // Silence this long (no change) before the stream may be set back on real time:
  // longer than the pauses inside the answer feedback.
  static constexpr pc98::Duration kQuiet = pc98::Duration::ms(250);
  static void callback(void* self, uint8_t* stream, int len);
  void fill(float* out, int n);
  void take_pending();                  // hands the reported changes to wave_
  bool complete_until(pc98::Time t);    // every change before t has been reported

  const MonotonicClock& clock_;
  uint32_t device_ = 0;
  bool subsystem_ = false;
  std::string error_;
  int rate_ = 48000;
  int samples_ = 512;
  SquareWave wave_{48000, 0.2f};
  bool started_ = false;
  pc98::Time origin_;        // the timeline's time of the stream's sample 0
  int64_t next_sample_ = 0;  // the index of the next sample rendered
  pc98::Time last_change_;   // stream time of the buffer that applied the last change

  struct Pending {
    pc98::Time at;
    bool on;
    double hz;
  };
  // Shared between the machine's thread and the device's callback.
  std::mutex mu_;
  std::vector<Pending> pending_;  // changes not yet handed to wave_
  pc98::Time reached_;
  bool waiting_ = false;
  pc98::Time deadline_;
  bool closing_ = false;
};

}  // namespace host
