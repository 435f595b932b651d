/*
 * Keeps for each view a packed array of the mines its player owns and writes their remaining life
 * at projected screen points. AddMine and RemoveMine change the arrays and Update redraws from
 * them, entry i of mMines using group and text i. The pointers are borrowed, and Update follows
 * each one, so RemoveMine has to be called before a mine is freed.
 */
#include "ui/MineDisplay.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "collision/CollisionObject.h"
#include "net/game/NetGame.h"
#include "props/EntityMine.h"
#include "rules/Character.h"
#include "rules/SpawnManager.h"
#include "ui/HudFrame.h"
#include "ui/HudMarker.h"

MineDisplay::MineDisplay() { HudMarker::MakeTexts(mMarkerGroups, mMarkerTexts, kMaxMarkers); }

MineDisplay::~MineDisplay() { HudMarker::RemoveTexts(mBoundViewport, mMarkerGroups, kMaxMarkers); }

void MineDisplay::Empty() {
  std::fill(mMines, mMines + kMaxMarkers, nullptr);
  mCount = 0;
}

void MineDisplay::Init(int views) {
  if (views <= 0) views = HudFrame::Views();
  for (int v = 0; v < views && v < kViewports; ++v) {
    MineDisplay* display = sInstance[v];
    if (display == nullptr) continue;
    display->Empty();
    display->mPlayerViewport = v;
    display->Activate(HudTask::kMine);
    HudMarker::PlaceTexts(v, display->mMarkerGroups, display->mMarkerTexts, kMaxMarkers);
    // The destructor takes the texts off the view remembered here.
    display->mBoundViewport = v;
  }
}

void MineDisplay::Reset() {
  for (MineDisplay* display : sInstance) {
    if (display == nullptr) continue;
    display->Empty();
    for (VuvTextElement& text : display->mMarkerTexts) text.SetFont("");
  }
  Destroy();
}

void MineDisplay::AddMine(const EntityMine* mine) {
  // Written as a negated less-than, the test turns away FLT_MAX, infinity and NaN alike.
  if (mine == nullptr || !(mine->GetLifeLeft() < FLT_MAX)) return;
  SpawnManager* spawns = SpawnManager::Instance();
  for (int v = 0; v < HudFrame::Views() && v < kViewports; ++v) {
    MineDisplay* display = sInstance[v];
    if (display == nullptr || display->mCount >= kMaxMarkers) continue;
    const Character* player = spawns ? spawns->FindPlayer(NetGame::GetLocalIndex(v)) : nullptr;
    if (player == nullptr || mine->GetOwnerCharacter() != player) continue;
    const auto end = display->mMines + display->mCount;
    if (std::find(display->mMines, end, mine) != end) continue;
    display->mMines[display->mCount++] = mine;
  }
}

void MineDisplay::RemoveMine(const EntityMine* mine) {
  for (MineDisplay* display : sInstance) {
    if (display == nullptr) continue;
    const auto end = display->mMines + display->mCount;
    const auto at = std::find(display->mMines, end, mine);
    if (at == end) continue;
    // Closing the gap keeps the order and leaves no null below mCount, which Update relies on.
    // Removing the second of four mines moves the third and fourth down and clears entry 3.
    std::copy(at + 1, end, at);
    display->mMines[--display->mCount] = nullptr;
  }
}

bool MineDisplay::Update(float) {
  // With every group hidden first, a mine that has gone, has no body or cannot be placed in the
  // view leaves no old number standing.
  for (VuvScreenGroupElement& group : mMarkerGroups) group.mVisible = false;
  for (int i = 0; i < mCount; ++i) {
    const EntityMine* mine = mMines[i];
    const CollisionObject* body = mine->GetCollisionObject();
    if (body == nullptr) continue;
    // The point lies 1.2 radii above the collision centre, just over the top of the body: a radius
    // of 0.5 puts it 0.6 up.
    const VekVector3 point = body->GetGridEntry().GetCollisionCenter() + VekVector3{0.0f, 1.2f * body->GetGridEntry().GetCollisionRadius(), 0.0f};
    HudMarker marker;
    if (!HudMarker::Place(mPlayerViewport, point, marker)) continue;
    VuvTextElement& text = mMarkerTexts[i];
    text.mColor = VuvColor(67, 167, 242, marker.alpha);
    const float left = std::ceil(mine->GetLifeLeft());
    // A life of 2.1 seconds reads 3. The bound keeps the cast within the range of int, as
    // converting a larger float is undefined.
    text.SetTextFormatted("%d", left < 1e9f ? static_cast<int>(left) : 999999999);
    mMarkerGroups[i].mScreenX = marker.screenX;
    mMarkerGroups[i].mScreenY = marker.screenY;
    mMarkerGroups[i].mVisible = true;
  }
  return true;
}

int MineDisplay::GetMarkerCount(int viewport) {
  const MineDisplay* display = Instance(viewport);
  return display ? display->mCount : 0;
}

const EntityMine* MineDisplay::GetMarker(int i, int viewport) {
  const MineDisplay* display = Instance(viewport);
  return display && i >= 0 && i < display->mCount ? display->mMines[i] : nullptr;
}
