/*
 * Watches three statistics of the viewport's player and shows a column of counts for a while after
 * one of them changes. Update binds the player when nobody is bound, compares his current values
 * with the last ones seen, and on a difference rewrites the count and restarts two kinds of timer:
 * one per row for the flash colour, and one shared by the column for its visibility. Init supplies
 * the textures, the font and the starting "0" texts, which match the zeroed last values.
 */
#include "ui/StatIconDisplay.h"

#include <cmath>

#include "core/VekHash.h"
#include "net/game/NetGame.h"
#include "rules/Character.h"
#include "rules/PlayerStats.h"
#include "rules/SpawnManager.h"
#include "ui/UIHooks.h"

namespace {

constexpr const char* kIconTextures[StatIconDisplay::kRows] = {"stats_kills", "stats_deaths", "stats_cpp"};

uint8_t BlendChannel(uint8_t idle, uint8_t flash, float k) {
  return static_cast<uint8_t>(std::trunc(float(idle) * (1.0f - k) + float(flash) * k + 0.5f));
}

}  // namespace

StatIconDisplay::StatIconDisplay() {
  mGroup.mVisible = false;
  mGroup.mColor.a = 0;
  for (int i = 0; i < kRows; ++i) {
    VuvScreenGroupElement& row = mRows[i];
    row.SetMatrixPosScale(36.0f, 32.0f * float(i), 0.75f, 0.75f);
    mGroup.AddElement(&row);
    mIcons[i].SetPosition(-36.0f, 0.0f);
    mIcons[i].SetRect(32.0f, 32.0f, 0, 1);
    mIcons[i].mColor = kIdleColor;
    row.AddElement(&mIcons[i]);
    mCounts[i].SetPosition(36.0f, 0.0f);
    mCounts[i].SetTextAlign(1, 2);
    mCounts[i].mTextStyle = 1;
    mCounts[i].mColor = kIdleColor;
    row.AddElement(&mCounts[i]);
  }
}

// The icons and counts are declared after the rows and so are destroyed before them; emptying the
// rows here keeps them from holding pointers to destroyed elements.
StatIconDisplay::~StatIconDisplay() {
  for (VuvScreenGroupElement& row : mRows) row.RemoveAllElements();
}

void StatIconDisplay::Init() {
  for (int i = 0; i < kRows; ++i) {
    mIcons[i].SetTexture(VekHash(kIconTextures[i]).Get());
    mCounts[i].SetFont("gamefont_small");
    mCounts[i].SetText("0");
  }
}

void StatIconDisplay::Bind(int viewport) {
  if (StatIconDisplay* display = Instance(viewport)) display->BindView(viewport, HudTask::kStatIcon, 0.0f, 0.5f);
}

void StatIconDisplay::Unbind() {
  mOwner = nullptr;
  mBound = false;
  mStats = nullptr;
  mGroup.mVisible = false;
}

void StatIconDisplay::SetEnabled(bool on) {
  mEnabled = on;
  // The last values stay: binding again shows no flash.
  if (!on) Unbind();
}

// Holds the full flash colour down to t = 0.5, then mixes linearly: at t = 0.25, k is 0.5 and a
// channel with idle 64 and flash 255 gives 160.
VuvColor StatIconDisplay::FlashColor(const VuvColor& flash, float t) {
  if (t >= 0.5f) return flash;
  if (t <= 0.0f) return kIdleColor;
  const float k = 2.0f * t;
  return VuvColor{BlendChannel(kIdleColor.r, flash.r, k), BlendChannel(kIdleColor.g, flash.g, k),
                  BlendChannel(kIdleColor.b, flash.b, k), BlendChannel(kIdleColor.a, flash.a, k)};
}

bool StatIconDisplay::Update(float dt) {
  SpawnManager* spawns = SpawnManager::Instance();
  Character* player = spawns ? spawns->FindPlayer(NetGame::GetLocalIndex(mPlayerViewport)) : nullptr;
  if (player == nullptr) return true;
  if (UIHooks::IsGameOver()) {
    // Nothing binds again while the match stays over, because binding sits in the other branch.
    if (mBound && mOwner == player) Unbind();
  } else if (!mBound && mOwner == nullptr) {
    mOwner = player;
    mBound = true;
    mStats = player->GetPlayerStats();
  }
  if (!mBound || mStats == nullptr) return true;

  const int values[kRows] = {mStats->GetKills(-1), mStats->GetDeaths(-1), mStats->GetCommandPostPoints(-1)};
  for (int i = 0; i < kRows; ++i) {
    if (values[i] != mLastValues[i]) {
      mFlashColors[i] = values[i] > mLastValues[i] ? VuvColor::YELLOW : VuvColor::VUV;
      mCounts[i].SetTextFormatted("%d", values[i]);
      mFlashTimers[i] = kFlashTime;
      mShowTimer = kShowTime;
      mLastValues[i] = values[i];
    }
    // Taken before the timer is lowered, so the frame of a change shows the pure flash colour. The
    // timer may run on below zero, which just gives the idle colour.
    const VuvColor colour = FlashColor(mFlashColors[i], mFlashTimers[i]);
    mIcons[i].mColor = colour;
    mCounts[i].mColor = colour;
    mFlashTimers[i] -= dt;
  }
  if (mShowTimer > 0.0f) {
    mGroup.mVisible = true;
    mGroup.mColor.a = mShowTimer < 1.0f ? static_cast<uint8_t>(std::trunc(255.0f * mShowTimer)) : 255;
  } else {
    mGroup.mVisible = false;
  }
  mShowTimer -= dt;
  return true;
}
