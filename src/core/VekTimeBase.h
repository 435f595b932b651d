#pragma once
// VekTimeBase: a 64-bit game clock that the frame-time code advances every frame, by
// measured microseconds or by a fixed step in seconds, through its own time scale (slow
// motion, pause). The game keeps two (game time and system time); the renderer and the
// network game read them.
//
// The counter is in microseconds; one tick is 2^7 = 128 of them (the counter shifted right
// by the tick shift): 7,812 ticks per second, 130 per 60 Hz frame. The tick rate is shared
// by all time bases and journalled, so a played-back run uses the recorded rate.
// Main thread only.

#include <cstdint>

class VekTimeBase {
 public:
  static constexpr uint32_t TICK_SHIFT = 7;  // the rate this build derives

  VekTimeBase();

  // Adds microseconds: exactly at scale 1.0, otherwise the count x scale, truncated.
  void AdvanceTicks(unsigned long long microseconds);
  // Adds seconds x scale x (ticks per second << tick shift), truncated: 999,936 units for
  // one second at scale 1.0.
  void AdvanceTime(float seconds);

  // Journals and value-checks this clock's counter (8 bytes).
  void VekJournal_Record();
  // Journals and value-checks the shared tick rate (8 bytes) and tick shift (4 bytes), then
  // derives ticks per frame and seconds per tick from the values in force. A recorded rate
  // that cannot be right (0 ticks per second, a shift of 32 or more) is refused with a
  // warning and the rate stays as it was.
  static void VekJournal_RecordInit();

  uint64_t Counter() const { return mCounter; }        // microsecond units
  uint64_t Ticks() const { return mCounter >> sTickShift; }
  float Seconds() const { return static_cast<float>(Ticks()) * sSecondsPerTick; }
  uint64_t FrameLength() const { return mFrameLength; }  // microsecond units
  float Scale() const { return mScale; }
  // Sets the scale (0 or more; a negative or non-finite scale counts as 0) and the frame
  // length that follows from it.
  void SetScale(float scale);

  static uint64_t TicksPerSecond() { return sTicksPerSecond; }
  static uint64_t TicksPerFrame() { return sTicksPerFrame; }
  static float SecondsPerTick() { return sSecondsPerTick; }
  static uint32_t TickShift() { return sTickShift; }

  // Derives the rate from the microsecond clock again (program start values). For tests.
  static void ResetRate();

 private:
  static void ComputeRate();
  static void DeriveFromRate();

  uint64_t mCounter = 0;
  uint64_t mFrameLength = 0;
  float mScale = 1.0f;

  static inline bool sRateComputed = false;
  static inline uint64_t sTicksPerSecond = 0;
  static inline uint64_t sTicksPerFrame = 0;
  static inline float sSecondsPerTick = 0.0f;
  static inline uint32_t sTickShift = TICK_SHIFT;
};
