/*
 * Runs a spawn point that builds a vehicle for the team holding it, has it flown in where a
 * delivery class is set, and wears it down once it stands abandoned. Properties fill one vehicle
 * class per team. Update then follows the command post's team and hands over to SpawnUpdate while
 * no vehicle is alive, or to LiveUpdate while one is. Vehicle and carrier are held by handles. The
 * flight steps go through the sDelivery function pointers, each tested before use. Teams need
 * their side code and carrier before the properties are read, because SideKey looks them up at
 * that moment.
 */
#include "rules/VehicleSpawn.h"

#include <algorithm>
#include <new>

#include "collision/CollisionManager.h"
#include "collision/CollisionObject.h"
#include "collision/CollisionObjectType.h"
#include "core/VekVector4.h"
#include "entity/Controllable.h"
#include "entity/EntityDesc.h"
#include "entity/GameModel.h"
#include "entity/GameObject.h"
#include "entity/GameObjectClass.h"
#include "entity/PropertyValue.h"
#include "rules/BoundaryManager.h"
#include "rules/CharacterRoster.h"
#include "rules/CommandPost.h"
#include "rules/CommandPostManager.h"
#include "rules/PlanetaryBonusManager.h"
#include "rules/SpawnManager.h"
#include "rules/TeamManager.h"
#include "render/VuvModel.h"
#include "render/VuvRegion.h"
#include "weapon/DamageDesc.h"

std::vector<VehicleSpawn*> VehicleSpawn::sVehicleSpawnList;

// The row is a team's side code. Column 0 fits a team of that side whatever its index, while
// columns 1 and 2 fit only the team with that index, so two teams of one side can be given
// different vehicles.
const uint32_t VehicleSpawn::sSideLabel[kSides][3] = {
    {0x8CDB433E, 0x8CDB433E, 0x8CDB433E},  // ClassNeutral
    {0x6A183212, 0xDD29EDDC, 0x2A456B61},  // ClassTam, ClassTamTeam1, ClassTamTeam2
    {0x7E58741B, 0x54D2FC8B, 0x07B77F06},  // ClassDru
    {0x494A707F, 0x24F75004, 0x61C30279},  // ClassVor
    {0x477791DC, 0xA2C909C6, 0x9E973303},  // ClassKel
    {0xD118D857, 0xD92C6CA7, 0xCAA92A12},  // ClassOther
    {0xFCC25B7B, 0xE2C47A79, 0x9836EDAC},  // ClassHistorical
};

namespace {

constexpr int kHistoricalRow = 6;

VekVector4 SphereOf(const GameObject* object) {
  if (const CollisionObject* c = object->GetCollisionObject()) return c->GetGridEntry().GetSphere();
  const VekVector3& p = object->GetMatrix().GetTranslation();
  return VekVector4(p.x, p.y, p.z, 0.0f);
}

bool HasPilot(const GameObject* vehicle) {
  for (const Controllable* c : vehicle->GetControllables()) {
    if (c->GetPilot() != nullptr) return true;
  }
  return false;
}

void Damage(GameObject* object, float amount) {
  DamageDesc desc;  // no damage owner
  desc.damage = amount;
  object->ApplyDamage(desc, Damageable::kDamageAll);
}

}  // namespace

EntityClass* VehicleSpawnClass::Derive(uint32_t typeId) {
  return new (std::nothrow) VehicleSpawnClass(this, typeId);
}

Entity* VehicleSpawnClass::Build(const EntityDesc& desc) { return new (std::nothrow) VehicleSpawn(this, desc); }

VehicleSpawn::VehicleSpawn(VehicleSpawnClass* definition, const EntityDesc& desc)
    : EntityEx(definition), mMatrix(desc.matrix) {
  sVehicleSpawnList.push_back(this);
  ActivateThread(0, kThreadTurn);
}

VehicleSpawn::~VehicleSpawn() {
  DeactivateThread();
  // After Reset has emptied the list, this finds nothing and erases an empty range.
  sVehicleSpawnList.erase(std::remove(sVehicleSpawnList.begin(), sVehicleSpawnList.end(), this),
                          sVehicleSpawnList.end());
}

void VehicleSpawn::Reset() { sVehicleSpawnList.clear(); }

GameObject* VehicleSpawn::GetVehicle() { return mVehicle.Get(); }
GameObject* VehicleSpawn::GetDeliveringCarrier() { return mCarrier.Get(); }

VehicleSpawnClass* VehicleSpawn::Definition() const {
  return static_cast<VehicleSpawnClass*>(const_cast<EntityClass*>(GetEntityClass()));
}

void VehicleSpawn::SetProperty(uint32_t hash, const char* value) {
  switch (hash) {
    case kCommandPostName:
      // Without a post, mPost stays null and the spawn keeps the team from its own property, since
      // Update changes mTeam only through a post.
      mPost = CommandPostManager::sInstance != nullptr ? CommandPostManager::sInstance->FindPost(value) : nullptr;
      if (mPost != nullptr) {
        if (GameObject* carrier = mPost->GetCarrier(); carrier != nullptr && carrier->IsAlive()) {
          mTeam = carrier->GetTeam();
        }
      }
      return;
    case kTeam: entity_detail::SetDecimal(value, mTeam); return;
    case kSpawnDelay: entity_detail::SetFloat(value, mSpawnDelay); return;
    case kDecayTime: entity_detail::SetFloat(value, mDecayTime); return;
    default: SideKey(hash, value); return;
  }
}

bool VehicleSpawn::SideKey(uint32_t hash, const char* value) {
  const bool historical = SpawnManager::IsHistorical();
  for (int i = 0; i < 8; ++i) {
    const Team* team = TeamManager::GetTeam(i);
    int row = team != nullptr ? team->GetSideCode() : 0;
    if ((i == 1 || i == 2) && historical) row = kHistoricalRow;
    if (row < 0 || row >= kSides) continue;
    // If team 1 has side code 3, it accepts columns 0 and 1 of row 3 but not column 2. The first
    // team that matches takes the value and ends the search.
    if (hash != sSideLabel[row][0] && !((i == 1 || i == 2) && hash == sSideLabel[row][i])) continue;
    EntityClass* vehicle = EntityClass::Find(VekHash(value).Get());
    mVehicleClass[i] = vehicle;
    // Both delivery fields are reset first, so setting the same key again leaves nothing of the
    // earlier class behind.
    mDeliveryClass[i] = nullptr;
    mByCarrier[i] = false;
    if (vehicle != nullptr && Definition()->IsPad()) {
      // On a pad a flyer is its own delivery class, and another vehicle is brought by the team's
      // carrier. With neither, the delivery class stays null and the vehicle is built on the spot.
      if (sDelivery.isFlyerClass != nullptr && sDelivery.isFlyerClass(vehicle)) {
        mDeliveryClass[i] = vehicle;
      } else if (EntityClass* carrier = team != nullptr ? team->GetCarrier() : nullptr) {
        mDeliveryClass[i] = carrier;
        mByCarrier[i] = true;
      }
    }
    return true;
  }
  return false;
}

void VehicleSpawn::gCalcBeginLandPos(const EntityClass& flyer, VekMatrix* m) {
  float time = 0.0f, vertical = 0.0f, height = 0.0f, forward = 0.0f;
  if (sDelivery.landing != nullptr) sDelivery.landing(&flyer, &time, &vertical, &height, &forward);
  // The offset is what a flyer covers while its speeds fall evenly to zero over the landing time.
  // Time 4, vertical speed 5, height 10 and forward speed 20 give (0, 20, -40): 20 up and 40 back
  // in the spawn's own axes.
  const VekVector3 local(0.0f, time * 0.5f * vertical + height, time * -0.5f * forward);
  m->SetTranslation(m->ApplyTransform(local));
}

bool VehicleSpawn::Update(float dt) {
  if (mPost != nullptr) {
    if (GameObject* carrier = mPost->GetCarrier()) {
      const int postTeam = carrier->IsAlive() ? carrier->GetTeam() : 0;
      // A change of owner restarts the wait, so the new team gets the full delay. A dead carrier
      // counts as team 0 here; while it still reports another team, the mismatch returns each turn
      // and holds the timer at the full delay.
      if (mTeam != postTeam) {
        mTeam = carrier->GetTeam();
        mSpawnTimer = mSpawnDelay;
      }
    }
  }
  GameObject* vehicle = mVehicle.Get();
  if (vehicle != nullptr && vehicle->IsAlive()) {
    LiveUpdate(dt);
  } else if (mTeam >= 0 && mTeam < 8 && mVehicleClass[mTeam] != nullptr) {
    SpawnUpdate(dt);
  }
  return true;
}

void VehicleSpawn::SpawnUpdate(float dt) {
  EntityClass* delivery = mDeliveryClass[mTeam];
  // The first pass after a spawn sets the countdown. The landing time is taken off so that a
  // delivered vehicle touches down about when the delay ends: delay 30 and landing 8 start the
  // timer at 22. A landing longer than the delay gives 0, and the spawn goes ahead in this same
  // call.
  if (!mRested) {
    mRested = true;
    float landing = 0.0f, unused = 0.0f;
    if (delivery != nullptr && sDelivery.landing != nullptr) {
      sDelivery.landing(delivery, &landing, &unused, &unused, &unused);
    }
    mSpawnTimer = std::max(mSpawnDelay - landing, 0.0f);
  }
  mSpawnTimer -= dt;
  if (mSpawnTimer > 0.0f) return;

  VekMatrix build = mMatrix;
  const VekVector3 top = build.GetTranslation() + VekVector3(0.0f, 1.0f, 0.0f);
  const VekVector3 bottom = top - VekVector3(0.0f, 2.0f, 0.0f);
  CollisionObject* hit = nullptr;
  // The ray runs from 1 above the spawn to 1 below and puts the vehicle on the ground it meets.
  // For a spawn at height 5 it goes from 6 to 4, and a hit at f = 0.25 gives 5.5. Without a hit
  // the placed height stays.
  const float f = CollisionManager::RayHit(top, bottom, hit, nullptr, nullptr, 0,
                                           kCollisionStatic | kCollisionTerrain, false);
  if (hit != nullptr && f < 1.0f) build.SetTranslation(top + (bottom - top) * f);

  if (delivery != nullptr) {
    // This comes before anything is built, so a full pool leaves no vehicle without its carrier.
    // Only the short retry delay is waited, not the whole spawn delay.
    if (mByCarrier[mTeam] && sDelivery.carrierPoolFull != nullptr && sDelivery.carrierPoolFull()) {
      mSpawnTimer = kRetryDelay;
      return;
    }
    gCalcBeginLandPos(*delivery, &build);
  }
  EntityDesc desc;
  desc.matrix = build;
  Entity* built = mVehicleClass[mTeam]->Build(desc);
  GameObject* vehicle = built != nullptr ? built->GetGameObject() : nullptr;
  if (vehicle == nullptr) {
    mSpawnTimer = kRetryDelay;
    return;
  }
  // A flyer that delivers itself starts in the air and lands on its own. In the other branch a
  // second object is built to carry the vehicle. With no delivery class neither runs.
  if (delivery != nullptr && !mByCarrier[mTeam]) {
    if (sDelivery.initAsFlying) sDelivery.initAsFlying(vehicle);
    if (sDelivery.land) sDelivery.land(vehicle);
  } else if (delivery != nullptr) {
    EntityDesc above;
    above.matrix = build;
    // The carrier hangs the vehicle below it: it starts the vehicle model's height higher
    // (an object without a render model counts its bounding sphere's diameter).
    float height = 2.0f * SphereOf(vehicle).w;
    const GameModel* model = vehicle->GetModel();
    if (const VuvModel* shape = model != nullptr ? model->GetVuvModel() : nullptr) {
      height = shape->GetBoxMax().y - shape->GetBoxMin().y;
    }
    above.matrix.SetTranslation(build.GetTranslation() + VekVector3(0.0f, height, 0.0f));
    Entity* carried = delivery->Build(above);
    if (GameObject* carrier = carried != nullptr ? carried->GetGameObject() : nullptr) {
      mCarrier = carrier;
      carrier->SetTeam(mTeam);
      carrier->SetPerceivedTeam(mTeam);
      carrier->Init();
      if (sDelivery.attachCargo) sDelivery.attachCargo(carrier, vehicle);
      if (sDelivery.initAsFlying) sDelivery.initAsFlying(carrier);
      if (sDelivery.land) sDelivery.land(carrier);
    }
  }
  GameObjectClass* definition = vehicle->GetGameObjectClass();
  // A vehicle that counts as neutral when empty keeps the team it was built with unless a pilot is
  // already in it.
  if (definition == nullptr || !definition->IsNeutralWhenEmpty() || HasPilot(vehicle)) {
    vehicle->SetTeam(mTeam);
    vehicle->SetPerceivedTeam(mTeam);
  }
  if (definition != nullptr && !definition->AvailableForAnyTeam()) definition->SetOwningTeam(mTeam);
  vehicle->Init();
  // The opposing main side's bonus leaves new vehicles badly damaged; other teams have none.
  if ((mTeam == 1 || mTeam == 2) &&
      PlanetaryBonusManager::IsBonusActive(3 - mTeam, PlanetaryBonusManager::kVehicleSpawns)) {
    Damage(vehicle, kStrandedDamage * vehicle->GetMaxHealth());
  }
  mVehicle = vehicle;
  // The team is remembered because mTeam may change while the vehicle lives, and LiveUpdate
  // compares the two. Clearing mRested makes the next SpawnUpdate start a new countdown.
  mVehicleTeam = mTeam;
  mRested = false;
}

// Update calls this only with a live vehicle, which is why the handle's result is used below
// without a null test.
void VehicleSpawn::LiveUpdate(float dt) {
  if (GameObject* carrier = mCarrier.Get()) {
    // State 0 releases the cargo and sends the carrier off, and state 2 removes it. Without a
    // flightState function the carrier counts as state 2 and goes at once. In any other state the
    // carrier stays and the vehicle is checked as usual.
    const int state = sDelivery.flightState != nullptr ? sDelivery.flightState(carrier) : 2;
    if (state == 0) {
      if (sDelivery.detachCargo) sDelivery.detachCargo(carrier);
      if (sDelivery.takeOff) sDelivery.takeOff(carrier);
      return;
    }
    if (state == 2) {
      mCarrier.Clear();
      delete carrier;
    }
  }
  GameObject* vehicle = mVehicle.Get();
  const VekVector3 p = vehicle->GetMatrix().GetTranslation();
  GameObject* postCarrier = mPost != nullptr ? mPost->GetCarrier() : nullptr;
  const bool out = BoundaryManager::IsOutOfBounds(p);
  // Abandonment is only considered for a vehicle out of bounds, or for one of team 0 at a spawn
  // whose post has a carrier. Leaving that condition, or gaining a pilot, sets the idle count back
  // to zero.
  if (!out && !(postCarrier != nullptr && vehicle->GetTeam() == 0)) {
    mIdle = 0.0f;
    return;
  }
  if (HasPilot(vehicle)) {
    mIdle = 0.0f;
    return;
  }
  float limit = mAbandonDelay;
  const VuvRegion* region = mPost != nullptr ? mPost->GetControlRegion() : nullptr;
  const bool inside = postCarrier != nullptr && postCarrier->IsAlive() && region != nullptr &&
                      region->IsPointInside(p);
  if (inside) {
    const EntityClass* built = mVehicleTeam >= 0 && mVehicleTeam < 8 ? mVehicleClass[mVehicleTeam] : nullptr;
    const EntityClass* now = mTeam >= 0 && mTeam < 8 ? mVehicleClass[mTeam] : nullptr;
    // Inside the region of a living post, a vehicle of the class the present owner would get is
    // left alone, even if another team's spawn built it. One of a different class is in the
    // owner's way and gets the reclaim delay as its limit.
    if (built == now) return;
    limit = mReclaimDelay;
  }
  // The part below runs about once a second, so mIdle counts seconds. Adding 1 rather than setting
  // 1 keeps the remainder: 0.02 less a step of 0.05 is -0.03, and the next wait starts at 0.97.
  mTick -= dt;
  if (mTick >= 0.0f) return;
  mTick += 1.0f;
  const VekVector4 mine = SphereOf(vehicle);
  for (int i = 0; i < CharacterRoster::Count(); ++i) {
    if (!CharacterRoster::Human(i)) continue;
    // What the player controls now (his remote unit, else his seat, else his soldier) must be
    // able to take the vehicle.
    const Controllable* controls = CharacterRoster::Controlled(i);
    const GameObject* unit = controls != nullptr ? controls->GetGameObject() : nullptr;
    if (unit == nullptr || !controls->CanEnterVehicle(vehicle)) continue;
    const VekVector4 theirs = SphereOf(unit);
    const float dx = mine.x - theirs.x, dy = mine.y - theirs.y, dz = mine.z - theirs.z;
    const float reach = mine.w + theirs.w + kNearbyReach;
    // A player close enough pauses the idle count without resetting it, so it goes on from the
    // same value once he has left.
    if (dx * dx + dy * dy + dz * dz <= reach * reach) return;  // a player may take it
  }
  mIdle += 1.0f;
  if (mIdle <= limit) return;
  // mIdle is not reset, so this repeats at each check while the vehicle stays abandoned. With
  // maximum health 1000 and a decay time of 20, each check deals 50, which wears down a full
  // vehicle in 20 checks if the damage lands in full.
  Damage(vehicle, vehicle->GetMaxHealth() / mDecayTime);
}
