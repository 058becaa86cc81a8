// The headless host: virtual time that jumps to the next event, keys from a script
// and from a simulated subject, the tone log, and snapshots of the frame (PNG) and
// of the text screen (UTF-8). For tests and simulated runs; a whole run takes
// milliseconds.
//
// Script: steps taken in order. A step is armed when the previous step's key has been
// pressed (the first at time 0). A delay step presses its key `delay` after that; a
// condition step presses its key `delay` after the first wait of the machine at which
// its condition holds (conditions are looked at whenever the machine waits).
//
// The subject is called whenever the machine waits, with the machine and the time,
// and may press keys at times >= now (press()).
//
// When the machine waits for input only (no timer running) and no key is to come,
// the run is stopped with kit::kExitIdle; likewise when keys are all used up and the
// screen and the beeper have not changed for the idle limit of machine time (a
// program polling a running timer for ever). kit::kExitTimeLimit when machine time
// would pass the time limit.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/fit.hpp"
#include "pc98/frame.hpp"
#include "pc98/host.hpp"
#include "pc98/machine.hpp"
#include "pc98/time.hpp"
#include "kit/exit_status.hpp"

namespace host {

struct Tone {
  pc98::Time start;
  pc98::Duration length;
  double hz = 0;
};

struct Presentation {
  pc98::Time at;
  int shown_page = -1;
  std::shared_ptr<const pc98::Frame> frame;  // the new picture, with keep_frames(true)
};

class HeadlessHost : public pc98::Host {
 public:
  using Condition = std::function<bool(pc98::Machine&)>;
  using Subject = std::function<void(pc98::Machine& m, pc98::Time now, HeadlessHost& host)>;

  // ---- Script.
  void after(pc98::Duration delay, uint16_t key);
  void when(Condition condition, uint16_t key, pc98::Duration delay = {});
  // The text screen shows `utf8` somewhere in one of its rows.
  void when_text(const std::string& utf8, uint16_t key, pc98::Duration delay = {});
  // The page shown is `page` (-1: none).
  void when_page_shown(int page, uint16_t key, pc98::Duration delay = {});
  // One delay step per character of ASCII text (pc98::keys::for_char), `gap` apart.
  void type(const std::string& ascii, pc98::Duration gap);
  bool script_done() const { return step_ >= steps_.size() && !script_key_queued_; }

  // ---- Subject and direct presses.
  // A subject that `reads_picture_only` acts on what the machine shows and on nothing
  // else: once a call presses no key, a later call that sees the same picture
  // (frame_serial()) would press none either. The host then lets the machine pass the
  // waits between without calling it (a run waits mostly for keys, tick by tick).
  void set_subject(Subject subject, bool reads_picture_only = false) {
    ++changes_;
    subject_ = std::move(subject);
    subject_reads_picture_only_ = reads_picture_only;
  }
  // A key press at `at` (taken as the machine's now when earlier).
  void press(uint16_t key, pc98::Time at);

  void set_idle_limit(pc98::Duration d) { idle_limit_ = d; }  // default 60 s
  void set_time_limit(pc98::Time t) { time_limit_ = t; }      // default never

  // ---- Logs.
  // Finished tones (a tone still sounding is in tones_until()).
  const std::vector<Tone>& tones() const { return tones_; }
  std::vector<Tone> tones_until(pc98::Time end) const;
  bool sounding() const { return sounding_; }
  // Every change of the page shown, with its time.
  const std::vector<Presentation>& presentations() const { return presentations_; }
  // Keep a copy of the frame with each presentation (off by default: 750 KB each).
  void keep_frames(bool on) { keep_frames_ = on; }

  // ---- Snapshots.
  static bool write_png(const pc98::Frame& frame, const std::string& path, std::string* error = nullptr);
  // RGB rows top down, w x h pixels. REQUIRES: rgb.size() == 3 * w * h.
  static bool write_png(const std::vector<uint8_t>& rgb, int w, int h, const std::string& path,
                        std::string* error = nullptr);
  // The frame as a screen of w x h pixels shows it (fit.hpp), as RGB rows top down:
  // the live host's picture on that screen, each pixel the dot under its centre
  // (a renderer may round a boundary a pixel the other way). REQUIRES: w > 0, h > 0.
  static std::vector<uint8_t> on_screen(const pc98::Frame& frame, int w, int h, DotShape shape);
  static bool snapshot_png(pc98::Machine& m, const std::string& path, std::string* error = nullptr) {
    return write_png(m.frame(), path, error);
  }
  // The 25 rows of the text screen as a person reads them, each ending in LF.
  static std::string text_snapshot(const pc98::Machine& m) { return m.text().utf8(); }

  // ---- pc98::Host.
  pc98::Time wait(pc98::Machine& m, pc98::Time now, pc98::Time deadline) override;
  pc98::Time present(pc98::Machine& m, pc98::Time now) override;
  void sound(pc98::Time at, bool on, double hz) override;

 private:
  struct Step {
    pc98::Duration delay;
    Condition condition;  // empty: a delay step
    uint16_t key = 0;
  };
  struct Press {
    pc98::Time at;
    uint16_t key;
    bool from_script;
  };
  void arm_steps(pc98::Machine& m, pc98::Time now);
  // Hands the presses made since the last wait to the machine, which keeps them in
  // time order; notes when the script's key will have come.
  void hand_over(pc98::Machine& m, pc98::Time now);

  std::vector<Step> steps_;
  size_t step_ = 0;
  bool script_key_queued_ = false;
  pc98::Time last_fired_;
  pc98::Time script_key_at_;     // when the script's key handed over comes
  std::vector<Press> pressed_;   // presses not yet handed to the machine
  Subject subject_;
  bool subject_reads_picture_only_ = false;
  // Presses, script steps and subjects given from outside a wait: each ends the
  // machine's quiet (Machine::host_quiet_until).
  uint64_t changes_ = 0;
  pc98::Duration idle_limit_ = pc98::Duration::ms(60000);
  pc98::Time time_limit_ = pc98::Time::never();
  uint64_t seen_serial_ = 0;
  size_t seen_tones_ = 0;
  pc98::Time last_change_;
  std::vector<Tone> tones_;
  bool sounding_ = false;
  pc98::Time tone_start_;
  double tone_hz_ = 0;
  std::vector<Presentation> presentations_;
  bool keep_frames_ = false;
};

}  // namespace host
