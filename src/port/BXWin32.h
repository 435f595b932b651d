#pragma once
// The Win32-style helpers the engine calls: free disk space, local time and path splitting.
// Thread-neutral.

#include <cstdint>

struct SYSTEMTIME {
  uint16_t wYear;
  uint16_t wMonth;      // 1..12
  uint16_t wDayOfWeek;  // 1 Sunday .. 7 Saturday
  uint16_t wDay;        // 1..31
  uint16_t wHour;
  uint16_t wMinute;
  uint16_t wSecond;
  uint16_t wMilliseconds;  // always 0
};

struct ULARGE_INTEGER {
  uint64_t QuadPart;
};

// Sizes in bytes of the volume that holds the user's data folder, where the game writes
// (the path is not used: callers pass Windows drive names). Free-to-caller and total-free
// both receive the bytes free to this user. Any output may be null. Always true; a volume
// that cannot be asked reports 0 bytes.
bool GetDiskFreeSpaceEx(const char* path, ULARGE_INTEGER* freeToCaller, ULARGE_INTEGER* total,
                        ULARGE_INTEGER* totalFree);

// The current local date and time.
void GetLocalTime(SYSTEMTIME* time);

// Output sizes of BX_splitpath: drive "X:" and terminator; the others 255 characters and
// the terminator.
inline constexpr int kBXMaxDrive = 3;
inline constexpr int kBXMaxPathPart = 256;

// Splits a path into drive ("C:" when the second character is ':', else ""), directory
// (up to and including the last '\\' or '/'), name and extension (from the last '.' of the
// part after the directory, dot included). Outputs may be null; each must hold kBXMaxDrive
// or kBXMaxPathPart bytes. Longer parts are cut. A null path gives four empty strings.
void BX_splitpath(const char* path, char* drive, char* directory, char* name, char* extension);
