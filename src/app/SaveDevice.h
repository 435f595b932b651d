#pragma once
// SaveDevice: the store of save files: one folder per user ($XDG_DATA_HOME/Korvalen/) in
// which every save is a file named by the save's name and the extension of its type. It
// lists that folder (at most 200 files) and creates, opens, reads, writes, closes and
// deletes files for the save state machine. Operations have the start-and-cycle shape slow
// devices need: Start* returns 0 finished, 1 still busy, negative failed; here every
// operation finishes when it is started and every Cycle* returns 0.
//
// Names become file names only when they are plain names (app/detail/SaveName.h); others are
// refused with a warning. A file opened for writing is a temporary file beside the save
// (".<name>.tmp"), synced and renamed over it when it is closed after a successful write,
// then the folder is synced: a save that fails or is killed half-way never damages the old
// file, and a new save exists on disk only once it is whole (creating a file only lists it).
// A temporary left complete by a crash (its check word matches its data) is taken up as the
// save at InitSaveSystem; an incomplete one is removed.
//
// The listing gives each file's length (SaveFile::GetBytes), so that a file too short to be a
// whole save need not be opened to be told apart.
//
// Everything the device reads from outside (the listing with its lengths, files, free space, the results of
// its operations) passes through the frame journal (core/VekJournal.h): a recorded run keeps
// it, and a playback takes it from there without touching the folder, so a playback never
// depends on the files its recording wrote and never changes the saves.
//
// Main thread only.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "app/SaveFile.h"

class SaveDevice {
 public:
  static constexpr int kMaxFiles = 200;
  static constexpr int kFreeFiles = 100;
  static constexpr int kStatusPresent = 0;
  static constexpr int kStatusNoDevice = -2;
  static constexpr int kStatusUnformatted = -4;
  static constexpr int kResultFailed = -1;
  static constexpr int kResultShortRead = -5;
  static constexpr int kResultDeviceFull = -6;

  SaveDevice() = default;
  ~SaveDevice();
  SaveDevice(const SaveDevice&) = delete;
  SaveDevice& operator=(const SaveDevice&) = delete;

  // Takes up the complete temporaries a killed save left, removes the others.
  void InitSaveSystem();
  int GetStatus() const { return kStatusPresent; }
  bool CheckMemoryCardMark() const { return true; }
  void MarkMemoryCard() {}
  int GetFreeFiles() const { return kFreeFiles; }
  unsigned BytesToBlocks(unsigned bytes) const { return bytes; }  // a block is one byte
  // Bytes free to the user on the save disk, 4,294,967,295 for 4 GiB or more.
  unsigned GetFreeSpace() const;

  int StartRefreshFileList();
  void ResetFileIterator() { mIterator = 0; }
  SaveFile* GetNextFile();
  // The first listed file of that type whose game name is name; moves the iterator.
  SaveFile* FindFileInList(const uint16_t* name, int type);
  int GetFileCount() const { return mFileCount; }

  // Creates the folder (owner only) and lists the save, which is written to disk only when a
  // write of it closes committed; refreshes.
  int StartCreateFile(const uint16_t* name, int type);
  // For reading the file itself; for writing a temporary file beside it. Last transfer 0.
  int StartOpenFile(SaveFile& file, bool forWriting);
  int StartReadFile(SaveFile& file, void* buffer, unsigned n);   // fewer bytes: -5
  int StartWriteFile(SaveFile& file, void* buffer, unsigned n);  // fewer bytes: -1
  // Closes. A file open for writing replaces the save when commit is set; otherwise it is
  // discarded (and a save created for this write is no longer listed).
  int StartCloseFile(SaveFile& file, bool commit);
  int StartDeleteFile(const uint16_t* name, int type);
  int StartFormat() { return 0; }

  int CycleCreateFile() { return 0; }
  int CycleOpenFile() { return 0; }
  int CycleReadFile() { return 0; }
  int CycleWriteFile() { return 0; }
  int CycleCloseFile() { return 0; }
  int CycleDeleteFile() { return 0; }
  int CycleRefreshFileList() { return 0; }
  int CycleFormat() { return 0; }

  uint32_t GetLastTransfer() const { return mLastTransfer; }

  // The save folder, ending with "/"; empty when the user's data folder is unknown.
  static std::string SaveFolder();
  // The path of a save; false (with a warning) for a name that is not a plain file name or a
  // type out of range.
  static bool SavePath(const uint16_t* name, int type, std::string& path);

  // The temporary file a save is written to before it replaces the save.
  static std::string TemporaryPath(const std::string& path);
  // True when the file at path holds a whole typed save: a 4-byte check word (the CRC of the
  // rest, little-endian) that matches the data after it.
  static bool IsWholeSave(const std::string& path);

  // Replaces the disk's free space in GetFreeSpace (bytes); empty asks the disk. For tests.
  static void SetFreeSpaceOverride(std::optional<uint64_t> bytes);

 private:
  void CloseOpenFile();
  // The operations on the folder itself; the public ones pass their results through the
  // journal, or take them from it on a playback.
  void RefreshLive();
  int CreateLive(const uint16_t* name, int type);
  int OpenLive(SaveFile& file, bool forWriting);
  int ReadLive(void* buffer, unsigned n);
  int WriteLive(const void* buffer, unsigned n);
  int CloseLive(bool commit);
  int DeleteLive(const uint16_t* name, int type);
  void ForgetCreated();

  SaveFile mFiles[kMaxFiles];
  int32_t mFileCount = 0;
  int32_t mIterator = 0;
  uint32_t mLastTransfer = 0;
  uint64_t mBytesWritten = 0;  // by the writes since the file was opened

  std::FILE* mFile = nullptr;
  bool mWriting = false;
  std::string mOpenPath;     // the save
  std::string mTempPath;     // the file written while open for writing
  bool mWritingReplayed = false;  // a playback's file open for writing (nothing on disk)
  // A save StartCreateFile listed that is not on disk yet: listed until a write commits it or
  // is discarded.
  uint16_t mCreatedName[SaveFile::kNameUnits] = {};
  int32_t mCreatedType = kSaveFileNone;
};
