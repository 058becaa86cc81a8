#include "host/sdl/audio.hpp"

#include <SDL.h>
#include <dlfcn.h>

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
  want.samples = 480;  // 10 ms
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
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void AudioOut::change(pc98::Time at, bool on, double hz) {
  if (device_ == 0) return;
  SDL_LockAudioDevice(device_);
  wave_.change(at, on, hz);
  SDL_UnlockAudioDevice(device_);
}

void AudioOut::callback(void* self, uint8_t* stream, int len) {
  static_cast<AudioOut*>(self)->fill(reinterpret_cast<float*>(stream), len / static_cast<int>(sizeof(float)));
}

void AudioOut::fill(float* out, int n) {
  // The buffer stands for the stretch that began one buffer ago. The stream keeps
  // its own count of samples, so buffers join without gaps and a tone lasts its
  // length in samples; when the device's pace and real time have drifted apart by
  // more than a buffer (a stall, an underrun, a device clock off), the stream is
  // set back on real time, but only while silent, so no tone is cut or stretched.
  const pc98::Duration buffer = pc98::Duration::ns(static_cast<int64_t>(samples_) * 1000000000 / rate_);
  const pc98::Time wanted = clock_.now() - buffer;
  const bool drifted = stream_time_ - wanted > buffer || wanted - stream_time_ > buffer;
  if (!started_ || (drifted && !wave_.on())) {
    stream_time_ = wanted;
    started_ = true;
  }
  wave_.render(out, n, stream_time_);
  stream_time_ = stream_time_ + pc98::Duration::ns(static_cast<int64_t>(n) * 1000000000 / rate_);
}

}  // namespace host
