#pragma once
// BootDisplay: the kick-vote display, one per viewport. While a vote to remove a player from a
// network game runs, a line names the nominee, the votes so far and the whole seconds left:
// white, red in the last 15 seconds, green once this machine has voted. The line moves aside
// while the spawn screen is up and to the lower left while the lobby shows in the mission.
//
// The line's format is localized data ("game.infomsg.bootplayer") filled with a peer's name:
// only a format whose conversions are exactly %s, %d, %d in that order is used; any other is
// refused with a warning and nothing is shown. Main thread only.

#include <cstdint>

#include "ui/HudDisplay.h"
#include "ui/elements/VuvTextElement.h"

class Character;

class BootDisplay : public PerViewportDisplay<BootDisplay, HudTask::kBoot> {
 public:
  static constexpr float kWarnSeconds = 15.0f;
  static constexpr int kMaxName = 32;     // units of a peer's name shown
  static constexpr int kMaxLine = 256;    // units of the filled line, terminator included

  BootDisplay();
  ~BootDisplay() override;

  void Init();
  static void Bind(int viewport);
  void SetEnabled(bool on) override;
  bool Update(float dt) override;

  void SetSpawnMode(bool on);
  bool GetSpawnMode() const { return mSpawnMode; }
  void SetLobbyMode(bool on);
  bool GetLobbyMode() const { return mLobbyMode; }

  // Fills the vote line: false (with a warning) when the format's conversions are not exactly
  // %s, %d, %d, or it is null.
  static bool FormatVote(const uint16_t* format, const uint16_t* name, int votes, int seconds,
                         uint16_t (&line)[kMaxLine]);

  Character* GetOwner() const { return mOwner; }

  VuvTextElement mText;

 private:
  void Layout();

  Character* mOwner = nullptr;
  bool mBound = false;
  bool mSpawnMode = false;
  bool mLobbyMode = false;
};
