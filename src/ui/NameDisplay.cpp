/*
 * Picks, on each Update, the other players whose names a view may show, projects a point above
 * each and writes the name there. Tag i belongs to player slot i, and the choice is made anew each
 * time from the characters, teams, aim and death camera. Init starts the tasks and puts the texts
 * on their screens; Reset clears the fonts and destroys the displays. SeatsBefore tells Update
 * which occupants of a vehicle get a shifted tag.
 */
#include "ui/NameDisplay.h"

#include <algorithm>

#include "collision/CollisionObject.h"
#include "entity/Controllable.h"
#include "entity/GameObject.h"
#include "net/game/NetGame.h"
#include "net/transport/NetComm.h"
#include "net/transport/NetSetup.h"
#include "rules/Character.h"
#include "rules/SpawnManager.h"
#include "rules/Team.h"
#include "ui/HudFrame.h"
#include "ui/HudMarker.h"
#include "ui/StatusDisplay.h"
#include "view/CameraManager.h"
#include "view/DeathCamera.h"
#include "view/Trackable.h"

namespace {

GameObject* ObjectOf(const Character* character) {
  if (character == nullptr) return nullptr;
  // The vehicle goes before the unit, so a seated character stands for the object of his vehicle.
  Controllable* carrier = character->GetVehicle() ? character->GetVehicle() : character->GetUnit();
  return carrier ? carrier->GetGameObject() : nullptr;
}

}  // namespace

NameDisplay::NameDisplay() { HudMarker::MakeTexts(mTagGroups, mTagTexts, kTags); }

NameDisplay::~NameDisplay() { HudMarker::RemoveTexts(mBoundViewport, mTagGroups, kTags); }

void NameDisplay::Init(int views) {
  if (!HudFrame::NetworkGame() || !netShowNames) return;
  for (int v = 0; v < views && v < kViewports; ++v) {
    NameDisplay* display = sInstance[v];
    if (display == nullptr) continue;
    display->mPlayerViewport = v;
    display->mBoundViewport = v;
    display->Activate(HudTask::kName);
    HudMarker::PlaceTexts(v, display->mTagGroups, display->mTagTexts, kTags);
  }
}

void NameDisplay::Reset() {
  for (NameDisplay* display : sInstance) {
    if (display == nullptr) continue;
    for (VuvTextElement& text : display->mTagTexts) text.SetFont("");
  }
  Destroy();
}

int NameDisplay::SeatsBefore(const Character& character) {
  const Controllable* own = character.GetVehicle();
  const GameObject* vehicle = own ? own->GetGameObject() : nullptr;
  if (vehicle == nullptr) return 0;
  // For counted seats A, B and C, B gets 1: before is copied from all when the loop reaches his
  // seat, ahead of counting it. A character whose own seat does not count gets the full 3.
  int before = 0, all = 0;
  bool ownIsPassenger = false;
  for (const Controllable* seat : vehicle->GetControllables()) {
    const bool counted = seat->GetPilot() != nullptr && seat->GetPilotType() == kPassengerPilotType;
    if (seat == own) {
      ownIsPassenger = counted;
      before = all;
    }
    if (counted) ++all;
  }
  return ownIsPassenger ? before : all;
}

bool NameDisplay::Update(float) {
  SpawnManager* spawns = SpawnManager::Instance();
  const int ownSlot = NetGame::GetLocalIndex(mPlayerViewport);
  const Character* viewer = spawns ? spawns->FindPlayer(ownSlot) : nullptr;
  const GameObject* viewerObject = ObjectOf(viewer);
  const Character* killer = nullptr;
  CameraManager& cameras = CameraManager::Instance();
  // A viewer without an object sees through the one his death camera follows, and the killer is
  // kept for the enemy test below. Outside the death camera, no object means no tags.
  if (viewerObject == nullptr && cameras.GetActiveCamera(mPlayerViewport) == &cameras.GetDeathCamera(mPlayerViewport)) {
    DeathCamera& death = cameras.GetDeathCamera(mPlayerViewport);
    Trackable* followed = death.GetFollowed();
    viewerObject = followed ? followed->GetGameObject() : nullptr;
    killer = death.GetKiller();
  }

  const int tags = std::min(std::max(netCurMaxPlayers, HudFrame::Views()), kTags);
  // All kTags groups are hidden, not just the first tags of them, so a lower player limit leaves
  // no old name behind.
  for (int i = 0; i < kTags; ++i) mTagGroups[i].mVisible = false;
  if (viewerObject == nullptr) return true;
  // While the viewer passes for another team the enemy test below is skipped, and players of
  // either side can be tagged.
  const bool viewerDisguised = viewerObject->GetPerceivedTeam() != viewerObject->GetTeam();
  for (int i = 0; i < tags; ++i) {
    if (i == ownSlot) continue;
    const Character* other = spawns->FindPlayer(i);
    if (other == nullptr || other->GetPlayerIndex() < 0) continue;
    Controllable* carrier = other->GetVehicle() ? other->GetVehicle() : other->GetUnit();
    if (carrier == nullptr || carrier->GetPlayerIndex() < 0) continue;
    const GameObject* tagged = carrier->GetGameObject();
    const CollisionObject* body = tagged ? tagged->GetCollisionObject() : nullptr;
    // Sharing the viewer's object means riding in the same vehicle, or being what the death camera
    // follows; neither gets a tag.
    if (body == nullptr || tagged == viewerObject) continue;

    if (!viewerDisguised && tagged->GetTeam() != viewerObject->GetTeam()) {
      if (tagged->GetPerceivedTeam() != tagged->GetTeam()) continue;  // a disguised enemy
      // Here only the killer passes. If there is no viewer and no killer either, no enemy does, as
      // other is not null.
      if (viewer == nullptr || killer != nullptr) {
        if (other != killer) continue;
      } else {
        Controllable* aiming = StatusDisplay::CurrentControllable(viewer);
        const GameObject* target = aiming ? aiming->GetChannelTarget(aiming->GetWpnChannel()) : nullptr;
        const GameObject* otherUnit = other->GetUnit() ? other->GetUnit()->GetGameObject() : nullptr;
        // Aiming at the vehicle or at the unit of the character inside it both count.
        if (target == nullptr || (target != tagged && target != otherUnit)) continue;
      }
    }

    const VekVector3 head =
        tagged->GetMatrix().GetTranslation() + VekVector3{0.0f, 1.2f * body->GetGridEntry().GetCollisionRadius(), 0.0f};
    HudMarker marker;
    if (!HudMarker::Place(mPlayerViewport, head, marker)) continue;

    VuvTextElement& text = mTagTexts[i];
    // Without a viewer character the tagged player's team supplies the colour, looked up by the
    // team of the followed object.
    const Team* side = viewer ? viewer->GetTeam() : other->GetTeam();
    const int colourOf = viewer ? other->GetTeamIndex() : viewerObject->GetTeam();
    VuvColor colour = side ? side->GetColor(colourOf) : VuvColor::WHITE;
    colour.a = marker.alpha;
    text.mColor = colour;
    char name[kMaxNameUnits + 1] = {};
    // The copy reads 32 units whatever the name's length, so GetName has to point at that many.
    // The extra zero in the buffer ends a name that fills them all.
    std::copy_n(other->GetName(), kMaxNameUnits, name);
    text.SetText(name);
    VuvScreenGroupElement& group = mTagGroups[i];
    // The offsets are measured from 0.5, so a shifted tag moves by 0.01 in x and 0.04 in y, the
    // same for each later occupant.
    const bool shifted = other->GetVehicle() != nullptr && SeatsBefore(*other) > 0;
    group.mScreenX = marker.screenX + (shifted ? kXOffset - 0.5f : 0.0f);
    group.mScreenY = marker.screenY + (shifted ? kYOffset - 0.5f : 0.0f);
    group.mVisible = true;
  }
  return true;
}
