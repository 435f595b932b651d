#pragma once
// Placeholders of subsystems that are not built yet use VEK_NOT_BUILT at the top of each
// operation that should do something: the first call notes that the operation is missing,
// later calls stay quiet so frame loops do not flood the log. The notes are verbose: they
// reach the log file, and standard error only when the program runs verbose; the program
// reports their number instead (VekNotBuiltCount).

#include "core/VekError.h"

// Notes that `what` is not built yet (severity kVerbose) and counts the note.
void VekNoteNotBuilt(const char* what);
// The notes made so far.
int VekNotBuiltCount();

#define VEK_NOT_BUILT(what)                                                     \
  do {                                                                          \
    static bool vekNotBuiltLogged = false;                                      \
    if (!vekNotBuiltLogged) {                                                   \
      vekNotBuiltLogged = true;                                                 \
      VekNoteNotBuilt(what);                                                    \
    }                                                                           \
  } while (0)
