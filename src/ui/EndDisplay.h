#pragma once
// EndDisplay: the victory or defeat banner every local view shows when a match ends, with the
// end music of the outcome. One instance serves every view (one banner per camera view, each
// the only child of its view's group). Once the delay has passed and the end music is over (or
// the "Music" bus is silent), the display is finished and the mission goes on to the
// statistics screens; a second Show while showing takes the banner down again.
//
// On a dedicated host nothing shows: Show only stores the delay, nothing counts it down, and
// the display never finishes (the mission's own end timer ends the match there).
//
// Music is named by hash and played through the mission's music hook (VoiceOverManager's);
// whether it still plays is asked through sMusicPlaying (without it nothing counts as playing).
// The local players' teams come from the same manager's hook. Main thread.

#include <cstdint>

#include "core/VuvColor.h"
#include "ui/HudDisplay.h"
#include "ui/elements/VuvBitmapElement.h"

class EndDisplay : public HudDisplay {
 public:
  static constexpr int kViews = 2;
  static constexpr int kNameSize = 64;  // 63 characters and the terminator
  static constexpr uint32_t kMusicBus = 0x9F9C4FD4;       // "Music"
  static constexpr uint32_t kSilencedBus = 0xECEB308A;    // silenced when the banner comes up
  static constexpr uint32_t kGameBus = 0x985C8F54;        // silenced when the display finishes
  static constexpr float kSizeX = 256.0f;
  static constexpr float kSizeY = 64.0f;
  // Indexed by the result: 0 defeat, 1 victory.
  static const VuvColor sColor[2];
  static const float sTexcoords[2][4];  // left u, top v, right u, bottom v

  static inline EndDisplay* sInstance = nullptr;
  static inline bool (*sMusicPlaying)(uint32_t music) = nullptr;

  // Builds the instance with one banner group on the screen of each of the views in use, and
  // starts its task.
  static void Create(int views);
  static void Destroy();
  // Level data: the banner texture and size.
  static void Init();

  // The end music and movie names of a team slot (0 or 1); other slots are refused.
  void SetVictoryMusic(int slot, const char* name);
  void SetDefeatMusic(int slot, const char* name);
  // Names longer than 63 characters are cut with a warning.
  void SetVictoryMovie(int slot, const char* name);
  void SetDefeatMovie(int slot, const char* name);
  const char* GetVictoryMovie(int slot) const;
  const char* GetDefeatMovie(int slot) const;

  // The match ended: mask bit n set when team n ran out (2 team 1, 4 team 2); delay in seconds.
  // Nothing for a mask of 0.
  static void Show(int teamsAtZero, float delay);
  // Takes the banner down and silences the game sounds.
  static void Hide();
  static bool IsShown();
  // The delay has run out and no end music can be heard (true without an instance).
  static bool IsFinished();
  bool Update(float dt) override;
  // A match over outside network play runs no task lists: the mission frame counts the delay
  // down through this instead.
  static void UpdateInstance(float dt) {
    if (sInstance) sInstance->Update(dt);
  }

  bool IsShowing() const { return mShowing; }
  float GetDelay() const { return mDelay; }
  VuvBitmapElement& GetBanner(int view) { return mBanner[view]; }

 private:
  EndDisplay(int views);
  ~EndDisplay() override;
  void ShowBanners(int teamsAtZero, int slot, bool won);
  void HideBanners();
  bool Finished() const;
  void TakeDown();

  VuvScreenGroupElement mViewGroup[kViews];
  VuvBitmapElement mBanner[kViews];
  uint32_t mMusic[4] = {};  // slot 0 victory, slot 0 defeat, slot 1 victory, slot 1 defeat
  char mMovies[2][2][kNameSize] = {};  // [slot][victory, defeat]
  int mViews = 0;
  bool mShowing = false;
  float mDelay = 0.0f;
};
