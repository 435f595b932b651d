/*
 * Routes the engine's allocations and debug text through replaceable function pointers and
 * supplies its number helpers. The allocation hooks start on malloc and free by constant
 * initialisation, so they already work in static constructors elsewhere. The random helpers share
 * one state, sndRandom, so each result depends on the calls before it.
 */
#include "sound/snd/SndGlobals.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/VekRandom.h"
#include "core/VuvWarning.h"

namespace Snd {

namespace {

// A request for 0 bytes asks for 1, so null means only failure.
void* SystemAlloc(uint32_t size) { return std::malloc(size ? size : 1); }
void SystemFree(void* memory) { std::free(memory); }

uint32_t Step(uint32_t state) { return state * 1664525u + 1013904223u; }

// Two steps of the base library's global generator, mixed as the engine's seed.
uint32_t SeedFromGlobal() {
  // Separate statements fix the order of the two steps. With r1 = 0x12345678 and r2 = 0x9ABCDEF0
  // the high halves combine to 0x9ABC1234 before the XOR.
  const uint32_t r1 = VekRandom::_Global.Step();
  const uint32_t r2 = VekRandom::_Global.Step();
  return ((r1 >> 16) | (r2 & 0xFFFF0000u)) ^ 0xC71C2830u;
}

}  // namespace

AllocFunction Globals::smAlloc = &SystemAlloc;
FreeFunction Globals::smFree = &SystemFree;
AllocFunction Globals::smTempAlloc = &SystemAlloc;
FreeFunction Globals::smTempFree = &SystemFree;
AllocFunction Globals::smAllocPerm = &SystemAlloc;
FreeFunction Globals::smFreePerm = &SystemFree;
WarningFunction Globals::smWarningFunction = &PrintDebugMessageDefault;

const VekVector3 Globals::smNullVector(0.0f, 0.0f, 0.0f);
const VekVector3 Globals::smRightVector(1.0f, 0.0f, 0.0f);
const VekVector3 Globals::smUpVector(0.0f, 1.0f, 0.0f);
const VekVector3 Globals::smFrontVector(0.0f, 0.0f, 1.0f);

uint32_t sndRandom = SeedFromGlobal();

void Globals::InstallSystemAllocator() {
  smAlloc = smTempAlloc = smAllocPerm = &SystemAlloc;
  smFree = smTempFree = smFreePerm = &SystemFree;
}

void* Alloc(uint32_t size) { return Globals::smAlloc(size); }
void Free(void* memory) { Globals::smFree(memory); }
void* AllocTemp(uint32_t size) { return Globals::smTempAlloc(size); }
void FreeTemp(void* memory) { Globals::smTempFree(memory); }
void* AllocPerm(uint32_t size) { return Globals::smAllocPerm(size); }
void FreePerm(void* memory) { Globals::smFreePerm(memory); }

// An embedded object's tag matches neither test, so its memory stays with the block's owner.
void FreeByTag(void* memory, uint8_t tag) {
  if (tag == kAllocGeneral) Free(memory);
  if (tag == kAllocTemp) FreeTemp(memory);
}

void PrintDebugMessage(const char* format, ...) {
  char text[2048];
  va_list args;
  va_start(args, format);
  // Returns the full length even when the text is cut: for 5000 characters, 2046 are kept, the
  // line end goes to index 2046 and the terminator to 2047.
  const int n = std::vsnprintf(text, sizeof text - 1, format, args);
  va_end(args);
  // The line end goes behind the text, cut to fit the buffer.
  size_t length = n < 0 ? 0 : std::min<size_t>(size_t(n), sizeof text - 2);
  text[length] = '\n';
  text[length + 1] = '\0';
  if (Globals::smWarningFunction) Globals::smWarningFunction(text);
}

void PrintDebugMessageDefault(const char* text) { VekTraceP("%s", text); }

int ConvertLinearToLog(float x) {
  if (x < 1e-5f) return -10000;
  const float mb = 2000.0f * std::log10(x);
  // 0.5 gives -602.06, cut to -602; a gain of 2 gives 602, which becomes 0.
  const int result = static_cast<int>(mb);
  return result > 0 ? 0 : result;
}

uint32_t FloatToUnsigned(float x) {
  if (!(x >= 1.0f)) return 0;  // NaN fails every comparison
  // 4294967296.0f is the first float beyond the range (the one below it is 4294967040).
  if (x >= 4294967296.0f) return UINT32_MAX;
  return uint32_t(x);
}

bool IsBase2(uint32_t n) {
  // Without this test the loop below would never end for 0.
  if (n == 0) return false;
  while ((n & 1u) == 0) n >>= 1;
  return n == 1;
}

float RandomFloat() {
  const uint32_t r1 = Step(sndRandom);
  const uint32_t r2 = Step(r1);
  sndRandom = r2;
  // The shift leaves 23 mantissa bits and the OR sets the exponent of 1.0, giving a float in [1,
  // 2). Mantissa 0x400000 is 1.5, so the result is 0.5.
  const uint32_t bits = (((r1 >> 16) | (r2 & 0xFFFF0000u)) >> 9) | 0x3F800000u;
  return std::bit_cast<float>(bits) - 1.0f;
}

float RandomVariation(float value, float variation) {
  return value + variation * (2.0f * RandomFloat() - 1.0f);
}

}  // namespace Snd
