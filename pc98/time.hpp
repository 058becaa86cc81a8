// The machine's timeline: nanoseconds since the machine was switched on, as a type
// that never silently becomes an int.
#pragma once
#include <compare>
#include <cstdint>
#include <limits>

namespace pc98 {

// An integer gets in only through ns, us or ms, which name its unit; the constructor from a bare
// count is private.
class Duration {
 public:
  constexpr Duration() = default;
  static constexpr Duration ns(int64_t v) { return Duration(v); }
  static constexpr Duration us(int64_t v) { return Duration(v * 1000); }
  // Nothing checks the product: the count spans about 292 years, so v must stay below roughly
  // 9.2e12. ms(1500) is 1500000000 ns.
  static constexpr Duration ms(int64_t v) { return Duration(v * 1000000); }
  constexpr int64_t count_ns() const { return ns_; }
  constexpr double to_ms() const { return static_cast<double>(ns_) / 1e6; }
  constexpr auto operator<=>(const Duration&) const = default;
  constexpr Duration operator+(Duration o) const { return Duration(ns_ + o.ns_); }
  constexpr Duration operator-(Duration o) const { return Duration(ns_ - o.ns_); }
  constexpr Duration operator*(int64_t k) const { return Duration(ns_ * k); }

 private:
  constexpr explicit Duration(int64_t v) : ns_(v) {}
  int64_t ns_ = 0;
};

// Two times subtract to a Duration and a Duration shifts a Time; adding two times does not
// compile.
class Time {
 public:
  constexpr Time() = default;
  static constexpr Time from_ns(int64_t v) { return Time(v); }
  // The largest count, so it sorts after all other times. Test is_never before arithmetic: adding
  // a positive duration overflows, and subtracting one gives an ordinary time.
  static constexpr Time never() { return Time(std::numeric_limits<int64_t>::max()); }
  constexpr int64_t ns() const { return ns_; }
  constexpr bool is_never() const { return ns_ == std::numeric_limits<int64_t>::max(); }
  constexpr auto operator<=>(const Time&) const = default;
  constexpr Time operator+(Duration d) const { return Time(ns_ + d.count_ns()); }
  constexpr Time operator-(Duration d) const { return Time(ns_ - d.count_ns()); }
  constexpr Duration operator-(Time o) const { return Duration::ns(ns_ - o.ns_); }

 private:
  constexpr explicit Time(int64_t v) : ns_(v) {}
  int64_t ns_ = 0;
};

}  // namespace pc98
