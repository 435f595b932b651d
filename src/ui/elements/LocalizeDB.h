#pragma once
// LocalizeDB: the localized text database. Every user-visible text is found by the hash of a
// dotted key ("game.tooltips.disablemsg"). The texts come from "Locl" chunks of the level
// files, which carry several languages side by side; only the first block of the chosen
// language (after the skip count) is loaded per game state, and the state's teardown forgets
// it. The language is chosen once per run: a forced id ("/lang"), else the user's locale.
//
// A block's record walk stops, keeping what it read, at a record size below 8 other than 0,
// an odd size, or a record that runs past the block; a full table refuses further keys with a
// warning. Main thread only; texts must not be kept across a state change.

#include <cstdint>

class VekFileChunk;
class VekMemChunk;

class LocalizeDB {
 public:
  static constexpr int kTableSlots = 4096;

  // Reads a "Locl" chunk of a level file.
  static void Read(VekFileChunk& chunk);
  static void Read(VekMemChunk& chunk);
  // The UTF-16 text of a key hash. An unknown key gives null when mayFail, else "[NULL]",
  // and the first time that key is missing in the run a warning says so.
  static const uint16_t* Find(uint32_t keyHash, bool mayFail);
  // The same for a dotted key, whose warning names it: a missing text is warned about once a
  // run, whether or not the caller may fail.
  static const uint16_t* FindKey(const char* key, bool mayFail);
  // The chosen language's name ("english", "french", ...) and id (0 to 8). The language is
  // chosen at the first call: a forced id, else the user's locale (LC_ALL, LC_MESSAGES, LANG:
  // "de" german, "fr" french, anything else english).
  static const char* GetLanguageStr();
  static int GetLanguageID();
  // The name of a language id, 0 to kLanguageCount - 1 ("english", "spanish", ...); null for
  // any other id.
  static constexpr int kLanguageCount = 9;
  static const char* GetLanguageName(int id);
  // Forces a language id for the choice that follows (-1 undoes it); other ids are ignored.
  // Japanese (5) also restricts the fonts to the Japanese one.
  static void ForceLanguageID(int id);
  // Forgets the choice and the forcing, as at program start. For tests.
  static void ResetLanguage();
  // The next count text blocks of the chosen language are passed over (an add-on's core level
  // comes after the game's own).
  static void SetSkipCount(int count);
  // End of a state: the texts are forgotten.
  static void Reset();
  // Strings loaded from the current block.
  static uint32_t GetCount();
};
