/*
 * Keeps one registered record pointer with its size, plus a separate copy of the last file name.
 */
#include "app/MetagameCallbacks.h"

#include "core/VekUnicode.h"

namespace {
void* sData = nullptr;
unsigned sSize = 0;
uint16_t sLastName[256] = {};
}  // namespace

void* MetagameCallbacks::GetCurrentMetagameData() { return sData; }
// A size registered with a null pointer still reads as 0.
unsigned MetagameCallbacks::GetCurrentMetagameSize() { return sData ? sSize : 0; }

void MetagameCallbacks::SetCurrentMetagameRecord(void* data, unsigned size) {
  sData = data;
  sSize = size;
}

void MetagameCallbacks::SetLastMetagameFilename(const uint16_t* name) {
  // Clearing first makes a null name leave an empty string.
  sLastName[0] = 0;
  if (name) VekUnicode::ustrncpy(sLastName, name, 255);
}

const uint16_t* MetagameCallbacks::GetLastMetagameFilename() { return sLastName; }
