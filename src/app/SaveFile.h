#pragma once
// SaveFile: one file of the save folder as the save device lists it: its name, the name the
// game shows and matches, and its type. Also the names of metagame saves: the player's name
// followed by 8 lower-case hexadecimal digits of a packed local time stamp
//   T = (((((year % 100) * 13 + month % 13) * 32 + day % 32) * 24 + hour % 24) * 60
//        + minute % 60) * 60 + second % 60.
//
// Main thread only.

#include <cstdint>

struct SYSTEMTIME;

// File types; the extension of each is in SaveFile::kSFTPrefix.
enum SaveFileType : int32_t {
  kSaveFileNone = 0,      // no extension
  kSaveFileProfile = 1,   // "profile": a player profile
  kSaveFileMetagame = 2,  // "gc"
  kSaveFileMetagameS = 3  // "gcs"
};

class SaveFile {
 public:
  static constexpr int kNameUnits = 256;
  static constexpr int kTypeCount = 4;
  static constexpr int kTimeDigits = 8;
  static const char* const kSFTPrefix[kTypeCount];  // extensions by type

  // Both names = name (at most kNameUnits - 1 units); the type.
  void SetFileInfo(const uint16_t* name, int type);
  int GetType() const { return mType; }
  const uint16_t* GetGameName() const { return mGameName; }
  const uint16_t* GetFileName() const { return mFileName; }
  // The file's length in bytes when it was listed (at most 4,294,967,294), or kNotOnDisk for
  // a save listed before its first write reached the disk.
  static constexpr uint32_t kNotOnDisk = 0xFFFFFFFFu;
  void SetBytes(uint32_t bytes) { mBytes = bytes; }
  uint32_t GetBytes() const { return mBytes; }

  // out (9 units) = the 8 digits of T.
  static void TimeToString(uint16_t* out, int year, int month, int day, int hour, int minute,
                           int second);
  // Reads hexadecimal digits up to the end of text (or the first other character) into T and
  // unpacks it.
  static void StringToTime(const uint16_t* text, int& year, int& month, int& day, int& hour,
                           int& minute, int& second);
  // out = base followed by the digits of the local time. out holds kNameUnits units; a
  // longer base is cut so that the digits always fit.
  static void MakeMetagameFilename(uint16_t* out, const uint16_t* base);
  // base = name without its last 8 units; shown = their time as "M-D-YY H:MM.SS". A name of
  // fewer than 8 units has no time stamp: base = name, shown empty. Both hold kNameUnits.
  static void SplitMetagameFilename(const uint16_t* name, uint16_t* base, uint16_t* shown);

  // The clock MakeMetagameFilename asks (GetLocalTime); null restores it. For tests.
  static void SetLocalTimeSource(void (*source)(SYSTEMTIME*));
  static bool HasLocalTimeSource();

 private:
  uint16_t mFileName[kNameUnits] = {};
  uint16_t mGameName[kNameUnits] = {};
  int32_t mType = kSaveFileNone;
  uint32_t mBytes = kNotOnDisk;
};
