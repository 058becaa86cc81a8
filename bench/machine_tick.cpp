// How fast the headless host runs a 1 kHz tick load: an IRQ0 handler that reloads
// counter 0 in mode 0 with the fine count at every tick (as the clock module does)
// while the foreground halts in a polling loop. Prints machine seconds per host
// second.
#include <chrono>
#include <cstdio>

#include "host/headless/headless.hpp"
#include "pc98/dosrt.hpp"
#include "pc98/machine.hpp"

namespace {

uint16_t g_ticks = 0;
uint8_t g_status = 0;  // set by the handler; the foreground reads it after halt()

void fine_tick() {
  outp(0x77, 0x30);
  outp(0x71, 0x70);  // 1904: one tick a millisecond
  outp(0x71, 0x07);
  if (++g_ticks == 1000) {
    g_ticks = 0;
    g_status = 0x80;
  }
  (void)peekb(0, 0x0528);
  outp(0x00, 0x20);
}

double run_once(int machine_seconds) {
  host::HeadlessHost host;
  pc98::MachineConfig config;
  config.start = pc98::CivilTime{};
  pc98::Machine m(host, config);
  auto begin = std::chrono::steady_clock::now();
  m.run([&] {
    uint32_t h = code_address(fine_tick);
    pokew(0, 0x20, fp_off(h));
    pokew(0, 0x22, fp_seg(h));
    outp(0x02, inp(0x02) & 0xFE);
    REGS r{};
    int86(0x08, &r, &r);  // the start tick
    for (int s = 0; s < machine_seconds; ++s) {
      g_status = 0;
      while (!(g_status & 0x80)) halt();
    }
    return 0;
  });
  double host_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  double machine_s = m.now().ns() / 1e9;
  return machine_s / host_s;
}

}  // namespace

int main() {
  const int kSeconds = 180;  // about one whole experiment's machine time
  double best = 0;
  for (int i = 0; i < 5; ++i) {
    double r = run_once(kSeconds);
    if (r > best) best = r;
  }
  std::printf("machine_tick: %.0f machine seconds per host second (1 kHz ticks, headless host, best of 5 runs of %d s)\n",
              best, kSeconds);
  return 0;
}
