// A machine for tests: the virtual PC-9801 on the headless host's virtual clock, with
// keys pressed at given machine times or by a script, the tone log, the changes of
// the page shown, the port trace (on from the start), and the text screen and frame.
// The machine is current from construction, so the primitives of pc98/dosrt.hpp
// work inside and outside run().
//
//   testsupport::Vm vm;
//   vm.key_at(pc98::Duration::ms(5), pc98::keys::kNfer);
//   int status = vm.run([] { ...the system's code... });
//   EXPECT_EQ(vm.writes(0x71), (std::vector<uint8_t>{0x70, 0x07}));
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <iconv.h>

#include "host/headless/headless.hpp"
#include "pc98/dosrt.hpp"
#include "pc98/keys.hpp"
#include "pc98/lio_rom.hpp"
#include "pc98/machine.hpp"
#include "pc98/memory.hpp"

namespace testsupport {

// A fixed start moment (Sunday 1 April 1990, 09:00:00.00), the 8 MHz series, the
// port trace on.
inline pc98::MachineConfig test_config(bool eight_mhz_series = true) {
  pc98::MachineConfig c;
  c.eight_mhz_series = eight_mhz_series;
  c.start = pc98::CivilTime{1990, 4, 1, 9, 0, 0, 0};
  c.trace_ports = true;
  return c;
}

// UTF-8 text as the Shift-JIS bytes the system prints (ASCII and escapes unchanged).
inline std::string sjis(const std::string& utf8) {
  iconv_t cd = iconv_open("CP932", "UTF-8");
  std::string out(utf8.size() * 2 + 4, '\0');
  char* in = const_cast<char*>(utf8.data());
  char* op = out.data();
  size_t il = utf8.size(), ol = out.size();
  size_t rc = iconv(cd, &in, &il, &op, &ol);
  iconv_close(cd);
  if (rc == static_cast<size_t>(-1)) return std::string();
  out.resize(out.size() - ol);
  return out;
}

inline pc98::Time at_ms(int64_t ms) { return pc98::Time() + pc98::Duration::ms(ms); }
inline pc98::Time at_us(int64_t us) { return pc98::Time() + pc98::Duration::us(us); }

// The steps the system's own code takes to drive the timer, for tests that play it:
// a vector pointed at a far address, IRQ0 unmasked at the master i8259, counter 0
// given a control word and a count (low byte, then high).
inline void set_vector(int n, uint16_t seg, uint16_t off) {
  pokew(0, static_cast<uint16_t>(4 * n), off);
  pokew(0, static_cast<uint16_t>(4 * n + 2), seg);
}
inline void set_vector(int n, uint32_t far_addr) { set_vector(n, fp_seg(far_addr), fp_off(far_addr)); }
// As the program's start-up does: vectors A0h-AFh pointed at the LIO ROM's entries,
// from the table the ROM carries.
inline void point_lio_vectors() {
  for (int k = 0; k < 16; ++k)
    set_vector(0xA0 + k, pc98::layout::kLioSegment,
               peekw(pc98::layout::kLioSegment, static_cast<uint16_t>(pc98::LioRom::kTable + 4 * k)));
}
inline void unmask_irq0() { outp(0x02, inp(0x02) & 0xFE); }
inline void load_counter0(uint8_t control, uint16_t count) {
  outp(0x77, control);
  outp(0x71, static_cast<uint8_t>(count));
  outp(0x71, static_cast<uint8_t>(count >> 8));
}

class Vm {
 public:
  explicit Vm(pc98::MachineConfig config = test_config()) : machine(host, std::move(config)) {
    machine.make_current();
  }

  host::HeadlessHost host;
  pc98::Machine machine;

  // Runs fn on the machine. Returns 0 when fn returns, or the status the run was
  // stopped with (kit::kExitIdle when it waited for a key that never came).
  int run(const std::function<void()>& fn) {
    return machine.run([&] {
      fn();
      return 0;
    });
  }

  // A key word entering the BIOS ring at machine time t (from power on).
  void key_at(pc98::Time t, uint16_t word) { host.press(word, t); }
  void key_at(pc98::Duration t, uint16_t word) { host.press(word, pc98::Time() + t); }

  pc98::Time now() const { return machine.now(); }

  // The port trace.
  const std::vector<pc98::PortAccess>& trace() const { return machine.port_trace(); }
  void clear_trace() { machine.clear_port_trace(); }
  // The bytes written to `port`, in order.
  std::vector<uint8_t> writes(uint16_t port) const {
    std::vector<uint8_t> out;
    for (const auto& a : machine.port_trace()) {
      if (a.write && a.port == port) out.push_back(a.value);
    }
    return out;
  }
  // The times of the writes to `port`.
  std::vector<pc98::Time> write_times(uint16_t port) const {
    std::vector<pc98::Time> out;
    for (const auto& a : machine.port_trace()) {
      if (a.write && a.port == port) out.push_back(a.at);
    }
    return out;
  }

  // Tones heard so far (one still sounding is closed at now()).
  std::vector<host::Tone> tones() const { return host.tones_until(machine.now()); }
  const std::vector<host::Presentation>& presentations() const { return host.presentations(); }

  // The text screen, row by row (UTF-8, trailing blanks cut), and the frame.
  std::string row(int r) const { return machine.text().row_utf8(r); }
  const pc98::TextCell& cell(int row, int column) const { return machine.text().cell(row, column); }
  pc98::Rgb pixel(int x, int y) { return machine.frame().pixel(x, y); }
  int dot(int page, int x, int y) const { return machine.graphics().dot(page, x, y); }
};

}  // namespace testsupport
