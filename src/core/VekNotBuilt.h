#pragma once
// Placeholders of subsystems that are not built yet use VEK_NOT_BUILT at the top of each
// operation that should do something: the first call logs that the operation is missing,
// later calls stay quiet so frame loops do not flood the log.

#include "core/VekError.h"

#define VEK_NOT_BUILT(what)                                                     \
  do {                                                                          \
    static bool vekNotBuiltLogged = false;                                      \
    if (!vekNotBuiltLogged) {                                                   \
      vekNotBuiltLogged = true;                                                 \
      VEK_WARNING(VuvWarning::kInform, "%s is not built yet", (what));          \
    }                                                                           \
  } while (0)
