/*
 * Keeps a strip of two bars and two counts, and a countdown below it, in step with the teams'
 * state for one viewport. The constructor lays out the elements, Init gives them textures, fonts
 * and first counts, and Bind hangs both groups on the viewport's screen and starts the task.
 * Update then hides both groups, settles which character is bound, places the strip, refreshes the
 * two sides and lastly picks the countdown to show. Show, Hide and SetEnabled change the binding
 * and enable flags that the next Update reads.
 */
#include "ui/TeamDisplay.h"

#include <cfloat>
#include <cmath>

#include "core/VekHash.h"
#include "core/VekMatrix.h"
#include "net/game/NetGame.h"
#include "rules/Character.h"
#include "rules/SpawnManager.h"
#include "rules/Team.h"
#include "ui/HudFrame.h"
#include "ui/MapDisplay.h"
#include "ui/SpawnDisplay.h"
#include "ui/UIHooks.h"
#include "ui/detail/HudBlink.h"
#include "ui/elements/LocalizeDB.h"
#include "ui/elements/VuvInterfaceScreen.h"

namespace {

// These tables are indexed by record, not by team number; Update maps a record to a team through
// shown.
const VuvColor sTeamBarColor[2] = {VuvColor::GREEN, VuvColor::VUV};
constexpr float sBarPosX[2] = {-1.0f, 1.0f};
constexpr int sBarAlignment[2] = {2, 0};
constexpr float sTeamTextPosX[2] = {-4.0f, 4.0f};
constexpr int sTextAlignment[2] = {1, 0};
constexpr float sTeamBarU0[2] = {0.078125f, 0.5078125f};
constexpr float sTeamBarV0[2] = {0.6875f, 0.6875f};
constexpr float sTeamBarU1[2] = {0.4921875f, 0.921875f};
constexpr float sTeamBarV1[2] = {0.703125f, 0.703125f};
constexpr float sTeamY = -3.0f;

constexpr uint32_t kAgainstViewerKey = 0xEDD20CDE;
constexpr uint32_t kForViewerKey = 0x0634F877;
// Indexed by mFontState, so the order must match the font(0), font(1) and font(2) calls in Update.
constexpr const char* kFonts[3] = {"gamefont_tiny", "gamefont_medium", "gamefont_large"};

}  // namespace

TeamDisplay::TeamDisplay() {
  mGroup.mColor.a = 204;
  mGroup.mVisible = false;
  const float scale = HudFrame::Views() > 1 ? kScale * 0.7f : kScale;
  mGroup.SetMatrixPosScale(0.0f, sTeamY, scale, scale);
  mBackground.SetRect(118.0f, 19.0f, 1, 0);
  mBackground.SendToBack();
  mGroup.AddElement(&mBackground);
  for (int i = 0; i < 2; ++i) {
    TeamElements& team = mTeams[i];
    team.bar.SetRect(kBarLength, 4.0f, sBarAlignment[i], 0);
    team.bar.SetPosition(sBarPosX[i], 1.0f);
    team.count.SetTextScale(0.6f, 0.6f);
    team.count.SetTextAlign(sTextAlignment[i], 0);
    team.count.SetPosition(sTeamTextPosX[i], 3.0f);
    team.count.mTextStyle = 1;
    mGroup.AddElement(&team.bar);
    mGroup.AddElement(&team.count);
  }
  mTimerGroup.SetPosition(0.0f, 30.0f);
  mTimerGroup.mVisible = false;
  mMessage.mVisible = false;
  mMessage.mTextStyle = 1;
  mMessage.SetIntercharacterSpacing(0);
  mMessage.SetTextAlign(2, 0);
  mMessage.SetPosition(0.0f, 0.0f);
  mTimer.mTextStyle = 1;
  mTimer.SetIntercharacterSpacing(0);
  mTimer.SetTextAlign(2, 0);
  mTimer.SetPosition(0.0f, 15.0f);
  mTimerGroup.AddElement(&mMessage);
  mTimerGroup.AddElement(&mTimer);
}

TeamDisplay::~TeamDisplay() {
  // Bind adds the timer group to the screen on its own, not under mGroup, so it is taken off
  // separately before the members go.
  if (mBoundViewport >= 0) VuvInterfaceScreen::RemoveInterfaceElement(mBoundViewport, &mTimerGroup);
  mTimerGroup.RemoveAllElements();
}

void TeamDisplay::Init() {
  const uint32_t hud2 = VekHash("hud2").Get();
  mBackground.SetTexture(hud2);
  mBackground.SetTexCoords(0.0390625f, 0.0390625f, 0.9609375f, 0.1875f, false);
  mBackground.SetPosition(0.0f, 0.0f);
  mBackground.mVisible = true;
  SpawnManager* spawns = SpawnManager::Instance();
  for (int i = 0; i < 2; ++i) {
    TeamElements& team = mTeams[i];
    team.bar.SetTexture(hud2);
    team.bar.SetTexCoords(sTeamBarU0[i], sTeamBarV0[i], sTeamBarU1[i], sTeamBarV1[i], false);
    team.bar.mColor = sTeamBarColor[i];
    team.count.SetPosition(sTeamTextPosX[i], 3.0f);
    team.count.SetFont("gamefont_tiny");
    team.count.mVisible = true;
    team.count.mColor = sTeamBarColor[i];
    int count = 0, start = 0;
    float timer = 0.0f;
    if (const Team* side = spawns ? spawns->GetTeamPtr(i + 1) : nullptr) side->GetReinforcements(&count, &start, &timer);
    team.count.SetTextFormatted("%d", count);
  }
  mMessage.SetFont("gamefont_tiny");
  mTimer.SetFont("gamefont_tiny");
  // Matches the font just set, since the font step in Update skips a state it takes to be current.
  mFontState = 0;
}

void TeamDisplay::Bind(int viewport) {
  TeamDisplay* display = Instance(viewport);
  if (display == nullptr) return;
  display->mGroup.mVisible = false;
  display->mPlayerViewport = viewport;
  display->mBoundViewport = viewport;
  // The parent checks let Bind run again without adding a group twice.
  if (!display->mGroup.HasParent()) {
    const float y = HudFrame::sDedicated ? 0.5f : 0.0f;
    VuvInterfaceScreen::AddInterfaceElement(viewport, &display->mGroup, 0.5f, y, true);
  }
  if (!display->mTimerGroup.HasParent()) {
    VuvInterfaceScreen::AddInterfaceElement(viewport, &display->mTimerGroup, 0.5f, 0.0f, true);
  }
  display->Activate(HudTask::kTeam);
}

void TeamDisplay::Unbind() {
  mBoundCharacter = nullptr;
  mBound = false;
  mGroup.mVisible = false;
  mTimerGroup.mVisible = false;
}

// Unbinding alone would not last: Update binds the local player again when no character is bound,
// so mEnabled is what keeps the display off.
void TeamDisplay::SetEnabled(bool on) {
  mEnabled = on;
  if (!on) Unbind();
}

// The first character keeps the display; later calls are ignored until Unbind. A null character
// sets only mBound and leaves the pointer free for a later call.
void TeamDisplay::Show(const Character* character) {
  if (mBoundCharacter != nullptr) return;
  mBoundCharacter = const_cast<Character*>(character);
  mBound = true;
}

void TeamDisplay::Hide(const Character* character) {
  if (character == mBoundCharacter) Unbind();
}

bool TeamDisplay::Update(float dt) {
  // Hidden first, so that an early return before the strip is placed leaves nothing on screen.
  mGroup.mVisible = false;
  mTimerGroup.mVisible = false;
  if (!mEnabled || dt == 0.0f || UIHooks::IsGameOver()) return true;
  SpawnManager* spawns = SpawnManager::Instance();
  const bool dedicated = HudFrame::IsDedicatedHost();
  Character* player = nullptr;
  if (!dedicated) {
    player = spawns ? spawns->FindPlayer(NetGame::GetLocalIndex(mPlayerViewport)) : nullptr;
    if (player == nullptr) return true;
    if (mBoundCharacter == nullptr) {
      mBoundCharacter = player;
      mBound = true;
    }
    if (!mBound || mBoundCharacter == nullptr) return true;
  } else {
    if (!mBound) mBound = true;
  }
  if (!mBound) return true;
  // The bound character, not the local player just found, decides the side from here on; on a
  // dedicated host it may be null.
  player = mBoundCharacter;

  const float k = MapDisplay::LayoutScale();
  const SpawnDisplay* spawn = SpawnDisplay::Instance(mPlayerViewport);
  const float scale = HudFrame::Views() > 1 ? kScale * 0.7f : kScale;
  if (dedicated) {
    mGroup.SetMatrixPosScale(mPlaceX, 180.0f * k + mPlaceY, scale, scale);
  } else if (spawn != nullptr && spawn->IsShown()) {
    // The strip turns about the vertical axis after a side switch.
    VekMatrix m;
    m.SetRotateY(spawn->GetSideFlipAngle());
    m.SetXAxis(m.GetXAxis() * 1.7f);
    m.SetYAxis(m.GetYAxis() * 1.7f);
    m.SetZAxis(m.GetZAxis() * 1.7f);
    m.SetTranslation(-10.0f + mPlaceX, -3.0f + mPlaceY, 0.0f, 1.0f);
    mGroup.SetMatrix(m);
  } else {
    mGroup.SetMatrixPosScale(mPlaceX, sTeamY + mPlaceY, scale, scale);
  }
  mGroup.mVisible = true;

  // n is the side the view takes: the spawn screen's selection in spawn mode, else the character's
  // team, else 1.
  const int n = mSpawnMode && spawn != nullptr ? spawn->GetSelectedTeam() : (player ? player->GetTeamIndex() : 1);
  const Team* viewer = player && player->GetTeam() ? player->GetTeam() : (spawns ? spawns->GetTeamPtr(n) : nullptr);
  const int shown[2] = {n == 1 ? 1 : 2, n == 1 ? 2 : 1};
  float t = FLT_MAX;
  bool againstViewer = false;
  for (int i = 0; i < 2; ++i) {
    const Team* side = spawns ? spawns->GetTeamPtr(shown[i]) : nullptr;
    if (side == nullptr) continue;
    TeamElements& team = mTeams[i];
    VuvColor c = sTeamBarColor[i];
    const float rate = side->GetBleedRate();
    if (rate > 0.0f) {
      // A rate of 4 gives a period of 0.5 s, so mission time 10.3 falls 0.3 s into a blink. The
      // blend starts from the table colour each frame and so does not build up.
      const float f = hud_detail::FlashWeight(std::fmod(hud_detail::MissionTime(), 2.0f / rate));
      if (f > 0.0f) c = hud_detail::BlendColor(c, VuvColor::WHITE, f);
    }
    team.bar.mColor = c;
    team.count.mColor = c;
    int count = 0, start = 0;
    float countdown = 0.0f;
    side->GetReinforcements(&count, &start, &countdown);
    if (count != mLastCount[i]) {
      // A side that started with nothing (or lost its count) shows an empty bar.
      const float f = start > 0 && count > 0 ? static_cast<float>(count) / static_cast<float>(start) : 0.0f;
      // With 50 of 200 left, f is 0.25 and the bar is 13.75 long.
      team.bar.SetRect(kBarLength * f, 4.0f, sBarAlignment[i], 0);
      if (i == 0) {
        // The texture is cropped with the bar instead of squeezed: at f = 0.5, U runs from
        // 0.078125 to 0.28515625 here, and from 0.71484375 to 0.921875 for record 1, which keeps
        // its other edge.
        team.bar.SetTexCoords(sTeamBarU0[i], sTeamBarV0[i], sTeamBarU0[i] + f * (sTeamBarU1[i] - sTeamBarU0[i]),
                              sTeamBarV1[i], false);
      } else {
        team.bar.SetTexCoords(sTeamBarU1[i] + f * (sTeamBarU0[i] - sTeamBarU1[i]), sTeamBarV0[i], sTeamBarU1[i],
                              sTeamBarV1[i], false);
      }
      team.count.SetTextFormatted("%d", count);
      mLastCount[i] = count;
    }
    if (!dedicated && side->IsCountdownRunning()) {
      t = countdown;
      againstViewer = side == viewer;
    }
  }
  // The match timer takes over only when it ends strictly sooner than a side's countdown; with
  // none running, t is still FLT_MAX.
  if (!dedicated && spawns && spawns->GetMatchTimerTeam() != 0 && spawns->GetMatchTimerSeconds() < t) {
    t = spawns->GetMatchTimerSeconds();
    int mine = 0, theirs = 0, start = 0;
    float countdown = 0.0f;
    if (viewer) viewer->GetReinforcements(&mine, &start, &countdown);
    if (const Team* other = spawns->GetTeamPtr(3 - n)) other->GetReinforcements(&theirs, &start, &countdown);
    // Fewer reinforcements means the timer runs against the viewer. At 40 each, the match timer's
    // team decides: with n = 1, timer team 1 is against the viewer and timer team 2 is not.
    againstViewer = mine < theirs || (mine == theirs && n == spawns->GetMatchTimerTeam());
  }
  if (t == FLT_MAX) return true;

  mTimerGroup.mVisible = true;
  // Fades by 512 a second down to 128, about a quarter second from 255. In the last 20 seconds
  // each new second sets 255 again, which makes the timer pulse.
  mTimerGroup.mColor.a = static_cast<uint8_t>(std::fmax(std::trunc(static_cast<float>(mTimerGroup.mColor.a) - 512.0f * dt), 128.0f));
  const VuvColor side = viewer ? viewer->GetColor(againstViewer ? 3 - n : n) : VuvColor::WHITE;
  mTimerGroup.mColor.r = side.r;
  mTimerGroup.mColor.g = side.g;
  mTimerGroup.mColor.b = side.b;
  // Rounded up, so 0.2 s left still reads 1 and 59.4 s reads 1:00.
  const int s = static_cast<int>(std::ceil(t));
  if (s == mLastSecond) return true;
  mLastSecond = s;
  mMessage.mVisible = false;
  // Without a message the digits take its place at the top; the last 20 seconds move them back
  // down.
  mTimer.SetPosition(0.0f, 0.0f);
  auto font = [this](int state) {
    if (state == mFontState) return;
    mFontState = state;
    mTimer.SetFont(kFonts[state]);
  };
  if (s >= 60) {
    font(0);
    mTimer.SetTextScale(1.0f, 1.0f);
    mTimer.SetTextFormatted("%d:%02d", s / 60, s % 60);
  } else if (s > 20) {
    font(1);
    mTimer.SetTextFormatted("%d", s);
  } else {
    mTimerGroup.mColor.a = 255;
    const uint16_t* text = LocalizeDB::Find(againstViewer ? kAgainstViewerKey : kForViewerKey, false);
    if (text != mMessageShown) {
      mMessageShown = text;
      mMessage.SetText(text);
    }
    mMessage.mVisible = true;
    mTimer.SetPosition(0.0f, 15.0f);
    font(2);
    // Grows as time runs out: 1.0 at 20 s, 1.5 at 10 s, 2.0 at 0.
    const float grow = 2.0f - static_cast<float>(s) / 20.0f;
    mTimer.SetTextScale(grow, grow);
    mTimer.SetTextFormatted("%d", s);
  }
  return true;
}
