// DOS services on the machine. INT 21h: 06h console output of DL (DL = FFh: direct
// input: AL = the character and ZF clear, or AL = 00h and ZF set), 08h read a
// character without echo, waiting, 0Bh input status (AL = FFh when a character
// waits), 25h set vector AL to DS:DX, 35h get vector AL into ES:BX, 2Ah date (CX
// year, DH month, DL day, AL weekday 0 = Sunday), 2Ch time (CH hour, CL minute,
// DH second, DL hundredths). Console input reads character codes only: a key word
// whose character code is 0 (NFER, XFER, function keys) is taken out and skipped.
// INT DCh with CL = 10h: AH = 03h cursor to column DL, row DH; AH = 0Ah clear the
// screen (DL 0 to the end, 1 from the start, 2 all). Other functions return at once.
#pragma once
#include <cstdint>

#include "pc98/time.hpp"

namespace pc98 {

class Machine;

struct CivilTime {
  int year = 1990;
  int month = 1;   // 1-12
  int day = 1;     // 1-31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;
  int weekday = 0;  // 0 = Sunday; computed, ignored on input
};

class DosServices {
 public:
  explicit DosServices(const CivilTime& start);

  void int21(Machine& m);
  void intdc(Machine& m);

  // The DOS date and time at machine time t (the start moment plus t).
  CivilTime clock_at(Time t) const;

 private:
  int64_t start_days_;       // days since 1970-01-01 of the start date
  int64_t start_cs_;         // the start time of day in hundredths of a second
};

// The host's local time now, for a machine that is given no start moment.
CivilTime local_time_now();

}  // namespace pc98
