#pragma once
// What a file's attributes say about where its data lives.

#include <windows.h>

namespace platform::windows {

// A file of a cloud-synced folder whose data is not on this computer ("online-only"): opening or
// reading it makes the system download the whole file first. The values are the system's own;
// older headers lack the names of the two recall attributes.
inline bool online_only(DWORD attributes) {
  constexpr DWORD kRecallOnOpen = 0x00040000;        // FILE_ATTRIBUTE_RECALL_ON_OPEN
  constexpr DWORD kRecallOnDataAccess = 0x00400000;  // FILE_ATTRIBUTE_RECALL_ON_DATA_ACCESS
  return (attributes & (kRecallOnOpen | kRecallOnDataAccess | FILE_ATTRIBUTE_OFFLINE)) != 0;
}

}  // namespace platform::windows
