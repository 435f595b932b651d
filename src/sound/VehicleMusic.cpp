/*
 * Takes a vehicle type's cue names, threshold and delay from its keys, then lets each vehicle
 * start, keep or stop the cue of the given side on every Update, with one timer shared by all
 * sides.
 */
#include "sound/VehicleMusic.h"

#include "core/VekNumberText.h"

bool VehicleMusicClass::SetProperty(uint32_t key, const char* value) {
  switch (key) {
    case 0x9F9C4FD4u:  // "Music"
      // Fills sides 0 to 5, while each case below replaces a single one of sides 1 to 4, so the
      // key read last wins.
      for (GameMusic& cue : mCues) cue.SetID(value);
      return true;
    case 0x4232E9BFu: mCues[1].SetID(value); return true;
    case 0xCEDC7E88u: mCues[2].SetID(value); return true;
    case 0x9347D123u: mCues[3].SetID(value); return true;
    case 0xAF8E60EDu: mCues[4].SetID(value); return true;
    case 0x4DEFB65Fu:
      vek_text::SetFloat(value, mThreshold);
      return true;
    case 0x1784E0A3u:
      vek_text::SetFloat(value, mDelay);
      return true;
    default: return false;
  }
}

VehicleMusic::VehicleMusic(const VehicleMusicClass* cls) {
  if (!cls) return;
  for (int i = 0; i < VehicleMusicClass::kSides; ++i) mCues[i] = cls->mCues[i];
}

VehicleMusic::~VehicleMusic() {
  for (GameMusic& cue : mCues) cue.Stop();
}

void VehicleMusic::Update(const VehicleMusicClass* cls, float dt, bool active, float value, int side) {
  if (!cls || side < 0 || side >= VehicleMusicClass::kSides) return;
  GameMusic& cue = mCues[side];
  if (!active) {
    if (cue.GetState() == GameMusic::kAsked) cue.Stop();
    mTimer = 0.0f;
    return;
  }
  if (value >= cls->mThreshold) {
    if (mTimer >= cls->mDelay && cue.GetState() == GameMusic::kReady) cue.Play();
  } else if (cue.GetState() == GameMusic::kAsked && cue.GetCurrentPlayState() == 1) {
    cue.Stop();  // it has finished: ready to play again
  }
  // Added after the test and also below the threshold: with a delay of 2 and dt 0.5, the cue can
  // start on the fifth active update.
  mTimer += dt;
}
