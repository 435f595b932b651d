#pragma once
// Localized strings of the application: named tables of key/value texts that lie in the
// data folder (the working directory), one file per table and language:
//   "<language>.lproj/<table>.strings", then "en.lproj/<table>.strings", then
//   "<table>.strings"
// where <language> is the user's two-letter language ($LANGUAGE, $LC_ALL, $LC_MESSAGES or
// $LANG). A table file holds lines of the form
//   "key" = "value";
// with the escapes \" \\ \n \t in both texts; lines starting with "//" and "/* ... */"
// comments are skipped, and a malformed line is skipped with a warning. A table is read the
// first time it is asked for and kept. Thread-neutral (a lock guards the tables).

#include <cstddef>

#include "port/BXString.h"

// The text of key in the table, as UTF-8 into the buffer (cut to size - 1 bytes and
// terminated); the key itself when the table or the key is missing.
void bxGetLocalizedString(const char* table, const char* key, char* buffer, size_t size);
// The same, returned as a string.
BXString bxGetLocalizedString(const char* table, const char* key);

// Forgets every table read so far (tests and a change of data folder).
void bxForgetLocalizedStrings();
