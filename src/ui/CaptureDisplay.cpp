/*
 * Draws capture progress as one flag texture cut into a top and a bottom part. Offline, Update
 * searches the command posts for the one whose tally includes the player; in a network game
 * ApplyRecord supplies the state instead. Both routes end in Split, which sizes, colours and shows
 * the parts, or leave the flag hidden. The colours are asked of the bound character's team, so
 * nothing is drawn until Update has bound him.
 */
#include "ui/CaptureDisplay.h"

#include <cmath>

#include "core/VekHash.h"
#include "entity/GameObject.h"
#include "net/game/NetGame.h"
#include "rules/Character.h"
#include "rules/CommandPost.h"
#include "rules/CommandPostManager.h"
#include "rules/SpawnManager.h"
#include "rules/Team.h"
#include "ui/HudFrame.h"
#include "ui/ToolTipsDisplay.h"
#include "ui/UIHooks.h"
#include "ui/elements/VuvInterfaceScreen.h"

CaptureDisplay::CaptureDisplay() {
  mGroup.SetPosition(0.0f, -30.0f);
  mGroup.mVisible = false;
  mTopPart.SetPosition(0.0f, 0.0f);
  mBottomPart.SetPosition(0.0f, kSize);
  // Both parts of the flag are drawn with a drop shadow.
  mTopPart.mShadow = 1;
  mBottomPart.mShadow = 1;
  mGroup.AddElement(&mTopPart);
  mGroup.AddElement(&mBottomPart);
}

CaptureDisplay::~CaptureDisplay() = default;

void CaptureDisplay::Init() {
  const uint32_t flag = VekHash("hud_flag_timer").Get();
  mTopPart.SetTexture(flag);
  mBottomPart.SetTexture(flag);
  mBound = false;
}

void CaptureDisplay::Bind(int viewport) {
  CaptureDisplay* display = Instance(viewport);
  if (display == nullptr) return;
  if (HudFrame::Views() > 1) display->mGroup.Scale(0.75f, 0.75f);
  display->BindView(viewport, HudTask::kCapture, 1.0f, 0.5f);
}

void CaptureDisplay::SetEnabled(bool on) {
  mEnabled = on;
  if (on) return;
  mBoundCharacter = nullptr;
  mBound = false;
  mGroup.mVisible = false;
}

// Texture and height are cut at the same q, so the two parts together make up one whole flag: q =
// 0.25 gives heights of 16 and 48.
void CaptureDisplay::Split(float q, const VuvColor& top, const VuvColor& bottom) {
  mTop = q;
  mTopPart.mColor = top;
  mTopPart.SetTexCoords(0.0f, 0.0f, 1.0f, q, false);
  mTopPart.SetRect(kSize, kSize * q, 2, 0);
  mBottomPart.mColor = bottom;
  mBottomPart.SetTexCoords(0.0f, q, 1.0f, 1.0f, false);
  mBottomPart.SetRect(kSize, kSize * (1.0f - q), 2, 2);
  mGroup.mVisible = true;
}

// The neutral colour grows downward with f. Without a bound character or team the flag stays as it
// was.
void CaptureDisplay::UpdateNeutralize(int owner, float f) {
  const Team* viewer = mBoundCharacter ? mBoundCharacter->GetTeam() : nullptr;
  if (viewer == nullptr) return;
  Split(f, viewer->GetColor(0), viewer->GetColor(owner));
}

void CaptureDisplay::UpdateCapture(int capturing, int contesting, float f) {
  const Team* viewer = mBoundCharacter ? mBoundCharacter->GetTeam() : nullptr;
  if (viewer == nullptr) return;
  VuvColor top = viewer->GetColor(0);
  if (contesting != 0) {
    // At t = 3.2 the floor of 6.4 is even and the contesting colour shows; at 3.6 it is 7 and the
    // neutral one does. Without a mission clock t stays 0, so the contesting colour is steady.
    const float t = UIHooks::missionTime ? UIHooks::missionTime() : 0.0f;
    // The top blinks between the contesting side and neutral every half second.
    if (static_cast<long long>(std::floor(2.0f * t)) % 2 == 0) top = viewer->GetColor(contesting);
  }
  // Inverted because the captured part grows from the bottom: f = 0.25 leaves the top three
  // quarters and colours the lowest quarter.
  Split(1.0f - f, top, viewer->GetColor(capturing));
}

void CaptureDisplay::ApplyRecord(int kind, int team, int contesting, float ratio) {
  if (kind == 1) {
    UpdateCapture(team, contesting, ratio);
  } else if (kind == 2) {
    UpdateNeutralize(team, ratio);
  } else {
    UpdateClear();
  }
}

bool CaptureDisplay::Update(float) {
  if (!mEnabled) return true;
  SpawnManager* spawns = SpawnManager::Instance();
  Character* player = spawns ? spawns->FindPlayer(NetGame::GetLocalIndex(mPlayerViewport)) : nullptr;
  if (player == nullptr) return true;
  // The player is bound while he has a unit and the game runs; losing either releases him and
  // hides the flag.
  if (player->GetUnit() != nullptr && !UIHooks::IsGameOver()) {
    if (!mBound && mBoundCharacter == nullptr) {
      mBoundCharacter = player;
      mBound = true;
    }
  } else if (mBound && mBoundCharacter == player) {
    mBoundCharacter = nullptr;
    mBound = false;
    mGroup.mVisible = false;
  }
  if (!mBound || mBoundCharacter == nullptr) return true;

  bool found = false;
  if (!HudFrame::NetworkGame()) {
    // Hidden first; Split shows it again if a post with something to report is found. In a network
    // game this is skipped, so the flag stays as the last record left it.
    mGroup.mVisible = false;
    const int index = player->GetPlayerIndex();
    // An index outside 0 to 63 gives an empty mask, which matches no post and avoids an undefined
    // shift.
    const uint64_t bit = index >= 0 && index < 64 ? uint64_t{1} << index : 0;
    const CommandPostManager* manager = CommandPostManager::sInstance;
    for (CommandPostItor it = manager ? manager->GetItor() : CommandPostItor{}; manager != nullptr && it; ++it) {
      const CommandPost* post = *it;
      const CommandPost::Tally& tally = post->GetLastTally();
      if ((tally.playerMask & bit) == 0) continue;
      // Set before the carrier and owner are examined, so the tool tip is told of the post even
      // when no flag is drawn, as in a post of the player's own side.
      found = true;
      // A post whose carrier is gone has no owner to read: nothing is shown for it.
      const GameObject* carrier = post->GetCarrier();
      if (carrier == nullptr) break;
      const int owner = carrier->GetTeam();
      if (owner == 0) {
        const int capturing = post->GetProgressTeam();
        int contesting = 0;
        // With no single capturing team, the contesting side is the lowest-numbered other team
        // present: progress by team 1 with team 2 in the region gives 2. If nobody else is there
        // it stays 0 and the top does not blink.
        if (tally.capturingTeam < 0) {
          for (int t = 1; t < Team::kTeamCount && contesting == 0; ++t) {
            if (t != capturing && tally.counts[t] > 0) contesting = t;
          }
        }
        UpdateCapture(capturing, contesting, post->GetCaptureRatio());
      } else if (owner != player->GetTeamIndex()) {
        UpdateNeutralize(owner, post->GetNeutralizeRatio());
      }
      // The first post that lists the player settles the display; later ones are not looked at.
      break;
    }
  }
  ToolTipsDisplay::UpdateToolTipStatus(kApproachTip, found);
  return true;
}
