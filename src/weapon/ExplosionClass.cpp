/*
 * Holds the settings of an explosion and carries one out at a point. Keys reach SetProperty one at
 * a time and fill the fields; Derive makes a definition that starts from the values of another.
 * CreateExplosion then plays the sound, shows the blast in water or on land, throws debris,
 * applies damage and push to objects in reach, and finally shakes the views. Pictures and shaking
 * depend on a view that can see the point, while debris, damage and push do not.
 */
#include "weapon/ExplosionClass.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <numbers>

#include "collision/CollisionManager.h"
#include "collision/CollisionObject.h"
#include "core/VekQuaternion.h"
#include "core/VekRandom.h"
#include "core/VekFileChunk.h"
#include "core/VekMemChunk.h"
#include "effects/DecalManager.h"
#include "effects/SKEffectClass.h"
#include "effects/WaterEffect.h"
#include "entity/ChunkClusterManager.h"
#include "entity/Controllable.h"
#include "entity/ControllableClass.h"
#include "entity/GameHooks.h"
#include "entity/GameObject.h"
#include "entity/PropertyValue.h"
#include "view/CameraManager.h"
#include "view/Trackable.h"
#include "weapon/LightFlash.h"
#include "weapon/detail/ClassChunkRead.h"
#include "weapon/DamageKeys.h"
#include "world/FishParticleManager.h"
#include "world/VuvWater.h"

namespace {

using entity_detail::SetFloat;

// Pairs a key with a pointer to member, so one loop in SetProperty can set any plain float field.
struct FloatKey {
  uint32_t key;
  float ExplosionClass::*field;
};

// Where two keys name the same field, as with DamageRadius and DamageRadiusOuter, the line read
// last wins.
const FloatKey kFloatKeys[] = {
    {0xDED40DF6, &ExplosionClass::damageRadiusInner},  // DamageRadiusInner
    {0xB68798A6, &ExplosionClass::damageRadius},       // DamageRadius
    {0xA23B939D, &ExplosionClass::damageRadius},       // DamageRadiusOuter
    {0xBD8BB2F5, &ExplosionClass::shakeStrength},      // Shake
    {0x4954490D, &ExplosionClass::shakeRadiusInner},   // ShakeRadiusInner
    {0xD634B283, &ExplosionClass::shakeRadius},        // ShakeRadius
    {0x125399A6, &ExplosionClass::shakeRadius},        // ShakeRadiusOuter
    {0x25B787E5, &ExplosionClass::shakeLength},        // ShakeLength
    {0x876FFFDD, &ExplosionClass::pushStrength},       // Push
    {0x96301EC5, &ExplosionClass::pushRadiusInner},    // PushRadiusInner
    {0x19B5E2BB, &ExplosionClass::pushRadius},         // PushRadius
    {0x71262EBE, &ExplosionClass::pushRadius},         // PushRadiusOuter
    {0x2776564D, &ExplosionClass::lightRadius},        // LightRadius
    {0x6370A66B, &ExplosionClass::lightDuration},      // LightDuration
    {0xCD61E401, &ExplosionClass::chunkStartDistance}, // ChunkStartDistance
};

// Keys that need more than a float conversion; SetProperty handles each in its switch.
enum : uint32_t {
  kEffect = 0x6E6E8D54, kDecal = 0xDE15F6AE, kWaterEffect = 0x87733801, kSoundProperty = 0xF350B4E5,
  kLightColor = 0x746CE73E, kNumChunks = 0xF54F2869, kChunkSpeed = 0x945D1D15,
  kChunkGeometryName = 0xDA328455, kChunkTerrainCollisions = 0x0A157BE2,
  kChunkTerrainEffect = 0x048F1226, kChunkPhysics = 0xC8E32DC3, kChunkOmega = 0x166F6939,
  kChunkTrailEffect = 0x94F0544B, kChunkSmokeEffect = 0xD350C3DE, kChunkFirstSound = 0x10A3A3AD,
  kChunkSecondSound = 0xE2A4F1AD,
};

// How a debris piece moves, by the name's hash; any other name bounces simply.
int32_t ChunkPhysicsKind(const char* name) {
  switch (VekHash(name).Get()) {
    case VekHash("full").Get(): return ChunkDescriptor::kFullRigid;
    case VekHash("static").Get(): return ChunkDescriptor::kStatic;
    case 0x2648CD55: return ChunkDescriptor::kLeaf;
    default: return ChunkDescriptor::kSimpleRigid;
  }
}

// "%hu" values keep their low eight bits.
void SetByte(const char* value, uint8_t& field) {
  int n = 0;
  if (entity_detail::ReadDecimal(value, n)) field = uint8_t(n);
}

// The next free slot of three; false when all are taken.
bool AddToSlots(uint32_t (&slots)[ChunkDescriptor::kEmitterCount], int& next, const char* name) {
  if (next < 0 || next >= ChunkDescriptor::kEmitterCount) return false;
  slots[next++] = VekHash(name).Get();
  return true;
}

// Zero stands for "none": ShowOnLand and ShowInWater test for it before they use a decal or water
// effect.
uint32_t HashOrNone(const char* text) { return text[0] == '\0' ? 0 : VekHash(text).Get(); }

// A point this far under the surface, or less, still counts as in the water.
constexpr float kWaterMargin = 0.3f;
// The water ring's size is capped and it lasts this much longer than its size in seconds; the
// floating fish spread and number are capped too.
constexpr float kMaxRingSize = 0.4f;
constexpr float kRingLifetime = 3.0f;
constexpr float kMaxFishRadius = 4.0f;
constexpr float kMaxFishCount = 8.0f;

}  // namespace

ExplosionClass::ExplosionClass(const char* kindName, uint32_t typeId)
    : Factory(nullptr, typeId), mKindName(kindName) {}

// Copies the settings, so keys read later change only what differs from the base. The ownership
// flag of the chunk primitive is not among the copied fields: if both definitions held it, both
// destructors would delete the same primitive.
ExplosionClass::ExplosionClass(ExplosionClass* base, uint32_t typeId)
    : Factory(base, typeId),
      damage(base->damage),
      damageRadiusInner(base->damageRadiusInner),
      damageRadius(base->damageRadius),
      shakeStrength(base->shakeStrength),
      shakeRadiusInner(base->shakeRadiusInner),
      shakeRadius(base->shakeRadius),
      shakeLength(base->shakeLength),
      pushStrength(base->pushStrength),
      pushRadiusInner(base->pushRadiusInner),
      pushRadius(base->pushRadius),
      effect(base->effect),
      decal(base->decal),
      waterEffect(base->waterEffect),
      sound(base->sound),
      chunkCount(base->chunkCount),
      chunkSpeed{base->chunkSpeed[0], base->chunkSpeed[1]},
      chunkStartDistance(base->chunkStartDistance),
      chunk(base->chunk),
      lightRadius(base->lightRadius),
      lightDuration(base->lightDuration),
      mKindName(base->mKindName) {
  // An array member cannot be initialised from another array in the list above, so its bytes are
  // copied here.
  std::memcpy(lightColor, base->lightColor, sizeof lightColor);
}

ExplosionClass* ExplosionClass::Derive(uint32_t typeId) {
  // Gives null instead of throwing when memory runs out, so the caller has to check the result.
  return new (std::nothrow) ExplosionClass(this, typeId);
}

// Tries the shared damage keys first, then the float table, then the switch. A key found in none
// of them is ignored.
void ExplosionClass::SetProperty(uint32_t hash, const char* value) {
  if (weapon_detail::SetDamageProperty(damage, hash, value)) return;
  for (const FloatKey& k : kFloatKeys) {
    if (k.key == hash) return SetFloat(value, this->*k.field);
  }
  switch (hash) {
    // The effect is looked up while the key is read and kept as a pointer; the decal and water
    // effect below keep only their hashes until a blast uses them. An empty value clears any of
    // the three.
    case kEffect: effect = value[0] == '\0' ? nullptr : SKEffectClass::Find(VekHash(value).Get()); break;
    case kDecal: decal = HashOrNone(value); break;
    case kWaterEffect: waterEffect = HashOrNone(value); break;
    case kSoundProperty: sound.SetID(value); break;
    case kLightColor: weapon_detail::SetLightColor(lightColor, value); break;
    case kNumChunks: SetByte(value, chunkCount); break;
    case kChunkSpeed: {
      const char* text = value;
      // The second speed is read only after the first succeeded, so a single number changes the
      // lower bound and leaves the upper one as it was.
      if (entity_detail::ReadFloat(text, chunkSpeed[0])) entity_detail::ReadFloat(text, chunkSpeed[1]);
      break;
    }
    case kChunkGeometryName:
      // A new model starts the debris description afresh, so the other keys that write to chunk
      // must follow this one or their values are lost. The owned primitive is deleted before
      // Reset, while the pointer is still known. SetModel tells whether the new primitive belongs
      // to this definition, and the slot counters go back to 0 so that later trail and smoke names
      // fill the first slots again.
      if (mOwnsChunkPrimitive) delete chunk.primitive;
      chunk.Reset();
      mOwnsChunkPrimitive = chunk.SetModel(value);
      sTrailSlot = 0;
      sSmokeSlot = 0;
      break;
    case kChunkTerrainCollisions: SetByte(value, chunk.bounceAllowance); break;
    case kChunkTerrainEffect: chunk.groundEffect = VekHash(value).Get(); break;
    case kChunkPhysics: chunk.kind = ChunkPhysicsKind(value); break;
    case kChunkOmega: {
      const char* text = value;
      // Works on a copy so that the spin changes only when all three numbers are read; "1 2"
      // leaves it untouched.
      VekVector3 omega = chunk.spin;
      if (entity_detail::ReadFloat(text, omega.x) && entity_detail::ReadFloat(text, omega.y) &&
          entity_detail::ReadFloat(text, omega.z)) {
        chunk.spin = omega;
      }
      break;
    }
    // The result is not used: a name beyond the last slot is dropped without notice.
    case kChunkTrailEffect: AddToSlots(chunk.trails, sTrailSlot, value); break;
    case kChunkSmokeEffect: AddToSlots(chunk.smokes, sSmokeSlot, value); break;
    case kChunkFirstSound: chunk.impactSound.SetID(value); break;
    case kChunkSecondSound: chunk.rollingSound.SetID(value); break;
    default: break;
  }
}

ExplosionClass::~ExplosionClass() {
  if (mOwnsChunkPrimitive) delete chunk.primitive;
}

// Throws up to kMaxChunks pieces, each a copy of the chunk description with its own random
// rotation, direction and speed. With anyDirection pieces may also fly downwards.
void ExplosionClass::ThrowChunks(const VekVector3& position, bool anyDirection) const {
  ChunkClusterManager* manager = ChunkClusterManager::GetInstance();
  // Without a model there is nothing to throw: no cluster is taken from debris in flight.
  if (chunkCount == 0 || chunk.model == nullptr || manager == nullptr) return;
  ChunkCluster* cluster = manager->GetFreeCluster(false);
  VekRandom& random = VekRandom::_Sim;
  // A negative lower speed means no range was set; speed then comes from the push radius and the
  // throw is steeper.
  const bool ranged = chunkSpeed[0] >= 0.0f;
  const int count = std::min<int>(chunkCount, kMaxChunks);
  for (int i = 0; i < count; ++i) {
    // Each piece takes seven draws from the simulation's random stream. Separate declarations fix
    // their order, which function arguments would not; changing the number or order of draws
    // shifts every later value taken from that stream.
    const float a = random.GetFloat(), b = random.GetFloat(), c = random.GetFloat();
    constexpr float pi2 = 2.0f * std::numbers::pi_v<float>;
    // The axis has length 1 for any a and b, as the quaternion below requires.
    const VekVector3 axis{std::cos(pi2 * a) * std::sin(pi2 * b), std::sin(pi2 * a),
                          std::cos(pi2 * a) * std::cos(pi2 * b)};
    // A quaternion holds half the rotation angle: c = 0.5 gives a half of 90 degrees, which turns
    // the piece by 180.
    const float half = 0.5f * pi2 * c;
    const VekVector3 q = axis * std::sin(half);
    VekMatrix start(VekQuaternion(q.x, q.y, q.z, std::cos(half)), position);
    const float w = random.GetFloat(), v = random.GetFloat(), u = random.GetFloat();
    // Sideways parts are centred on zero, so u = 0.5 gives none, while v + 0.5 keeps the upward
    // part positive for draws from 0 to 1.
    VekVector3 direction{(0.5f - u) * 2.0f, v + 0.5f, (0.5f - w) * 2.0f};
    if (anyDirection) {
      direction.y = (0.5f - v) * 2.0f;
    } else if (!ranged) {
      // For draws from 0 to 1 this lies between 4 and 8 against sideways parts of at most 1, so
      // the pieces leave within about 20 degrees of straight up.
      direction.y = (v + 1.0f) * 4.0f;
    }
    direction = Normalize(direction);
    const float s = random.GetFloat();
    // Speeds of 10 and 20 with s = 0.25 give 12.5; without a range, a push radius of 5 with s =
    // 0.5 gives 7.5.
    const float speed = ranged ? chunkSpeed[0] + (chunkSpeed[1] - chunkSpeed[0]) * s
                               : pushRadius * (1.0f + s);
    // The copy keeps the definition unchanged for the next piece and the next blast.
    ChunkDescriptor piece = chunk;
    piece.velocity = direction * speed;
    // A piece without speed has no direction to normalise, so it starts at the blast point itself;
    // the others start chunkStartDistance along their flight.
    if (SquaredLength(piece.velocity) > 0.0f) {
      start.SetTranslation(position + Normalize(piece.velocity) * chunkStartDistance);
    }
    piece.matrix = start;
    cluster->AddChunk(piece);
  }
}

// Both overloads forward to one template, so files and memory chunks are read by the same code.
void ExplosionClass::Read(VekFileChunk& chunk) { ReadChunk(chunk); }
void ExplosionClass::Read(VekMemChunk& chunk) { ReadChunk(chunk); }

template <class Chunk>
void ExplosionClass::ReadChunk(Chunk& chunk) {
  // The first callback does nothing and the second returns the target as it is, so this class adds
  // no handling of its own to the shared reader.
  weapon_detail::ReadClassChunk<ExplosionClass>(
      chunk, "expc", false, [](ExplosionClass*, const char*) {},
      [](ExplosionClass* target) { return target; });
}

// Runs the whole blast at once, in a fixed order: observer, sound, picture, debris, damage and
// push, shake. The definition itself is not changed, so it can serve any number of blasts.
void ExplosionClass::CreateExplosion(const VekVector3& position, const DamageOwner& owner,
                                     bool anyDirection) const {
  if (sCreateObserver) sCreateObserver(*this, position, owner);
  // Effects exist only where someone looks: a game without networking, or the client world,
  // and only at points some view can see.
  const bool visual = !GameHooks::NetworkPlay() || GameHooks::ClientWorld();
  const bool visible = visual && CameraManager::IsInsideAnyCamera(position, 60.0f, 400.0f);
  // The explosion's own sound is played whether or not the point is visible.
  sound.Play(&position, nullptr, false, false);

  if (visible) {
    float height = 0.0f;
    // Any depth counts as in the water, and so does a point slightly above it: with the surface at
    // 10, a blast at 10.2 is in the water and one at 10.4 is on land.
    const bool inWater = VuvWater::GetWaterHeight(position, height) && position.y <= height + kWaterMargin;
    if (inWater) {
      ShowInWater(position);
    } else {
      ShowOnLand(position);
    }
  } else if (visual && effect != nullptr && effect->GetKind() == SKEffectClass::kKindParticleEmitter) {
    // Out of sight a particle effect is only heard.
    if (const GameSound* heard = effect->GetSound()) heard->Play(&position, nullptr, false, false);
  }

  // Not tied to visibility, so the draws from the simulation's random stream do not depend on
  // where the cameras look.
  ThrowChunks(position, anyDirection);

  if (damageRadius > 0.0f || pushRadius > 0.0f) {
    GameObject* objects[kMaxObjects];
    // One query with the larger radius serves both effects; each Apply call below gets its own
    // pair of radii. At most kMaxObjects objects are handled.
    const int count = CollisionManager::GetObjectsInRange(
        position, std::max(damageRadius, pushRadius), objects, kMaxObjects, nullptr, kObjectMask);
    // The owner differs from blast to blast, so it goes into a copy of the defined damage.
    DamageDesc desc = damage;
    desc.owner = owner;
    for (int i = count - 1; i >= 0; --i) {
      GameObject* object = objects[i];
      const CollisionObject* body = object->GetCollisionObject();
      // Objects without a collision body are measured from the origin of their matrix.
      const VekVector3 centre = body ? body->GetPosition() : VekVector3(object->GetMatrix().GetTranslation());
      const VekVector3 p = object->GetTargetPoint(position, centre - position, -1);
      // The object is left out of its own ray test, otherwise its own body could count as the wall
      // that shields it. Anything else in kBlockingMask on the way spares it both damage and push.
      const GameObject* ignore[1] = {object};
      if (CollisionManager::RayTest(position, p, ignore, 1, kBlockingMask)) continue;  // a wall
      if (damageRadius > 0.0f) object->ApplyRadiusDamage(position, damageRadiusInner, damageRadius, desc);
      if (pushRadius > 0.0f) object->ApplyRadiusPush(position, pushRadiusInner, pushRadius, pushStrength);
    }
  }
  if (visible && shakeRadius > 0.0f) ShakeViews(position);
}

void ExplosionClass::ShowInWater(const VekVector3& position) const {
  // A blast under (or just over) the surface rings the water and brings fish up, in
  // proportion to its reach; a blast without damage radius leaves the water calm.
  if (!(damageRadius > 0.0f)) return;
  // A damage radius of 10 gives a half of 5: a ring of 0.4 lasting 3.4 seconds, and 6 fish within
  // 4. The added 1 means even a tiny blast asks for one fish, and the cap means none asks for more
  // than 9.
  const float half = 0.5f * damageRadius;
  const float ring = std::min(half, kMaxRingSize);
  VuvWater::AddWaterRing(position, kRingLifetime + ring, ring);
  if (waterEffect != 0) WaterEffect::AddWaterEffect(waterEffect, position);
  FishParticleManager::SpawnFloatingFish(position, std::min(half, kMaxFishRadius),
                                         static_cast<int>(std::min(half, kMaxFishCount)) + 1);
}

void ExplosionClass::ShowOnLand(const VekVector3& position) const {
  if (effect != nullptr) {
    // BuildEffect may give null, in which case only the decal and the light appear. The effect is
    // placed with an identity rotation, so it does not tilt with the ground.
    if (SKEffectObject* shown = effect->BuildEffect()) {
      VekMatrix at = gMatrixIdentity;
      at.SetTranslation(position);
      shown->AttachEffectToMatrix(at, false);
    }
  }
  if (decal != 0) DecalManager::AddPointDecal(decal, position, 0.5f * damageRadius);
  // Both radius and duration must be positive for a flash. No pointer to it is kept, so this class
  // cannot end it early.
  if (lightRadius > 0.0f && lightDuration > 0.0f) new LightFlash(position, lightRadius, lightColor, lightDuration);
}

// Goes through the cameras and shakes for each followed unit within the shake radius; a view that
// follows no unit is skipped.
void ExplosionClass::ShakeViews(const VekVector3& position) const {
  CameraManager& cameras = CameraManager::Instance();
  for (int view = 0; view < cameras.GetNumCameras(); ++view) {
    Trackable* followed = cameras.GetFollowed(view);
    const GameObject* unit = followed ? followed->GetGameObject() : nullptr;
    if (unit == nullptr) continue;
    // Distance is measured from the followed unit, not from the camera.
    const float d = Length(VekVector3(unit->GetMatrix().GetTranslation()) - position);
    if (d <= 0.0001f) continue;
    const float e = unit->CalcRadiusEffect(d, shakeRadiusInner, shakeRadius);
    if (e <= 0.0f) continue;
    // The radius effect, scaled by the shake factor of what the view's unit is controlled as.
    const Controllable* controllable = followed->GetControllable();
    const ControllableClass* settings = controllable ? controllable->GetControllableClass() : nullptr;
    // One factor scales both strength and length: an effect of 0.5 and a cameraScale of 0.8 give
    // 0.4, so a strength of 2 becomes 0.8. Without a controllable class the scale is 1.
    const float f = e * (settings ? settings->cameraScale : 1.0f);
    cameras.ApplyShake(shakeStrength * f, shakeLength * f);
    const int player = controllable ? controllable->GetPlayerIndex() : -1;
    // Rumble needs both a player index of 0 or more and an installed hook; the camera shake above
    // needs neither.
    if (player >= 0 && GameHooks::rumbleFade) {
      const float values[6] = {shakeLength * f, shakeLength * f * 1.2f, shakeStrength * f,
                               shakeStrength * f, 0.0f, 0.0f};
      GameHooks::rumbleFade(player, values);
    }
  }
}
