#pragma once
// VehicleManager: the AI's list of vehicles (and turret owners announced as vehicles) that bots
// may board. Once per AI cycle (Update) it tells the AI units near a standing vehicle with a free
// seat that it is there (a vehicle event), each vehicle once every P + 1 cycles, P being three
// AI updates' worth of cycles. The list holds at most kCapacity vehicles. Main thread only.

#include <utility>
#include <vector>

#include "core/VekHandle.h"

class GameObject;

class VehicleManager {
 public:
  static constexpr int kCapacity = 900;
  // Adds the object once; a full list refuses it with a warning.
  static void Add(GameObject* object);
  // Removes the object (by object and serial).
  static void Remove(GameObject* object);
  static bool Contains(const GameObject* object);
  static int GetCount() { return static_cast<int>(sVehicles.size()); }
  // End of a state: the lists of both worlds are emptied.
  static void Reset() {
    sVehicles.clear();
    sOtherWorld.clear();
  }
  // The two worlds keep a list and a round each: EnterClient makes the client world's current
  // and keeps the host's, LeaveClient the reverse. The client world's rounds, which its predicted
  // turns step as often as they come, never move the host world's notices.
  static void EnterClient() { Swap(); }
  static void LeaveClient() { Swap(); }
  // A new AI cycle: the notices of this cycle's vehicles.
  static void Update();
  static void SetNotifyRadius(float radius) { sNotifyRadius = radius; }
  static constexpr float kMaxSpeed2 = 9.0f;   // a vehicle faster than 3 m/s is not announced
  static constexpr int kNoticeObjects = 30;
  // The round counter (0..P) of the notices.
  static int GetRound() { return sRound; }
  // Both worlds' (a new mission's start).
  static void SetRound(int round) { sRound = sOtherRound = round; }

 private:
  static void Swap() {
    sVehicles.swap(sOtherWorld);
    std::swap(sRound, sOtherRound);
  }

  static inline std::vector<VekHandle<GameObject>> sVehicles;
  static inline std::vector<VekHandle<GameObject>> sOtherWorld;  // the world not current
  static inline float sNotifyRadius = 50.0f;
  static inline int sRound = -1;
  static inline int sOtherRound = -1;
};
