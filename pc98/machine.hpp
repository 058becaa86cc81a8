// The virtual PC-9801: memory, the port bus and its devices, interrupts, the keyboard
// BIOS, the LIO ROM, the text screen and console, DOS services, on one timeline.
// One Machine runs one program (the system's code, through the primitives of
// pc98/dosrt.hpp) and talks to the outside only through its Host.
//
// Time: native code (the program, handlers, BIOS) runs in zero machine time; time
// moves only while the machine waits (halt(), a DOS input wait, a display switch
// that the host presents), and only forward. Inside an IRQ0 handler now() is the
// interrupt's scheduled time.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "pc98/dos_services.hpp"
#include "pc98/dosrt.hpp"
#include "pc98/frame.hpp"
#include "pc98/graphics.hpp"
#include "pc98/host.hpp"
#include "pc98/keyboard.hpp"
#include "pc98/lio_rom.hpp"
#include "pc98/memory.hpp"
#include "pc98/pic.hpp"
#include "pc98/pit.hpp"
#include "pc98/system_port.hpp"
#include "pc98/text_console.hpp"
#include "pc98/text_screen.hpp"
#include "pc98/time.hpp"
#include "kit/exit_status.hpp"

namespace pc98 {

struct MachineConfig {
  // The 8 MHz series: 0501h bit 7 set and the timer's input clock 1.9968 MHz. False:
  // bit 7 clear and 2.4576 MHz.
  bool eight_mhz_series = true;
  // DOS date and time at power on (machine time 0); none: the host's local time now.
  std::optional<CivilTime> start;
  bool trace_ports = false;
  std::string font_dir = "/usr/share/unifont";
};

struct PortAccess {
  Time at;
  uint16_t port = 0;
  uint8_t value = 0;
  bool write = false;
  bool operator==(const PortAccess&) const = default;
};

// The registers a service sees and hands back.
struct Cpu {
  REGS r{};
  SREGS s{};
  bool carry = false;
};

class Machine final : private PitObserver {
 public:
  explicit Machine(Host& host, MachineConfig config = {});
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // The primitives of dosrt.hpp act on the current machine.
  void make_current() { current_ = this; }
  static Machine* current() { return current_; }

  // Runs the program on this machine (made current) and returns its status, or the
  // status given to stop().
  int run(std::function<int()> program);
  // Ends the run from inside it (a host with no further events, a closed window).
  // It throws a StopRun that unwinds through whatever called it (the system's code,
  // handlers, the host's wait or present) up to run(), which alone catches it and
  // returns `status`. So code between run() and the host holds no resource that only
  // a normal return would free, and no one else catches (...) on that path.
  // REQUIRES: inside run() (outside it the process aborts).
  [[noreturn]] void stop(int status);
  bool running() const { return running_; }

  // ---- Host side.
  // A key press: the key word enters the BIOS ring at `at` (now() if earlier). The
  // machine keeps the presses still to come in time order (one queue for every host):
  // a host hands each key over as soon as it knows it, with its time stamp.
  void key_press(uint16_t word, Time at);
  // The time of the next press not yet in the ring; Time::never() when none is to come.
  Time next_key() const { return keys_.empty() ? Time::never() : keys_.front().at; }
  Time now() const { return now_; }
  // From inside Host::wait(): the host would do nothing at a later wait whose deadline
  // is before `until`, while the picture (frame_serial()) stays as it is, the beeper
  // does not change and no key is due by the deadline; the machine lets such waits
  // pass without calling it (time moves to the deadline, as the host would answer).
  // Each call of wait() ends the promise: the host gives it anew when it holds. So does
  // a change of *host_changes (the host's own count of what could end it, such as a
  // press from outside its wait), which must live as long as the host.
  void host_quiet_until(Time until, const uint64_t* host_changes) {
    quiet_until_ = until;
    quiet_serial_ = frame_serial();
    quiet_host_changes_ = host_changes;
    quiet_host_value_ = *host_changes;
  }
  // Changes whenever the picture would change (page shown, shown page drawn, text).
  uint64_t frame_serial() const { return text_.serial() + graphics_serial_; }
  // The frame, composed on request (only when the serial moved).
  const Frame& frame();
  Host& host() { return host_; }

  // ---- Readers (simulated subjects, tests).
  const TextScreen& text() const { return text_; }
  const Graphics& graphics() const { return graphics_; }
  int shown_page() const { return lio_.shown_page(); }
  const Memory& memory() const { return mem_; }
  Memory& memory() { return mem_; }
  bool interrupts_enabled() const { return if_; }
  const MachineConfig& config() const { return config_; }
  uint8_t mode_flip_flop() const { return port68_; }  // last byte written to port 68h
  uint64_t port68_writes() const { return port68_writes_; }
  // The DOS date and time at now().
  CivilTime dos_date_time() const { return dos_services_.clock_at(now_); }

  // ---- Devices (tests).
  Pit& pit() { return pit_; }
  Pic& pic() { return pic_; }
  SystemPort& system_port() { return sysport_; }
  Keyboard& keyboard() { return keyboard_; }
  LioRom& lio() { return lio_; }
  Console& console() { return console_; }
  Graphics& graphics_mut() {  // written behind the LIO's back: the picture may change
    ++graphics_serial_;
    return graphics_;
  }
  TextScreen& text_mut() { return text_; }

  // ---- Port trace: every inp/outp while on.
  void set_port_trace(bool on) { trace_on_ = on; }
  const std::vector<PortAccess>& port_trace() const { return trace_; }
  void clear_port_trace() { trace_.clear(); }

  // ---- The primitives behind dosrt.hpp.
  int int86(int n, const REGS* in, REGS* out, SREGS* seg);  // seg may be null (int86)
  void out(uint16_t port, uint8_t value) {
    // What a timer's tick writes (counter 0's control word and count, the EOI) is
    // kept on a short path; the rest, and the trace, in out_port().
    if (!trace_on_) [[likely]] {
      if (port == 0x71) {
        pit_.write_counter(0, value, now_);
        return;
      }
      if (port == 0x77) {
        pit_.write_control(value, now_);
        return;
      }
      if (port == 0x00) {
        if (value == 0x20) {
          pic_.end_of_interrupt();
        } else {
          pic_.write(port, value);
        }
        return;
      }
    }
    out_port(port, value);
  }
  uint8_t in(uint16_t port);
  void cli() { if_ = false; }
  void sti() { if_ = true; }
  void halt();
  uint16_t dseg() const { return layout::kDataSegment; }
  void* dseg_alloc(uint16_t size);
  uint16_t dseg_offset(const void* p) const;
  uint32_t code_address(native_routine fn);

  // ---- For the machine's own services.
  Cpu& cpu() { return cpu_; }
  // Waits as halt() does, with interrupts enabled for the wait (a BIOS or DOS service
  // that waits). Returns once an interrupt was taken or a key reached the ring.
  void wait_for_interrupt();
  // The first touch of the screen: asks the host to open its display.
  void touch_display();

 private:
  struct CodeEntry {
    native_routine routine = nullptr;
    void (*service)(Machine&, int arg) = nullptr;
    int arg = 0;
  };
  struct PendingKey {
    Time at;
    uint16_t word;
  };
  struct StopRun {
    int status;
  };

  struct VectorCache {
    uint32_t target = 0xFFFFFFFF;  // linear address the vector held when cached
    const CodeEntry* entry = nullptr;
  };

  void power_on();
  void register_service(uint16_t seg, uint16_t off, void (*service)(Machine&, int), int arg);
  // keep_registers: a service entry's writes to the registers are undone (an interrupt).
  bool dispatch(int n, bool keep_registers = false);
  bool take_irq0();
  // Moves time to t (>= now), bringing due keys into the ring and timer interrupts
  // to the controller in time order. Returns the number of keys that came.
  int advance_to(Time t);
  // The timer's outputs, wired here: counter 0 to IRQ0's schedule, counter 1 to the beeper.
  void irq0_next(Time next) override { irq0_at_ = next; }
  void tone_changed(double hz) override;
  void update_sound();
  [[gnu::noinline]] void trace(uint16_t port, uint8_t value, bool write);
  void out_port(uint16_t port, uint8_t value);
  static void lio_entry(Machine& m, int k);
  static void bios_iret(Machine& m, int);
  static void bios_timer(Machine& m, int);
  static void dos_entry(Machine& m, int);
  static void console_entry(Machine& m, int);

  Host& host_;
  MachineConfig config_;
  Memory mem_;
  Pit pit_;
  Pic pic_;
  SystemPort sysport_;
  Keyboard keyboard_;
  Graphics graphics_;
  LioRom lio_;
  TextScreen text_;
  Console console_;
  DosServices dos_services_;
  Cpu cpu_;
  bool if_ = true;
  Time now_;
  std::deque<PendingKey> keys_;
  std::unordered_map<uint32_t, CodeEntry> code_;           // by linear address (nodes stay put)
  VectorCache vector_cache_[256];
  std::unordered_map<native_routine, uint32_t> routines_;  // far address of each routine
  uint16_t next_code_offset_ = 0x0100;
  uint32_t dseg_next_ = 0;
  uint8_t port68_ = 0;
  uint64_t port68_writes_ = 0;
  bool trace_on_ = false;
  std::vector<PortAccess> trace_;
  uint64_t graphics_serial_ = 0;
  std::unique_ptr<Frame> frame_;  // made on the first request
  bool display_open_ = false;
  bool running_ = false;
  Time irq0_at_ = Time::never();  // counter 0's next interrupt, as the timer reports it
  double tone_hz_ = 0;             // counter 1's square wave as the timer reports it; 0: stopped
  bool sound_on_ = false;
  double sound_hz_ = 0;
  Time quiet_until_;  // host_quiet_until(): no promise while it is not after a deadline
  uint64_t quiet_serial_ = 0;
  const uint64_t* quiet_host_changes_ = nullptr;
  uint64_t quiet_host_value_ = 0;

  static inline Machine* current_ = nullptr;
};

}  // namespace pc98
