#include "host/sdl/audio.hpp"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace host {
namespace {

// ALSA reports a missing sound card on standard error itself, line after line.
// While the device is being opened its reports are dropped: the host says what
// matters in one line.
class QuietAlsa {
 public:
  QuietAlsa() : lib_(dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL)) {
    if (lib_) set_ = reinterpret_cast<SetHandler>(dlsym(lib_, "snd_lib_error_set_handler"));
    if (set_) set_(&drop);
  }
  ~QuietAlsa() {
    if (set_) set_(nullptr);
    if (lib_) dlclose(lib_);
  }
  QuietAlsa(const QuietAlsa&) = delete;
  QuietAlsa& operator=(const QuietAlsa&) = delete;

 private:
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  static void drop(const char*, int, const char*, int, const char*, ...) {}
  void* lib_;
  SetHandler set_ = nullptr;
};

}  // namespace

AudioOut::AudioOut(const MonotonicClock& clock) : clock_(clock) {
  const QuietAlsa quiet;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error_ = SDL_GetError();
    return;
  }
  subsystem_ = true;
  SDL_AudioSpec want{};
  want.freq = 48000;
  want.format = AUDIO_F32SYS;
  want.channels = 1;
  want.samples = 512;
  want.callback = &AudioOut::callback;
  want.userdata = this;
  SDL_AudioSpec have{};
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                                SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
  if (device_ == 0) {
    error_ = SDL_GetError();
    return;
  }
  rate_ = have.freq;
  samples_ = have.samples;
  wave_ = SquareWave(rate_, 0.2f);
  SDL_PauseAudioDevice(device_, 0);
}

AudioOut::~AudioOut() {
  {
    const std::lock_guard<std::mutex> lock(mu_);
    closing_ = true;
  }
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void AudioOut::change(pc98::Time at, bool on, double hz) {
  if (device_ == 0) return;
  const std::lock_guard<std::mutex> lock(mu_);
  pending_.push_back(Pending{at, on, hz});
}

void AudioOut::reached(pc98::Time t) {
  const std::lock_guard<std::mutex> lock(mu_);
  reached_ = std::max(reached_, t);
  waiting_ = false;
}

void AudioOut::waiting(pc98::Time deadline) {
  const std::lock_guard<std::mutex> lock(mu_);
  waiting_ = true;
  deadline_ = deadline;
}

void AudioOut::awake() {
  // The host reads the time it stamps keys with after this returns, so every moment
  // a callback took as the present while the machine waited lies before the stamp.
  const std::lock_guard<std::mutex> lock(mu_);
  if (waiting_) reached_ = std::max(reached_, std::min(deadline_, clock_.now()));
  waiting_ = false;
}

void AudioOut::callback(void* self, uint8_t* stream, int len) {
  static_cast<AudioOut*>(self)->fill(reinterpret_cast<float*>(stream), len / static_cast<int>(sizeof(float)));
}

void AudioOut::fill(float* out, int n) {
  // The buffer stands for a stretch of the timeline a few buffers back, so changes
  // are queued before the stream reaches them even when callbacks come unevenly.
  // The stream counts its own samples, so buffers join without gaps and tones and
  // the pauses between them keep their lengths to the sample. After a longer
  // silence the stream is set back on real time, which no one can hear; until
  // then it keeps its pace, whatever the device's clock.
  const auto sample_time = [&](int64_t k) { return origin_ + pc98::Duration::ns(k * 1000000000 / rate_); };
  const pc98::Duration buffer = pc98::Duration::ns(static_cast<int64_t>(samples_) * 1000000000 / rate_);
  const pc98::Time wanted = clock_.now() - buffer * kLatencyBuffers;
  const pc98::Duration slack = pc98::Duration::ms(1);
  take_pending();
  const pc98::Time stream_time = sample_time(next_sample_);
  const bool drifted = stream_time - wanted > slack || wanted - stream_time > slack;
  const bool quiet = !wave_.on() && !wave_.change_before(wanted) && stream_time - last_change_ > kQuiet;
  if (!started_ || (drifted && quiet)) {
    origin_ = wanted;
    next_sample_ = 0;
    started_ = true;
  }
  // Every change inside the buffer must be known before it is rendered.
  const pc98::Time end = sample_time(next_sample_ + n);
  const pc98::Time give_up = clock_.now() + kMaxHold;
  while (!complete_until(end) && clock_.now() < give_up) std::this_thread::sleep_for(std::chrono::microseconds(500));
  take_pending();
  const size_t before = wave_.queued();
  wave_.render(out, n, origin_, next_sample_);
  next_sample_ += n;
  if (wave_.queued() != before) last_change_ = sample_time(next_sample_);
}

void AudioOut::take_pending() {
  const std::lock_guard<std::mutex> lock(mu_);
  for (const Pending& p : pending_) wave_.change(p.at, p.on, p.hz);
  pending_.clear();
}

bool AudioOut::complete_until(pc98::Time t) {
  const std::lock_guard<std::mutex> lock(mu_);
  if (closing_) return true;
  pc98::Time known = reached_;
  if (waiting_) known = std::max(known, std::min(deadline_, clock_.now()));
  return known >= t;
}

}  // namespace host
