#pragma once
// The user's local calendar time, as the system's time zone rules give it. Safe to call from any
// thread.

#include <cstdint>
#include <optional>

namespace platform {

struct LocalTime {
  int year = 1970;
  int month = 1;  // 1 to 12
  int day = 1;    // 1 to 31
  int hour = 0;
  int minute = 0;
  bool operator==(const LocalTime&) const = default;
};

// The local calendar time of a moment in whole Unix seconds; absent when the system cannot say.
std::optional<LocalTime> local_time(std::uint64_t wall_seconds);

// The moment (whole Unix seconds) that a local calendar time names; a day past the month's end
// rolls over into the next month. A time that a clock change skips or repeats is taken as the
// system takes it. Absent when the system cannot say or the moment is before 1970.
std::optional<std::uint64_t> from_local_time(const LocalTime& local);

}  // namespace platform
