/*
 * Packs three numbers and eight bytes into a _GUID; where unsigned long is wider, Data1 keeps the
 * low 32 bits.
 */
#include "port/BXGuid.h"

#include <cstring>

_GUID bxGenerateGUID(unsigned long data1, unsigned short data2, unsigned short data3,
                     const unsigned char* data4) {
  static const unsigned char kDefault[8] = {'G', 'U', 'I', 'D', '^', '_', '^', 0};
  _GUID guid;
  guid.Data1 = static_cast<uint32_t>(data1);
  guid.Data2 = data2;
  guid.Data3 = data3;
  std::memcpy(guid.Data4, data4 ? data4 : kDefault, sizeof guid.Data4);
  return guid;
}
