#pragma once
// RumbleRegionManager: the region factory of "rumble" regions and the regions it made. A level
// region whose type text reads "rumble <class> <effect>" (optionally followed by its shape word,
// a box when none) names a rumble effect class (RumbleEffectClass) and the instance name of the
// markers where it starts visual effects ("-" or a name no marker has: none).
//
// Each region counts down a random interval from its class; once per frame (Update, from the
// camera manager) a region whose countdown has run out draws a new one. CheckForRumble, for
// each view whose camera follows a local player's unit, fires the first region (in creation
// order) whose countdown ran out this frame and that holds the unit: the player's pad rumbles
// with an envelope picked from the class, his chase camera shakes (unless it already holds 4
// shakes), the class's sound plays at the unit and the class's visual effect starts at every
// matching marker. A region thus fires only on the frame its countdown crosses zero.
//
// The regions draw from their own generator; the shake's angles come later from the global one.
// At most 8 regions: more are refused with a warning, as is a region whose class is unknown or
// whose words are missing or too long. Reset (the state's end) deletes the regions. Main thread
// only.

#include <cstdint>

#include "core/VekRandom.h"
#include "core/VekVector3.h"
#include "render/VuvRegionFactory.h"

class ChaseCamera;
class RumbleEffectClass;

class RumbleRegionManager : public VuvRegionFactory {
 public:
  static constexpr int kMaxRegions = 8;
  static constexpr int kMaxWord = 64;  // longest class or effect word, with its terminator

  static RumbleRegionManager& Instance();
  // Makes a region (answers 1) or refuses it (0).
  int Create(const VuvRegionDesc& desc, const char* type) override;

  // The countdowns: running ones drop by t, run-out ones draw a new interval.
  static void Update(float t);
  // A local player's unit at position, seen by his chase camera (null: no shake). The last
  // value is not used.
  static void CheckForRumble(unsigned int player, const VekVector3& position, ChaseCamera* camera,
                             float unused);
  // Deletes the regions.
  static void Reset();

  static int GetRegionCount();
  static float GetCountdown(int region);  // 0 for a region that is not there
  static VekRandom& GetRandom();
  // The state the regions' generator started from at the program's start.
  static uint32_t GetStartState();

 private:
  RumbleRegionManager() : VuvRegionFactory("rumble") {}
};
