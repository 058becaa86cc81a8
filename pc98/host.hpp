// What shows the machine: the one narrow interface between pc98/ and a host
// (host/sdl for a subject at a real screen, host/headless for tests and simulated
// subjects). The machine calls it; a host never reaches into the devices.
#pragma once
#include <cstdint>

#include "pc98/time.hpp"

namespace pc98 {

class Machine;

class Host {
 public:
  virtual ~Host() = default;

  // The machine has nothing to do until `deadline` (Time::never(): until input).
  // The host lets time pass up to the deadline, or less when input arrives first:
  // each key press is handed over as soon as the host knows it, with
  // m.key_press(word, at) (the machine keeps the presses to come in time order; one
  // at or before the deadline ends the wait by its time at the latest). Returns the
  // time reached (never past the deadline).
  // A host that can never deliver another event (a scripted run whose script is
  // used up, waiting forever) calls m.stop(status) instead and returns.
  virtual Time wait(Machine& m, Time now, Time deadline) = 0;

  // The shown page changed (GSCREEN). Returns the time at which the new picture is
  // on the screen (the live host presents it and waits for that); a host without a
  // screen returns `now`. Text changes are picked up by the host on its own, from
  // m.frame_serial(), during wait().
  virtual Time present(Machine& m, Time now) = 0;

  // The beeper changed: from `at` on it sounds at `hz` (on) or is silent (off).
  virtual void sound(Time at, bool on, double hz) = 0;

  // The program touched the screen for the first time (the first LIO or console
  // call). A live host opens its window here; false means no display, and the
  // machine stops the run with status 1.
  virtual bool open_display(Machine& m) { (void)m; return true; }
};

}  // namespace pc98
