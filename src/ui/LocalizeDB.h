#pragma once
// LocalizeDB: the localized text database. Placeholder until the interface is built: it
// holds no texts, so every key is unknown.

#include <cstdint>

class VekFileChunk;

class LocalizeDB {
 public:
  // Reads a "Locl" chunk of a level file; passed over until the interface is built.
  static void Read(VekFileChunk& chunk);
  // The UTF-16 text of a key hash. An unknown key gives null when quiet, else the marker
  // "[NULL]".
  static const uint16_t* Find(uint32_t keyHash, bool quiet);
  // The chosen language's name ("english", "french", ...) and id (0 to 8). The language is
  // chosen at the first call: a forced id, else the user's locale (LC_ALL, LC_MESSAGES, LANG:
  // "de" german, "fr" french, anything else english).
  static const char* GetLanguageStr();
  static int GetLanguageID();
  // Forces a language id for the choice that follows (-1 undoes it); other ids are ignored.
  static void ForceLanguageID(int id);
  // Forgets the choice and the forcing, as at program start. For tests.
  static void ResetLanguage();
  // The next count text bodies of the chosen language are passed over (an add-on's core level
  // comes after the game's own).
  static void SetSkipCount(int count);
  // End of a state: the texts are forgotten.
  static void Reset();
};
