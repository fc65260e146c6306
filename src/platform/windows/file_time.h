#pragma once
// Windows file times (100-nanosecond ticks since 1601) as the program's whole Unix seconds.

#include <windows.h>

#include <cstdint>

namespace platform::windows {

// Whole seconds since 1970-01-01, rounded down; 0 for earlier times.
inline std::uint64_t unix_seconds(const FILETIME& time) {
  constexpr std::uint64_t kUnixEpoch = 116444736000000000ULL;  // 1970-01-01 in ticks
  const std::uint64_t ticks =
      (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  return ticks < kUnixEpoch ? 0 : (ticks - kUnixEpoch) / 10'000'000ULL;
}

inline std::uint64_t file_size(DWORD high, DWORD low) {
  return (static_cast<std::uint64_t>(high) << 32) | low;
}

}  // namespace platform::windows
