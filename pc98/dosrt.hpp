// The machine as the system's own code sees it: the primitives of a DOS C compiler's
// runtime (ports, memory, software interrupts, the interrupt flag), reaching the
// virtual PC-9801 that the host made current. Besides the LIO image format
// (lio_image.hpp), nothing else of pc98/ is visible to bradok's code.
//
// REQUIRES for every call: a machine is current (pc98::Machine::make_current()).
#pragma once
#include <cstddef>
#include <cstdint>

// Registers as int86 passes them. The word view and the byte view share storage
// (al is the low byte of ax), as on the 8086.
struct WORDREGS {
  uint16_t ax, bx, cx, dx, si, di, cflag, flags;
};
struct BYTEREGS {
  uint8_t al, ah, bl, bh, cl, ch, dl, dh;
};
union REGS {
  WORDREGS x;
  BYTEREGS h;
};
struct SREGS {
  uint16_t es, cs, ss, ds;
};

// Software interrupt n through the vector table in memory: the registered native
// routine at the vector's far address runs with the interrupt flag cleared (restored
// on return, as IRET does). A vector that points at a CFh byte or at an address with
// nothing registered returns at once, leaving *out a copy of *in.
// Returns out->x.ax.
int int86(int n, const REGS* in, REGS* out);
// The same with segment registers: ds and es are passed in and handed back.
int int86x(int n, const REGS* in, REGS* out, SREGS* seg);

void outp(unsigned port, uint8_t value);
uint8_t inp(unsigned port);

uint8_t peekb(uint16_t seg, uint16_t off);
void pokeb(uint16_t seg, uint16_t off, uint8_t value);
uint16_t peekw(uint16_t seg, uint16_t off);  // little-endian
void pokew(uint16_t seg, uint16_t off, uint16_t value);

void disable();  // CLI
void enable();   // STI
// HLT: waits until the next interrupt has been taken (a timer tick whose handler ran,
// or a key that reached the keyboard BIOS). The body of every polling loop.
void halt();

// The program's data segment: a 64 KiB region of the machine's memory. What the BIOS
// or the LIO must reach by address is placed here at start-up.
uint16_t dseg();                        // its segment (the value DS holds)
void* dseg_alloc(uint16_t size);        // zeroed, 16-byte aligned; nullptr when full
uint16_t dseg_offset(const void* p);    // REQUIRES: p points into the data segment
// A native routine of the program at a far address of the code region: the
// address an interrupt vector can hold. Registering the same routine again gives
// the same address.
using native_routine = void (*)();
uint32_t code_address(native_routine fn);  // segment << 16 | offset

inline uint16_t fp_seg(uint32_t far_addr) { return static_cast<uint16_t>(far_addr >> 16); }
inline uint16_t fp_off(uint32_t far_addr) { return static_cast<uint16_t>(far_addr); }
