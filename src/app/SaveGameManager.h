#pragma once
// SaveGameManager: the front of the save system for the rest of the game, above all the
// shell's script functions. It starts device checks and file operations on the one save
// machine with a callback for their end and runs the machine every frame; saves and loads
// the player profiles (synchronously) in the profile file format; saves, loads and deletes
// metagame files; answers questions about the listed files; and keeps the memory-only mode
// in which profiles are not written.
//
// Profile files: the check word, then the 1,112-byte little-endian profile image
// (app/detail/ProfileLayout.h). Metagame files: the check word, then the script library's
// metagame record.
//
// One operation at a time: starting another replaces the callback and the queue. The
// synchronous profile operations cannot wait for a player's answer: a question raised
// during them is answered "cancel", which fails the operation.
//
// Main thread only.

#include <cstdint>

#include "app/PlayerProfile.h"

class SaveFsm;
class VekFileChunk;

class SaveGameManager {
 public:
  using DoneCallback = void (*)();

  // Clears the callback, initialises the machine, stores whether the game runs without a
  // save device.
  static void Init(bool forceNoSaveDevice);
  static void Cleanup() {}
  // Once per frame: runs the machine, then calls the callback once the machine is done.
  static void Update(float dt);

  static void StartInitialMemcardCheck(DoneCallback onDone);
  static void StartPreOp(DoneCallback onDone, bool allowFormat, unsigned bytesNeeded,
                         unsigned filesNeeded, const uint16_t* name, bool quiet,
                         bool skipFileCheck, bool offerFreeSpace);
  // Writes local profile i (0 or 1) when it is dirty, at once; a clean profile, or any
  // profile in memory-only mode, writes nothing and succeeds. The profile is clean after a
  // successful write. The callback comes with the next Update. False for another i.
  static bool StartSaveProfile(DoneCallback onDone, int i);
  // Reads the named profiles (null: not loaded) into local profiles 0 and 1, at once. The
  // records change only when every load succeeded (see GetSuccess); the caller repairs them
  // with SanityCheck.
  static bool StartLoadProfile(DoneCallback onDone, const uint16_t* name0, const uint16_t* name1);
  // Deletes a profile file (nothing in memory-only mode).
  static bool StartDeleteProfile(DoneCallback onDone, const uint16_t* name);
  // Saves the metagame record under profile 0's name and the local time; the old file (when
  // named) is deleted only after the new one was written.
  static void StartSaveMetagame(DoneCallback onDone, const uint16_t* oldName, unsigned type);
  static void StartLoadMetagame(DoneCallback onDone, const uint16_t* name, unsigned type);
  static void StartDeleteMetagame(DoneCallback onDone, const uint16_t* name, unsigned type);

  static bool GetSuccess();
  static void Input_Accept(int answer);

  // Reads the save folder again and restarts the iteration.
  static void ResetFileList();
  // The game name of the next listed file of the type, null at the end. A typed file too
  // short to hold its whole record is passed over, and its name counts as free.
  static const uint16_t* GetNextFileName(int type);
  static bool IsUniqueFilename(const uint16_t* name, int type);
  // For n = start, start + 1, ... below 1000: the template (a UTF-16 pattern with exactly one
  // %d) formatted with n; the first name no listed file of the type carries is copied over
  // the template (which must hold SaveFile::kNameUnits units) and n is returned. Otherwise,
  // or for a bad template, 1000 and the template unchanged.
  static int GetUniqueFilename(uint16_t* nameTemplate, int type, int start);
  static bool CanCreateNewFile(int) { return true; }

  static void SetMemoryMode(bool on) { mMemoryMode = on; }
  static bool InMemoryMode() { return mForceNoSaveDevice || mMemoryMode; }
  static bool CheckIfOkToExitMemoryMode();
  static bool CheckMemoryCardMark();
  static void MarkMemoryCard();
  static void LoadFile(unsigned, VekFileChunk&) {}

  // Profiles are written and read field by field in little-endian order, so the record in
  // memory never needs swapping: this is the identity on every machine.
  static void SwapProfile(PlayerProfile::tProfile&) {}

  static SaveFsm& GetSaveFsm();

 private:
  static void BeginQueue();
  static void RunToEnd();

  static DoneCallback mOnDone;
  static bool mForceNoSaveDevice;
  static bool mMemoryMode;
};
