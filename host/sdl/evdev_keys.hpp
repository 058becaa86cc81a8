// Kernel time stamps of the response keys (NFER and XFER: Muhenkan or Left Alt,
// Henkan or Right Alt) read straight from input devices (/dev/input/event*, which a
// lab PC opens to the `input` group). The keys themselves still come through the
// window, so only a press the window was given counts; these records only time it.
//
// Devices are read without being grabbed and set to stamp with CLOCK_MONOTONIC. A
// source that is no device (a pipe or a file of `struct input_event` records, for
// tests and recordings) is taken as stamped with CLOCK_MONOTONIC already. A record
// stamped after the moment it was read shows a clock other than ours: from then
// on no stamp of that source is used.
#pragma once
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "host/sdl/key_stamp.hpp"

namespace host {

class EvdevKeys {
 public:
  EvdevKeys() = default;
  ~EvdevKeys();
  EvdevKeys(const EvdevKeys&) = delete;
  EvdevKeys& operator=(const EvdevKeys&) = delete;

  // Opens every event device in `dir` that has one of the response keys and can be
  // read. Returns how many it opened.
  int open_devices(const std::string& dir = "/dev/input");
  // Takes `fd` as a source of records (its own: closed with this). It is made
  // non-blocking; a device is set to CLOCK_MONOTONIC, and refused (false, closed)
  // when it will not be.
  bool add(int fd, const std::string& name);
  // The sources in use, by name (the device paths).
  std::vector<std::string> names() const;
  bool any() const;

  // Reads every record waiting. `now_ns`: CLOCK_MONOTONIC after the reads.
  void drain(int64_t now_ns);
  // The kernel stamp of the press of key word `word` at or before `upper_ns` and
  // at most `pairing_ns` before it, the oldest such; presses older than that are
  // dropped (the window was not given them). Later presses stay for their keys.
  std::optional<int64_t> take(uint16_t word, int64_t upper_ns, int64_t pairing_ns);

  // The key word a key code of linux/input-event-codes.h stands for here, or 0.
  static uint16_t word_of(uint16_t code);
  // NFER or XFER: the keys these stamps are for.
  static bool is_response_key(uint16_t word);

 private:
  struct Source {
    int fd = -1;
    std::string name;
    std::vector<unsigned char> partial;  // the start of a record not yet read whole
    bool trusted = true;
  };
  struct Press {
    uint16_t word;
    int64_t at_ns;
    size_t source;
  };
  void read_source(size_t index, int64_t now_ns);

  std::vector<Source> sources_;
  std::deque<Press> presses_;
};

// The time of a press of `word` read at `read_ns` with the X server's stamp `x_ms`
// (if any): its kernel stamp from `kernel` paired with it when it is a response
// key, then the stamper's choice.
KeyStamp time_press(KeyStamper& stamper, EvdevKeys& kernel, uint16_t word, int64_t read_ns,
                    std::optional<uint32_t> x_ms);

}  // namespace host
