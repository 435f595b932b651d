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

QOSDisplay::QOSDisplay() { mLastUpdateCount = NetTurns().clientUpdateCount; }

VuvBitmapElement& QOSDisplay::Icon() {
  // Never deleted: interface elements take no state heap, and the group may stand on the full
  // screen until the program ends.
  static VuvBitmapElement* icon = new VuvBitmapElement();
  return *icon;
}

VuvScreenGroupElement& QOSDisplay::MessageGroup() {
  static VuvScreenGroupElement* group = new VuvScreenGroupElement();
  return *group;
}

void QOSDisplay::InitClient() {
  // A task a state left without its teardown went with that state's heap: forgotten, also when
  // this mission makes none.
  sInstance = nullptr;
  if (!HudFrame::NetworkGame()) return;
  // The turn limit follows the game's turn rate: 8 at 20 turns a second, 4 at 10.
  if (netSecondsPerTurn > 0.0f) sTurnLimit = int(float(kTurnsAheadAt20) * 0.05f / netSecondsPerTurn);
  Create();
  sInstance->Activate(HudTask::kQOS);
  VuvScreenGroupElement& group = MessageGroup();
  VuvBitmapElement& icon = Icon();
  group.mVisible = false;
  group.SetPosition(0.0f, 0.0f);
  icon.mVisible = false;
  icon.mColor = VuvColor{255, 255, 255, sIconAlpha};
  icon.SetPosition(-110.0f, -100.0f);
  icon.SetRect(64.0f, 64.0f, 0, 0);
  icon.SetTexture(kBackground);
  if (!icon.HasParent()) group.AddElement(&icon);
  if (!group.HasParent()) VuvInterfaceScreen::AddInterfaceElement(-1, &group, 1.0f, 1.0f, false);
}

void QOSDisplay::Reset() {
  Destroy();
  VuvScreenGroupElement& group = MessageGroup();
  if (group.HasParent()) VuvInterfaceScreen::RemoveInterfaceElement(-1, &group);
  Icon().Cleanup();
}

void QOSDisplay::InitHost() {
  if (sInstance == nullptr || !HudFrame::IsDedicatedHost()) return;
  sInstance->DeactivateThread();
  sInstance->Activate(HudTask::kQOS);
}

bool QOSDisplay::Update(float dt) {
  mSecondTimer -= dt;
  sIconAlpha = uint8_t(sIconAlpha - kFlashStep);
  if (sEnable) Icon().mColor.a = sIconAlpha;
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
  MessageGroup().mVisible = true;
}

void QOSDisplay::DisplayIcon(float, int updates, int turnsAhead) {
  mLastUpdates = updates;
  mLastTurnsAhead = turnsAhead;
  sEnable = false;
  if (sQualityOption != nullptr && sQualityOption() && NetTurns().clientUpdateCount > kFirstUpdates &&
      !UIHooks::IsGameOver() && (updates < kMinUpdates || turnsAhead > sTurnLimit)) {
    sEnable = true;
    Icon().SetTexture(kPoorIcon);
  }
  Icon().mVisible = sEnable;
}
