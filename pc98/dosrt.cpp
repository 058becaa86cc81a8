// The primitives of dosrt.hpp, on the current machine.
#include "pc98/dosrt.hpp"

#include <cstdio>
#include <cstdlib>

#include "pc98/machine.hpp"

namespace {
// Each primitive below looks the machine up here on every call, so a change of current machine
// takes effect at the next call. With none current the process aborts, as there is nothing to
// return a reference to.
pc98::Machine& current_machine() {
  pc98::Machine* cur = pc98::Machine::current();
  if (!cur) {
    std::fprintf(stderr, "pc98: a machine primitive was called with no machine current\n");
    std::abort();
  }
  return *cur;
}
}  // namespace

// The null stands where int86x passes its SREGS block, so this form hands no es or ds back.
int int86(int n, const REGS* in, REGS* out) { return current_machine().int86(n, in, out, nullptr); }
int int86x(int n, const REGS* in, REGS* out, SREGS* seg) { return current_machine().int86(n, in, out, seg); }

// The port is cut to 16 bits: 10043h would reach port 0043h.
void outp(unsigned port, uint8_t value) { current_machine().out(static_cast<uint16_t>(port), value); }
uint8_t inp(unsigned port) { return current_machine().in(static_cast<uint16_t>(port)); }

uint8_t peekb(uint16_t seg, uint16_t off) { return current_machine().memory().read8(pc98::Memory::linear(seg, off)); }
void pokeb(uint16_t seg, uint16_t off, uint8_t value) {
  current_machine().memory().write8(pc98::Memory::linear(seg, off), value);
}
uint16_t peekw(uint16_t seg, uint16_t off) { return current_machine().memory().read16(pc98::Memory::linear(seg, off)); }
void pokew(uint16_t seg, uint16_t off, uint16_t value) {
  current_machine().memory().write16(pc98::Memory::linear(seg, off), value);
}

void disable() { current_machine().cli(); }
void enable() { current_machine().sti(); }
void halt() { current_machine().halt(); }

uint16_t dseg() { return current_machine().dseg(); }
// The result is a host pointer; code that needs a machine address for the block combines dseg()
// with dseg_offset() of it.
void* dseg_alloc(uint16_t size) { return current_machine().dseg_alloc(size); }
uint16_t dseg_offset(const void* p) { return current_machine().dseg_offset(p); }
uint32_t code_address(native_routine fn) { return current_machine().code_address(fn); }
