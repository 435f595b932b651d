#pragma once
// The engine-wide helpers of the Snd sound engine: the allocation hooks through which the
// engine takes all its memory, the allocation tag of objects that may live inside a larger
// block, debug messages, the linear-to-millibel conversion, the power-of-two test, the
// engine's own random generator and the unit axis vectors.
//
// The hooks start on the C allocator; the game-side engine installs its own before the engine
// opens. Main thread, except the allocation hooks, which must be safe wherever they are used.

#include <cstdarg>
#include <cstdint>

#include "core/VekVector3.h"

namespace Snd {

using AllocFunction = void* (*)(uint32_t size);
using FreeFunction = void (*)(void* memory);
using WarningFunction = void (*)(const char* text);

// How an engine object that may live inside a larger block is released.
enum AllocTag : uint8_t {
  kAllocGeneral = 0,   // from Snd::Alloc, returned with Snd::Free
  kAllocTemp = 1,      // from Snd::AllocTemp, returned with Snd::FreeTemp
  kAllocEmbedded = 2,  // inside a block owned by someone else: destructed, never freed
};

class Globals {
 public:
  static AllocFunction smAlloc;
  static FreeFunction smFree;
  static AllocFunction smTempAlloc;
  static FreeFunction smTempFree;
  static AllocFunction smAllocPerm;
  static FreeFunction smFreePerm;
  static WarningFunction smWarningFunction;  // receives every debug message

  static const VekVector3 smNullVector;   // (0, 0, 0)
  static const VekVector3 smRightVector;  // (1, 0, 0)
  static const VekVector3 smUpVector;     // (0, 1, 0)
  static const VekVector3 smFrontVector;  // (0, 0, 1)

  // The C allocator for all three pairs (what the engine runs on until someone installs others).
  static void InstallSystemAllocator();
};

void* Alloc(uint32_t size);
void Free(void* memory);
void* AllocTemp(uint32_t size);
void FreeTemp(void* memory);
void* AllocPerm(uint32_t size);
void FreePerm(void* memory);
// Frees memory by the allocation tag its object carries (nothing for an embedded one).
void FreeByTag(void* memory, uint8_t tag);

// Formats into a 2048-byte buffer (longer texts are cut), appends "\n" and passes the text to
// the warning function.
void PrintDebugMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The default warning function: the text goes to the trace.
void PrintDebugMessageDefault(const char* text);

// Linear gain to hundredths of a decibel: -10000 below 1e-5, else 2000 log10(x) truncated
// toward zero, never above 0.
int ConvertLinearToLog(float x);
// A float from data or a calculation on it as an unsigned count (frames, Hz): truncated toward
// zero, 0 for NaN and anything below 1, the largest value for anything at or beyond it. Every
// float that becomes unsigned in the engine goes through here: the plain conversion of a
// negative, NaN or too large value is undefined.
uint32_t FloatToUnsigned(float x);
// True when n is a power of two (false for 0).
bool IsBase2(uint32_t n);

// The state of the engine's own generator, seeded from the base library's global generator at
// static initialisation.
extern uint32_t sndRandom;
// A uniform float in [0, 1): two steps of the generator.
float RandomFloat();
// value + variation x (2r - 1), r from RandomFloat.
float RandomVariation(float value, float variation);

}  // namespace Snd
