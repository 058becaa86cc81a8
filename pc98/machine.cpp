/*
 * Runs a program against emulated devices on one clock, now_, and decides when that clock moves
 * and when a timer interrupt is delivered. Software interrupts go through the vectors in memory to
 * a table of native entries; port accesses go to the interrupt controller, the timer and the
 * system port. A tick travels from the schedule irq0_at_ through advance_to(), which raises it at
 * the controller, to take_irq0(), which runs vector 08h. That last step happens only in halt() and
 * wait_for_interrupt(), so code that does not wait sees no tick, however far a display switch
 * moved the clock.
 */
#include "pc98/machine.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace pc98 {

namespace {
constexpr uint16_t kIretOffset = 0x0000;   // in the BIOS segment: a CFh byte
constexpr uint16_t kTimerOffset = 0x0010;  // the BIOS's own IRQ0 handler: EOI only
constexpr uint16_t kDosOffset = 0x0000;    // in the DOS segment: INT 21h
constexpr uint16_t kConsoleOffset = 0x0010;  // INT DCh

// About 2 kHz, the BIOS beep.
constexpr uint16_t kBeepDivisor8MHz = 998;
// At 1.9968 MHz, 998 counts give about 2001 Hz; at 2.4576 MHz, 1229 counts give about 2000 Hz.
constexpr uint16_t kBeepDivisor5MHz = 1229;

// Puts a value back when the scope ends, also when a stop unwinds through it.
template <typename T>
class Restore {
 public:
  explicit Restore(T& var) : var_(var), saved_(var) {}
  ~Restore() { var_ = saved_; }
  Restore(const Restore&) = delete;
  Restore& operator=(const Restore&) = delete;

 private:
  T& var_;
  T saved_;
};
}  // namespace

// The initialisers after config_ must read the member, since the parameter has been moved from by
// then; config_ therefore has to stay declared before pit_ and dos_services_.
Machine::Machine(Host& host, MachineConfig config)
    : host_(host),
      config_(std::move(config)),
      pit_(config_.eight_mhz_series ? Pit::kClock8MHz : Pit::kClock5MHz, *this),
      keyboard_(mem_),
      lio_(mem_, graphics_),
      console_(text_),
      dos_services_(config_.start ? *config_.start : local_time_now()) {
  trace_on_ = config_.trace_ports;
  power_on();
}

Machine::~Machine() {
  if (current_ == this) current_ = nullptr;
}

void Machine::power_on() {
  uint32_t bios = Memory::linear(layout::kBiosSegment, 0);
  mem_.write8(bios + kIretOffset, 0xCF);
  mem_.write8(bios + kTimerOffset, 0xCF);
  register_service(layout::kBiosSegment, kIretOffset, bios_iret, 0);
  register_service(layout::kBiosSegment, kTimerOffset, bios_timer, 0);
  register_service(layout::kDosSegment, kDosOffset, dos_entry, 0);
  register_service(layout::kDosSegment, kConsoleOffset, console_entry, 0);
  lio_.install();
  // The sixteen entries are reachable from the start by address, though vectors A0h to AFh stay
  // zero until the program points them here.
  for (int k = 0; k < 16; ++k) register_service(layout::kLioSegment, LioRom::entry_offset(k), lio_entry, k);

  auto set_vector = [&](int n, uint16_t seg, uint16_t off) {
    mem_.write16(4 * n, off);
    mem_.write16(4 * n + 2, seg);
  };
  for (int n = 0; n < 256; ++n) set_vector(n, layout::kBiosSegment, kIretOffset);
  set_vector(0x08, layout::kBiosSegment, kTimerOffset);
  set_vector(0x21, layout::kDosSegment, kDosOffset);
  set_vector(0xDC, layout::kDosSegment, kConsoleOffset);
  for (int n = 0xA0; n <= 0xAF; ++n) set_vector(n, 0, 0);  // empty until the program sets them

  mem_.write8(layout::kSystemFlags, config_.eight_mhz_series ? 0x80 : 0x00);
  keyboard_.reset();

  // Counter 1: mode 3, low then high, the BIOS beep's pitch.
  pit_.write(0x77, 0x76, now_);
  uint16_t d = config_.eight_mhz_series ? kBeepDivisor8MHz : kBeepDivisor5MHz;
  pit_.write(0x73, static_cast<uint8_t>(d), now_);
  pit_.write(0x73, static_cast<uint8_t>(d >> 8), now_);
}

void Machine::register_service(uint16_t seg, uint16_t off, void (*service)(Machine&, int), int arg) {
  code_[Memory::linear(seg, off)] = CodeEntry{nullptr, service, arg};
  // A cache may remember that this address had no entry; without the reset, dispatch() would go on
  // ignoring the new service.
  for (VectorCache& c : vector_cache_) c = VectorCache{};
}

int Machine::run(std::function<int()> program) {
  make_current();
  running_ = true;
  int status;
  try {
    status = program();
  } catch (const StopRun& s) {
    status = s.status;
  }
  running_ = false;
  return status;
}

void Machine::stop(int status) {
  if (!running_) {
    std::fprintf(stderr, "pc98: stop(%d) outside a run\n", status);
    std::abort();
  }
  throw StopRun{status};
}

// Searches from the back and steps over strictly later presses, so presses with equal times keep
// their order of arrival: with 10 and 20 queued, a new 20 goes last and a 15 goes between them.
void Machine::key_press(uint16_t word, Time at) {
  if (at < now_) at = now_;
  auto it = keys_.end();
  while (it != keys_.begin() && std::prev(it)->at > at) --it;
  keys_.insert(it, PendingKey{at, word});
}

const Frame& Machine::frame() {
  uint64_t serial = frame_serial();
  if (!frame_ || frame_->serial != serial) {
    if (!frame_) frame_ = std::make_unique<Frame>();
    compose_frame(graphics_, lio_.shown_page(), text_, config_.font_dir, frame_.get());
    frame_->serial = serial;
  }
  return *frame_;
}

// ---- Software interrupts and native code.

bool Machine::dispatch(int n, bool keep_registers) {
  // The vector is read from memory at every call, so a program that rewrites it directly is obeyed
  // at once.
  uint32_t v = static_cast<uint32_t>(n & 0xFF) * 4;
  uint32_t target = Memory::linear(mem_.read16(v + 2), mem_.read16(v));
  VectorCache& cache = vector_cache_[n & 0xFF];
  // The cache is good only while the vector still leads to the same linear address. Its initial
  // FFFFFFFFh lies beyond the 1 MiB range, so the first use looks the entry up.
  if (cache.target != target) {
    auto it = code_.find(target);
    cache.target = target;
    cache.entry = it == code_.end() ? nullptr : &it->second;
  }
  if (!cache.entry) return false;  // an IRET byte or nothing: returns at once
  // A copy, because the code called may register another routine, which clears the cache that the
  // pointer came from.
  CodeEntry e = *cache.entry;
  // Interrupts are off while the entry runs, as after a real INT, and the caller's flag comes back
  // at the end even if the handler used sti().
  Restore<bool> iret(if_);
  if_ = false;
  if (e.routine) {
    e.routine();
  } else if (keep_registers) {
    Restore<Cpu> saved(cpu_);
    e.service(*this, e.arg);
  } else {
    e.service(*this, e.arg);
  }
  return true;
}

// Loads the caller's registers into cpu_, dispatches, and copies the results out before the saved
// cpu_ returns, so a call made inside a handler leaves an interrupted service's registers intact.
// `in` is copied first and may be the same object as `out`. If the vector leads to no entry, the
// registers come back as they were given.
int Machine::int86(int n, const REGS* in, REGS* out, SREGS* seg) {
  REGS regs = *in;
  Restore<Cpu> saved(cpu_);
  cpu_.r = regs;
  if (seg) {
    cpu_.s = *seg;
  } else {
    cpu_.s = SREGS{dseg(), layout::kCodeSegment, dseg(), dseg()};
  }
  cpu_.carry = false;
  if (dispatch(n)) {
    regs = cpu_.r;
    regs.x.cflag = cpu_.carry ? 1 : 0;
    if (seg) {
      seg->ds = cpu_.s.ds;
      seg->es = cpu_.s.es;
    }
  }
  *out = regs;
  return out->x.ax;
}

void* Machine::dseg_alloc(uint16_t size) {
  // Rounds the start up to a 16-byte paragraph: after 20 bytes in use, the next block starts at
  // 32. A block may end exactly at 64 KiB; a request that does not fit returns null and leaves the
  // mark unmoved.
  uint32_t at = (dseg_next_ + 15) & ~15u;
  if (at + size > 0x10000) return nullptr;
  dseg_next_ = at + size;
  uint8_t* p = mem_.data() + Memory::linear(layout::kDataSegment, 0) + at;
  std::memset(p, 0, size);
  return p;
}

// `p` must point into the data segment, since the distance is cut to 16 bits.
uint16_t Machine::dseg_offset(const void* p) const {
  const uint8_t* base = mem_.data() + Memory::linear(layout::kDataSegment, 0);
  return static_cast<uint16_t>(static_cast<const uint8_t*>(p) - base);
}

uint32_t Machine::code_address(native_routine fn) {
  if (!fn) return 0;  // an address with nothing registered
  auto it = routines_.find(fn);
  if (it != routines_.end()) return it->second;
  // Routines sit 16 bytes apart from offset 0100h, so the first gets 1000:0100h, returned as
  // 10000100h. After FFF0h the 16-bit offset wraps to 0, which marks the region as full.
  if (next_code_offset_ == 0) return 0;  // the code region is full
  uint16_t off = next_code_offset_;
  next_code_offset_ = static_cast<uint16_t>(off + 0x10);
  code_[Memory::linear(layout::kCodeSegment, off)] = CodeEntry{fn, nullptr, 0};
  for (VectorCache& c : vector_cache_) c = VectorCache{};
  uint32_t far_addr = static_cast<uint32_t>(layout::kCodeSegment) << 16 | off;
  routines_[fn] = far_addr;
  return far_addr;
}

// ---- Ports.

void Machine::trace(uint16_t port, uint8_t value, bool write) {
  trace_.push_back(PortAccess{now_, port, value, write});
}

void Machine::out_port(uint16_t port, uint8_t value) {
  if (trace_on_) [[unlikely]] trace(port, value, true);
  switch (port) {
    case 0x00:
    case 0x02:
      pic_.write(port, value);
      break;
    case 0x71:
    case 0x73:
    case 0x75:
    case 0x77:
      pit_.write(port, value, now_);
      break;
    case 0x35:
    case 0x37:
      sysport_.write(port, value);
      update_sound();
      break;
    case 0x68:
      port68_ = value;
      ++port68_writes_;
      break;
    default:
      break;
  }
}

uint8_t Machine::in(uint16_t port) {
  uint8_t v;
  switch (port) {
    case 0x00:
    case 0x02: v = pic_.read(port); break;
    case 0x71:
    case 0x73:
    case 0x75: v = pit_.read(port, now_); break;
    case 0x35: v = sysport_.read(port); break;
    default: v = 0xFF;
  }
  if (trace_on_) [[unlikely]] trace(port, v, false);
  return v;
}

void Machine::tone_changed(double hz) {
  tone_hz_ = hz;
  update_sound();
}

void Machine::update_sound() {
  double hz = tone_hz_;
  bool on = sysport_.beeper_on() && hz > 0;
  // Tells the host only of audible changes: a new pitch while the beeper is off is not reported,
  // and is picked up when it is switched on.
  if (on == sound_on_ && (!on || hz == sound_hz_)) return;
  sound_on_ = on;
  if (on) sound_hz_ = hz;
  quiet_until_ = Time();
  host_.sound(now_, on, on ? hz : sound_hz_);
}

// ---- Time and interrupts.

int Machine::advance_to(Time t) {
  int keys = 0;
  for (;;) {
    Time kt = next_key();
    Time pt = irq0_at_;
    Time e = std::min(kt, pt);
    if (e.is_never() || e > t) break;
    // A key and a tick due at the same time are handled key first.
    if (kt <= pt) {
      now_ = std::max(now_, kt);
      keyboard_.push(keys_.front().word);
      keys_.pop_front();
      ++keys;
    } else if (pic_.pending(0) || pic_.masked(0)) {
      // A request now would change nothing: skip to the next key.
      Time limit = kt <= t ? kt - Duration::ns(1) : t;
      // The tick is before the next key here, so it is never past the limit and the schedule moves
      // forward. With a key at 50 ms, ticks before 50 ms are skipped in one step, and one at
      // exactly 50 ms is left for after the key.
      irq0_at_ = pit_.fire_until(limit);
    } else {
      now_ = std::max(now_, pt);
      irq0_at_ = pit_.irq_fired();
      // Only marks the request; the caller must use take_irq0() to run the handler.
      pic_.raise(0);
    }
  }
  if (t > now_) now_ = t;
  return keys;
}

bool Machine::take_irq0() {
  if (!if_ || !pic_.can_take(0)) return false;
  // Acknowledged before the handler runs, so IRQ0 is in service meanwhile and a further tick has
  // to wait for the EOI.
  pic_.acknowledge(0);
  // A hardware interrupt leaves the registers as it found them. A native routine
  // changes them only through int86(), which restores them itself; a service of the
  // machine's writes them directly, so they are kept around it.
  dispatch(0x08, /*keep_registers=*/true);
  return true;
}

void Machine::halt() {
  if (!if_) {
    std::fprintf(stderr,
                 "pc98: HLT with interrupts disabled at %.3f ms: nothing can wake the machine; run stopped\n",
                 now_.ns() / 1e6);
    stop(kit::kExitHaltForever);
  }
  // The short path of a program that halts for its next tick in a stretch the host
  // lets pass: the same steps as wait_for_interrupt()'s, without its round of checks.
  const Time t = irq0_at_;
  // The promise's time is tested first because quiet_host_changes_ is null until a host has given
  // a promise.
  if (t < quiet_until_ && t < next_key() && pic_.open(0) && !pic_.pending(0) && frame_serial() == quiet_serial_ &&
      *quiet_host_changes_ == quiet_host_value_) {
    now_ = std::max(now_, t);
    irq0_at_ = pit_.irq_fired();
    pic_.raise(0);
    // With the following tick later than t, and no key due by then, advance_to() would find
    // nothing to do.
    if (irq0_at_ > t) {
      if (take_irq0()) return;
    } else {
      const int keys = advance_to(t);
      if (take_irq0() || keys > 0) return;
    }
  }
  wait_for_interrupt();
}

void Machine::wait_for_interrupt() {
  Restore<bool> flag(if_);
  if_ = true;
  bool may_take = true;  // false: nothing has changed since an interrupt could not be taken
  for (;;) {
    if (may_take && take_irq0()) break;
    may_take = true;
    Time deadline = pic_.open(0) ? irq0_at_ : Time::never();
    deadline = std::min(deadline, next_key());
    Time t;
    if (deadline < quiet_until_ && deadline < next_key() && frame_serial() == quiet_serial_ &&
        *quiet_host_changes_ == quiet_host_value_) {
      // A wait the host said it has nothing for. Most are the next tick of a timer
      // that nothing else is waiting on: it is taken at once.
      if (deadline == irq0_at_ && !pic_.pending(0) && !pic_.masked(0)) {
        now_ = std::max(now_, deadline);
        irq0_at_ = pit_.irq_fired();
        pic_.raise(0);
        if (irq0_at_ > deadline) {
          if (take_irq0()) break;
          may_take = false;
          continue;
        }
      }
      t = deadline;
    } else {
      // Cleared before the call, not after it, so that a promise given inside wait() survives.
      quiet_until_ = Time();
      t = host_.wait(*this, now_, deadline);
      // The host can move time neither backwards nor past the deadline. The deadline may already
      // lie behind now_, and std::clamp needs its upper bound no lower than its lower one.
      t = std::clamp(t, now_, std::max(deadline, now_));
      // With no deadline the host may answer never; taking that as a time would push the clock
      // there for good.
      if (t.is_never()) t = now_;
    }
    int keys = advance_to(t);
    if (take_irq0() || keys > 0) break;
  }
}

void Machine::touch_display() {
  if (display_open_) return;
  // Set before the host is asked, so a touch from inside open_display() returns at once.
  display_open_ = true;
  if (!host_.open_display(*this)) stop(kit::kExitNoDisplay);
}

// ---- The machine's own services.

void Machine::bios_iret(Machine&, int) {}

// Without this EOI, IRQ0 would stay in service and no later tick could be taken.
void Machine::bios_timer(Machine& m, int) { m.out(0x00, 0x20); }

void Machine::dos_entry(Machine& m, int) { m.dos_services_.int21(m); }

void Machine::console_entry(Machine& m, int) { m.dos_services_.intdc(m); }

void Machine::lio_entry(Machine& m, int k) {
  m.touch_display();
  uint32_t block = Memory::linear(m.cpu_.s.ds, m.cpu_.r.x.bx);
  // Judged before the call, as the call itself may switch pages; drawing on a hidden page does not
  // change the picture.
  bool shown_before = m.lio_.shown_page() >= 0 && m.lio_.shown_page() == m.lio_.active_page();
  LioRom::Result r = m.lio_.call(k, block);
  m.cpu_.r.h.ah = r.status;
  if (r.drew && shown_before) ++m.graphics_serial_;
  if (r.display_changed) {
    ++m.graphics_serial_;
    Time t = m.host_.present(m, m.now_);
    // Presenting may take machine time. Keys due meanwhile enter the ring, but a tick stays
    // pending until the program next waits.
    if (t > m.now_) m.advance_to(t);
  }
}

}  // namespace pc98
