#pragma once
// _GUID: the 16-byte identifier of the DirectX-style interfaces, {32-bit, 16-bit, 16-bit,
// 8 bytes}. Identifiers are compared by their first 32-bit word only.

#include <cstdint>

struct _GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
static_assert(sizeof(_GUID) == 16);

// A GUID of the three numbers and 8 bytes; with null bytes, the 8 bytes "GUID^_^" and a 0.
_GUID bxGenerateGUID(unsigned long data1, unsigned short data2, unsigned short data3,
                     const unsigned char* data4);
