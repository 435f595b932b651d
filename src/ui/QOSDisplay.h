#pragma once
// QOSDisplay: the connection-quality display, one task for the whole screen in a network game.
// Once a second it measures the link: a client counts the updates it received and how many
// turns it runs ahead of the host; a host averages the updates it sent to each playing player.
// A poor link (fewer than 4 updates in the second, or a client more than 8 turns ahead at 20
// turns a second) flashes a warning icon in the lower right corner, when the current profile's
// connection-quality option is on and the client has read its first 48 updates. Offline the
// task is never made.
//
// The task is made in the client world; on a dedicated host it moves into the host world's
// lists. The icon and its group live for the whole run, outside every state's heap: a state
// that ends without its teardown leaves nothing of them behind on the full screen. Main
// thread only.

#include <cstdint>

#include "ui/HudDisplay.h"
#include "ui/elements/VuvBitmapElement.h"

class QOSDisplay : public SingleDisplay<QOSDisplay> {
 public:
  static constexpr int kMinUpdates = 4;       // updates a second a good link has at least
  static constexpr int kTurnsAheadAt20 = 8;   // turns ahead a good link has at most, at 20 a second
  static constexpr int kFirstUpdates = 48;    // no judgement before this many updates were read
  static constexpr uint8_t kFlashStep = 20;   // icon alpha lost each frame (wrapping: a saw-tooth)
  static constexpr int kPlayers = 50;

  // Whether the current profile exists and its connection-quality option is on (the program
  // installs it; without it the icon never shows).
  static inline bool (*sQualityOption)() = nullptr;

  // The flashing state every frame reads: the icon is on, and its alpha.
  static inline bool sEnable = false;
  static inline uint8_t sIconAlpha = 128;
  // Turns ahead a good link has at most, at the game's turn rate (set by InitClient).
  static inline int sTurnLimit = kTurnsAheadAt20;

  QOSDisplay();

  // The icon and its group, made at the first use and kept for the run.
  static VuvBitmapElement& Icon();
  static VuvScreenGroupElement& MessageGroup();

  // Only in a network game: makes the task in the current (client) world, starts it and puts
  // the hidden icon on the full screen's lower right corner.
  static void InitClient();
  // On a dedicated host: the task starts again in the current (host) world's lists.
  static void InitHost();
  // End of a mission: the task goes, the icon gives back its texture and leaves the screen.
  static void Reset();

  bool Update(float dt) override;
  // Judges one measurement (updates in the last second, turns ahead of the host) and shows or
  // hides the icon.
  virtual void DisplayIcon(float dt, int updates, int turnsAhead);

  // The last measurement judged (tests).
  int mLastUpdates = -1;
  int mLastTurnsAhead = -1;

 private:
  void Measure(float dt);

  float mSecondTimer = 0.0f;
  int32_t mLastUpdateCount = 0;
  uint32_t mLastPlayerCounts[kPlayers] = {};
  uint32_t mLastPlayerValues[kPlayers] = {};
  uint32_t mLastBytesIn = 0;
  uint32_t mLastBytesOut = 0;
};
