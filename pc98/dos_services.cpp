/*
 * Answers a program's DOS and INT DCh calls by reading and changing the machine's registers, with
 * AH choosing the function. No running clock is stored: the start moment is kept as a day number
 * plus hundredths of a second, and clock_at adds the machine time to it on each request. The input
 * functions share the keyboard's own ring, and each first drops leading words without a character,
 * then looks at what is left.
 */
#include "pc98/dos_services.hpp"

#include <ctime>

#include "pc98/machine.hpp"

namespace pc98 {

namespace {
constexpr int64_t kCsPerDay = 8640000;

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t days_from_civil(int64_t y, int m, int d) {
  // Years are counted from March, which puts the leap day at the end of a year. 1970-01-01 becomes
  // day 306 of year 1969, and the final subtraction makes it day 0.
  y -= m <= 2;
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void civil_from_days(int64_t z, int* y, int* m, int* d) {
  z += 719468;
  // Taking off 146096 first makes the division round down for negative day numbers. An era is 400
  // years, or 146097 days.
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *y = static_cast<int>(yoe + era * 400 + (*m <= 2));
}

// Console input takes character codes only: entries whose character code is 0
// are taken out of the ring and skipped.
void skip_non_characters(Keyboard& kb) {
  while (kb.count() > 0 && (kb.peek() & 0xFF) == 0) kb.pop();
}

constexpr uint16_t kZeroFlag = 0x0040;
}  // namespace

DosServices::DosServices(const CivilTime& start)
    : start_days_(days_from_civil(start.year, start.month, start.day)),
      start_cs_(((start.hour * 60 + start.minute) * 60 + start.second) * 100 + start.hundredths) {}

CivilTime DosServices::clock_at(Time t) const {
  // Ten million nanoseconds make one hundredth. The sum may pass midnight, and whole days then
  // move to the date: 23:59:59.50 plus one second is 8640050, so the next day at 00:00:00.50.
  int64_t cs = start_cs_ + t.ns() / 10000000;
  int64_t days = start_days_ + cs / kCsPerDay;
  cs %= kCsPerDay;
  CivilTime c;
  civil_from_days(days, &c.year, &c.month, &c.day);
  c.hour = static_cast<int>(cs / 360000);
  c.minute = static_cast<int>(cs / 6000 % 60);
  c.second = static_cast<int>(cs / 100 % 60);
  c.hundredths = static_cast<int>(cs % 100);
  // The 11 keeps the sum positive before 1970 too: day 0 gives 4, day -1 gives 3.
  c.weekday = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  return c;
}

void DosServices::int21(Machine& m) {
  Cpu& cpu = m.cpu();
  Keyboard& kb = m.keyboard();
  switch (cpu.r.h.ah) {
    case 0x06:
      if (cpu.r.h.dl != 0xFF) {
        m.touch_display();
        m.console().write(cpu.r.h.dl);
        cpu.r.h.al = cpu.r.h.dl;
        break;
      }
      skip_non_characters(kb);
      if (kb.count() > 0) {
        cpu.r.h.al = static_cast<uint8_t>(kb.pop());
        cpu.r.x.flags &= static_cast<uint16_t>(~kZeroFlag);
      } else {
        cpu.r.h.al = 0;
        cpu.r.x.flags |= kZeroFlag;
      }
      break;
    case 0x08:
      // An interrupt need not bring a key, and a key may have character code 0, so the ring is
      // checked again after each wait.
      for (;;) {
        skip_non_characters(kb);
        if (kb.count() > 0) break;
        m.wait_for_interrupt();
      }
      cpu.r.h.al = static_cast<uint8_t>(kb.pop());
      break;
    case 0x0B:
      // Even this status check removes words from the ring. After it, AL = FFh means that function
      // 08h would return at once.
      skip_non_characters(kb);
      cpu.r.h.al = kb.count() > 0 ? 0xFF : 0x00;
      break;
    case 0x25: {
      // A vector takes four bytes, offset word first: vector DCh lies at 370h.
      uint32_t v = static_cast<uint32_t>(cpu.r.h.al) * 4;
      m.memory().write16(v, cpu.r.x.dx);
      m.memory().write16(v + 2, cpu.s.ds);
      break;
    }
    case 0x35: {
      uint32_t v = static_cast<uint32_t>(cpu.r.h.al) * 4;
      cpu.r.x.bx = m.memory().read16(v);
      cpu.s.es = m.memory().read16(v + 2);
      break;
    }
    case 0x2A: {
      CivilTime c = clock_at(m.now());
      cpu.r.x.cx = static_cast<uint16_t>(c.year);
      cpu.r.h.dh = static_cast<uint8_t>(c.month);
      cpu.r.h.dl = static_cast<uint8_t>(c.day);
      cpu.r.h.al = static_cast<uint8_t>(c.weekday);
      break;
    }
    case 0x2C: {
      CivilTime c = clock_at(m.now());
      cpu.r.h.ch = static_cast<uint8_t>(c.hour);
      cpu.r.h.cl = static_cast<uint8_t>(c.minute);
      cpu.r.h.dh = static_cast<uint8_t>(c.second);
      cpu.r.h.dl = static_cast<uint8_t>(c.hundredths);
      break;
    }
    default:
      break;
  }
}

void DosServices::intdc(Machine& m) {
  Cpu& cpu = m.cpu();
  if (cpu.r.h.cl != 0x10) return;
  switch (cpu.r.h.ah) {
    case 0x03:
      m.touch_display();
      m.text_mut().set_cursor(cpu.r.h.dl, cpu.r.h.dh);
      break;
    case 0x0A:
      m.touch_display();
      m.console().clear_screen(cpu.r.h.dl);
      break;
    default:
      break;
  }
}

CivilTime local_time_now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm lt{};
  localtime_r(&ts.tv_sec, &lt);
  // The weekday stays 0 here, as clock_at works it out from the day number.
  CivilTime c;
  c.year = lt.tm_year + 1900;
  c.month = lt.tm_mon + 1;
  c.day = lt.tm_mday;
  c.hour = lt.tm_hour;
  c.minute = lt.tm_min;
  c.second = lt.tm_sec;
  c.hundredths = static_cast<int>(ts.tv_nsec / 10000000);
  return c;
}

}  // namespace pc98
