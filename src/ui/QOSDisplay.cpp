#include "ui/QOSDisplay.h"

#include "core/VekHash.h"
#include "net/game/NetGame.h"
#include "net/transport/NetComm.h"
#include "ui/HudFrame.h"
#include "ui/UIHooks.h"
#include "ui/elements/VuvInterfaceScreen.h"

namespace {

constexpr uint32_t kPoorIcon = VekHash("qos_veryverybad").Get();
constexpr uint32_t kBackground = VekHash("tooltip_bg").Get();

}  // namespace

QOSDisplay::QOSDisplay() {
  mLastUpdateCount = NetTurns().clientUpdateCount;
  mGroup.mVisible = false;
  mGroup.SetPosition(0.0f, 0.0f);
  mIcon.mVisible = false;
  mIcon.mColor = VuvColor{255, 255, 255, sIconAlpha};
  mIcon.SetPosition(-110.0f, -100.0f);
  mIcon.SetRect(64.0f, 64.0f, 0, 0);
  mIcon.SetTexture(kBackground);
  mGroup.AddElement(&mIcon);
}

QOSDisplay::~QOSDisplay() {
  if (mGroup.HasParent()) VuvInterfaceScreen::RemoveInterfaceElement(-1, &mGroup);
}

void QOSDisplay::InitClient() {
  if (!HudFrame::NetworkGame()) return;
  // The turn limit follows the game's turn rate: 8 at 20 turns a second, 4 at 10.
  if (netSecondsPerTurn > 0.0f) sTurnLimit = int(float(kTurnsAheadAt20) * 0.05f / netSecondsPerTurn);
  Create();
  sInstance->Activate(HudTask::kQOS);
  VuvInterfaceScreen::AddInterfaceElement(-1, &sInstance->mGroup, 1.0f, 1.0f, false);
}

void QOSDisplay::InitHost() {
  if (sInstance == nullptr || !HudFrame::IsDedicatedHost()) return;
  sInstance->DeactivateThread();
  sInstance->Activate(HudTask::kQOS);
}

bool QOSDisplay::Update(float dt) {
  mSecondTimer -= dt;
  sIconAlpha = uint8_t(sIconAlpha - kFlashStep);
  if (sEnable) mIcon.mColor.a = sIconAlpha;
  if (mSecondTimer < 0.0f) {
    mSecondTimer += 1.0f;
    Measure(dt);
  }
  return true;
}

void QOSDisplay::Measure(float dt) {
  const bool host = netIsHost || netHostIndex >= 0;
  if (netIsClient) {
    const NetTurnState& turns = NetTurns();
    const int updates = turns.clientUpdateCount - mLastUpdateCount;
    mLastUpdateCount = turns.clientUpdateCount;
    // Far ahead (a second or more) the plain difference counts; nearer, the lead measured when
    // the newest update arrived.
    int ahead = int(turns.clientTurnNumber - turns.clientHostTurnNumber);
    if (ahead < netTurnsPerSecond) ahead = turns.clientAhead;
    if (!host) DisplayIcon(dt, updates, ahead);
  }
  if (host) {
    uint32_t sum = 0;
    int playing = 0;
    for (int slot = 0; slot < netCurMaxPlayers && slot < kPlayers; ++slot) {
      if (!NetGame::IsPlaying(slot, false)) continue;
      uint32_t sent = 0;
      uint32_t missed = 0;
      NetGameP::GetPlayerQOS(slot, sent, missed);
      sum += sent - mLastPlayerCounts[slot];
      mLastPlayerCounts[slot] = sent;
      mLastPlayerValues[slot] = missed;
      ++playing;
    }
    DisplayIcon(dt, int(sum / uint32_t(playing > 0 ? playing : 1)), 0);
  }
  NetComm::GetBytes(mLastBytesIn, mLastBytesOut);
  mGroup.mVisible = true;
}

void QOSDisplay::DisplayIcon(float, int updates, int turnsAhead) {
  mLastUpdates = updates;
  mLastTurnsAhead = turnsAhead;
  sEnable = false;
  if (sQualityOption != nullptr && sQualityOption() && NetTurns().clientUpdateCount > kFirstUpdates &&
      !UIHooks::IsGameOver() && (updates < kMinUpdates || turnsAhead > sTurnLimit)) {
    sEnable = true;
    mIcon.SetTexture(kPoorIcon);
  }
  mIcon.mVisible = sEnable;
}
