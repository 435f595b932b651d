/*
 * Shows the line of a running kick vote to the local player of a viewport. Update first tracks
 * whether that player is bound to the display, then checks that a vote is running, picks the
 * colour and has FormatVote fill the localized text. The text is hidden at the start of Update, so
 * an early return shows nothing. The spawn and lobby modes choose the position through Layout, and
 * spawn mode also lets a player without a unit be bound.
 */
#include "ui/BootDisplay.h"

#include <cmath>
#include <cstring>

#include "core/VekError.h"
#include "core/VekHash.h"
#include "core/VekUnicode.h"
#include "net/game/NetGame.h"
#include "net/transport/NetComm.h"
#include "rules/Character.h"
#include "rules/SpawnManager.h"
#include "ui/HudFrame.h"
#include "ui/UIHooks.h"
#include "ui/elements/LocalizeDB.h"
#include "ui/elements/VuvInterfaceScreen.h"

namespace {

constexpr uint32_t kBootPlayerKey = VekHash("game.infomsg.bootplayer").Get();

}  // namespace

BootDisplay::BootDisplay() {
  mText.mVisible = false;
  mText.SetPosition(20.0f, 100.0f);
  mText.mSpacing = 0;
  mText.mTextStyle = 1;
}

BootDisplay::~BootDisplay() = default;

void BootDisplay::Init() { mText.SetFont("gamefont_tiny"); }

void BootDisplay::Bind(int viewport) {
  BootDisplay* display = Instance(viewport);
  if (display == nullptr) return;
  if (!display->mText.HasParent()) display->mGroup.AddElement(&display->mText);
  display->BindView(viewport, HudTask::kBoot, 0.0f, 0.0f);
}

void BootDisplay::SetEnabled(bool on) {
  mEnabled = on;
  if (on) return;
  mOwner = nullptr;
  mBound = false;
  mText.mVisible = false;
}

void BootDisplay::SetSpawnMode(bool on) {
  if (on == mSpawnMode) return;
  mSpawnMode = on;
  Layout();
}

void BootDisplay::SetLobbyMode(bool on) {
  if (on == mLobbyMode) return;
  mLobbyMode = on;
  Layout();
}

// Lobby mode wins over spawn mode; both flags are kept, so leaving the lobby returns to the spawn
// position if that mode is still on. On a screen 640 wide the spawn position is x = 0.3 * 640 + 20
// = 212.
void BootDisplay::Layout() {
  if (mLobbyMode) {
    mGroup.mScreenX = 0.0f;
    mGroup.mScreenY = 1.0f;
    mText.SetPosition(10.0f, -100.0f);
  } else if (mSpawnMode) {
    mGroup.mScreenX = 0.0f;
    mGroup.mScreenY = 0.0f;
    mText.SetPosition(0.3f * float(VuvInterfaceScreen::GetScreenWidth()) + 20.0f, 100.0f);
  } else {
    mGroup.mScreenX = 0.0f;
    mGroup.mScreenY = 0.0f;
    mText.SetPosition(10.0f, HudFrame::Views() > 1 ? 15.0f : 70.0f);
  }
}

bool BootDisplay::FormatVote(const uint16_t* format, const uint16_t* name, int votes, int seconds,
                             uint16_t (&line)[kMaxLine]) {
  // Emptied first, so a refused format leaves a valid empty string.
  line[0] = 0;
  if (format == nullptr) return false;
  // The conversions in order; anything but %s %d %d (a %n, an extra %s, a lone %) is refused.
  if (!VekUnicode::FormatFits(format, "sdd")) {
    VEK_WARN("the kick-vote text has a conversion other than %%s, %%d, %%d in that order");
    return false;
  }
  // The first check accepts a format that stops early, such as one with just %s %d; this one
  // demands all three conversions.
  if (!VekUnicode::FormatFits(format, "sdd", true)) {
    VEK_WARN("the kick-vote text lacks one of its %%s, %%d, %%d conversions");
    return false;
  }
  return VekUnicode::usnprintf(line, kMaxLine, format, name, votes, seconds) >= 0;
}

bool BootDisplay::Update(float dt) {
  mText.mVisible = false;
  SpawnManager* spawns = SpawnManager::Instance();
  Character* player = spawns ? spawns->FindPlayer(NetGame::GetLocalIndex(mPlayerViewport)) : nullptr;
  if (player == nullptr) {
    mOwner = nullptr;
    mBound = false;
  } else if (mSpawnMode || player->GetUnit() != nullptr) {  // the spawn screen is up, or he plays
    // Binding is tracked before the enabled test below, so it stays current while the display is
    // off.
    if (!mBound && mOwner == nullptr) {
      mOwner = player;
      mBound = true;
    }
  } else if (mBound && mOwner == player) {
    mOwner = nullptr;
    mBound = false;
  }
  if (!mEnabled || dt == 0.0f || UIHooks::IsGameOver() || !mBound) return true;

  const int nominee = NetGame::GetBootPlayer();
  if (nominee < 0) return true;
  const float left = NetGame::GetBootTime() - NetComm::GetTime();
  // Written as a negation so that a NaN is turned away too.
  if (!(left > 0.0f)) return true;

  if (NetGame::IsBootVoted()) {
    mText.mColor = VuvColor::GREEN;
  } else {
    mText.mColor = left > kWarnSeconds ? VuvColor::WHITE : VuvColor::VUV;
  }
  uint16_t name[kMaxName + 1];
  const char* peer = NetGame::GetPlayerName(nominee);
  VekUnicode::ustrncnv(name, peer ? peer : "", kMaxName);
  // Terminates a name that fills all 32 units, whatever the copy does at its limit.
  name[kMaxName] = 0;
  uint16_t line[kMaxLine];
  // Whole seconds are cut, not rounded: 14.9 reads 14, and the last second reads 0.
  if (!FormatVote(LocalizeDB::Find(kBootPlayerKey, true), name, NetGame::GetBootVotes(),
                  static_cast<int>(std::trunc(left)), line)) {
    return true;
  }
  mText.SetText(line);
  mText.mVisible = true;
  return true;
}
