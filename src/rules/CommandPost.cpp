/*
 * Keeps the command posts of the current world in a fixed array and runs the capture contest for
 * each. BuildPost hands a carrier its post; the carrier's Respawn and Kill then start and stop the
 * post's thread. Each Update gathers the units in the capture region into a tally, advances the
 * neutralize or capture progress from it and updates sounds and hologram. A post has no team of
 * its own: the host changes the carrier's team, and the messages, music, points and AI orders
 * follow from that change. The host and client worlds share the static array by swapping its
 * contents.
 */
#include "rules/CommandPost.h"

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "ai/StrategicController.h"
#include "collision/CollisionManager.h"
#include "core/VekError.h"
#include "core/VekHash.h"
#include "core/VekNumberText.h"
#include "core/VekValues.h"
#include "entity/Controllable.h"
#include "entity/ControllableClass.h"
#include "core/VekRandom.h"
#include "effects/SKEffectClass.h"
#include "entity/GameHooks.h"
#include "entity/EntityDesc.h"
#include "entity/GameModel.h"
#include "entity/GameObject.h"
#include "entity/GameObjectClass.h"
#include "entity/PropertyValue.h"
#include "props/EntityHologram.h"
#include "props/EntityHologramClass.h"
#include "render/VuvModel.h"
#include "render/VuvPath.h"
#include "render/VuvRegion.h"
#include "rules/Character.h"
#include "rules/PlayerStats.h"
#include "rules/TeamManager.h"
#include "rules/TriggerRegionManager.h"
#include "rules/VoiceOverManager.h"
#include "sound/Music.h"

// Entries below sPostCount can be null, because a forced slot may leave a gap before it, so loops
// over the array test each entry.
CommandPost* CommandPost::sPostArray[kMaxPosts] = {};
int CommandPost::sPostCount = 0;
int CommandPost::sActivePostCount = 0;
CommandPost::WorldPosts CommandPost::sOtherWorld;
// -1 means no slot is forced, -2 that the next BuildPost must fail, and 0 or more is the slot to
// use.
int CommandPost::sForcedIndex = -1;
CommandPost::MessageHook CommandPost::sMessageHook = nullptr;
CommandPost::ChangeTeamHook CommandPost::sChangeTeamHook = nullptr;

namespace {

constexpr int kCandidateTypeMask = 6;
constexpr int32_t kGroundRayMask = 0x48;
constexpr float kTwoPi = 6.2831853f;
constexpr float kDegreesToRadians = 0.017453292f;

// "%f": the value when the text parses.
void ReadFloat(const char* text, float& value) { entity_detail::SetFloat(text, value); }
// "%d": the value when the text holds a decimal whole number an int holds ("010" is ten).
void ReadDecimal(const char* text, int& value) { vek_text::SetInt(text, value, 10); }
// "%i": the same, with a "0x" or "0" prefix saying the base.
void ReadInt(const char* text, int& value) { vek_text::SetInt(text, value, 0); }

}  // namespace

// ---- definition ----

bool CommandPostClass::IsBonePattern(const char* pattern) {
  // The pattern is later handed to snprintf as its format with a single int, so anything but one
  // plain %d or %i would read an argument that is not there. "hp_%02d" passes (flag 0, width 2,
  // then d); "%s", "%ld", "%%" and a trailing '%' do not.
  int conversions = 0;
  for (const char* c = pattern; *c; ++c) {
    if (*c != '%') continue;
    ++c;
    while (*c && std::strchr("-+ #0", *c)) ++c;
    while (*c >= '0' && *c <= '9') ++c;
    if (*c != 'd' && *c != 'i') return false;
    ++conversions;
  }
  return conversions == 1;
}

// "<side> <name>": the side's code (-1 unless both words are there and the side is one of the
// table's) and the name.
int CommandPostClass::ReadSideAndName(const char* text, char (&name)[224]) {
  // The widths 31 and 223 leave room for the terminator in both buffers.
  char side[32] = {};
  if (std::sscanf(text, "%31s %223s", side, name) != 2) return -1;
  const int code = Team::TranslateTeamName(side);
  return code >= 0 && code < kSideCount ? code : -1;
}

void CommandPostClass::SetProperty(uint32_t hash, const char* text, const VuvModel* model) {
  if (text == nullptr) return;
  switch (hash) {
    case kNeutralizeTime: ReadFloat(text, neutralizeTime); break;
    case kCaptureTime: ReadFloat(text, captureTime); break;
    case kHoloHideTime: ReadFloat(text, holoHideTime); break;
    case kPitchRange: ReadFloat(text, pitchRange); break;
    case kBleedValue: ReadDecimal(text, bleedWeight); break;
    case kOwnerLoopSound: {
      char sound[224] = {};
      const int code = ReadSideAndName(text, sound);
      if (code < 0) break;
      // The loop is looked up when it first plays: the mission's sound banks come after its
      // definitions.
      char deferred[sizeof sound + 8];
      // The longest name takes 223 characters, " defer" 6 and the terminator 1: 230 bytes of the
      // 232.
      std::snprintf(deferred, sizeof deferred, "%s defer", sound);
      ownerLoop[code].SetID(deferred);
      break;
    }
    case kCapturedMusic:
    case kLostMusic: {
      char music[224] = {};
      const int code = ReadSideAndName(text, music);
      if (code >= 0) (hash == kCapturedMusic ? capturedMusic : lostMusic)[code] = VekHash(music).Get();
      break;
    }
    case kHoloSideModel: {
      char name[224] = {};
      const int code = ReadSideAndName(text, name);
      if (code >= 0) holoSideModel[code] = VuvModel::Find(VekHash(name).Get());
      break;
    }
    case kHoloClass: holoClass = EntityHologramClass::Find(VekHash(text).Get()); break;
    case kNeutralizeSound: neutralizeSound.SetID(text); break;
    case kCaptureSound: captureSound.SetID(text); break;
    case kCapturedSound: capturedSound.SetID(text); break;
    case kLostSound: lostSound.SetID(text); break;
    case kContestedSound: contestedSound.SetID(text); break;
    case kSpawnPointCount: {
      int n = 0;
      if (!vek_text::SetInt(text, n, 0)) n = 0;
      // Announcing a count drops the points read so far, so this key has to come before its
      // SpawnPoint lines. Only the reserve is capped at 256, so a huge count allocates little up
      // front while the announced limit stands.
      spawnPoints.clear();
      spawnPointCapacity = n > 0 ? n : 0;
      spawnPoints.reserve(static_cast<size_t>(std::min(spawnPointCapacity, 256)));
      break;
    }
    case kSpawnPointHardpoints: {
      char pattern[kPatternSize] = {};
      int n = 1;
      int used = 0;
      if (std::sscanf(text, "%31s%n", pattern, &used) < 1) break;
      const char* count = text + used;
      if (!vek_text::ReadInt(count, n, 0)) {
        // A count an int cannot hold is more points than a post takes: the line is refused.
        while (*count == ' ' || *count == '\t') ++count;
        // The comparison serves as an index of 0 or 1 and so steps over a sign: for "+99999999999"
        // the character tested is the first 9.
        if (std::isdigit(static_cast<unsigned char>(count[*count == '+' || *count == '-'])) != 0) {
          n = kMaxHardpointCount + 1;
        }
      }
      if (!IsBonePattern(pattern) || n > kMaxHardpointCount) {
        VEK_WARN("SpawnPointHardpoints \"%s\" refused: one %%d or %%i and at most %d points",
                 text, kMaxHardpointCount);
        break;
      }
      // Cleared only once the line is accepted, so a refused line keeps the earlier points. The
      // capacity is the announced count, not the bones found: with 4 announced and 3 present, one
      // SpawnPoint line still fits.
      spawnPoints.clear();
      spawnPointCapacity = n > 0 ? n : 0;
      for (int i = 1; i <= n; ++i) {
        char bone[kBoneNameSize];
        std::snprintf(bone, sizeof bone, pattern, i);
        VekMatrix matrix;
        // Bones are numbered from 1, and a missing one is skipped without ending the search.
        // Without a model no point is added.
        if (model == nullptr || !model->GetBoneMatrix(VekTEMPHash(bone), matrix)) continue;
        spawnPoints.push_back({matrix.GetTranslation(), VekQuaternion(matrix)});
      }
      break;
    }
    case kSpawnPoint: {
      // Position x, y, z and a heading in degrees; numbers left out stay 0.
      float v[4] = {0.0f, 0.0f, 0.0f, 0.0f};
      const int parsed = entity_detail::ReadFloats(text, v, 4);
      if (spawnPointCapacity < 1 || parsed < 1) break;  // no arrays, or nothing parsed
      if (static_cast<int>(spawnPoints.size()) >= spawnPointCapacity) {
        VEK_WARN("SpawnPoint beyond the %d points announced; refused", spawnPointCapacity);
        break;
      }
      // A rotation about y is stored by its half angle: 90 degrees gives a half of 0.785, so the
      // quaternion is (0, 0.707, 0, 0.707).
      const float half = v[3] * kDegreesToRadians * 0.5f;
      spawnPoints.push_back({VekVector3{v[0], v[1], v[2]},
                             VekQuaternion(0.0f, std::sin(half), 0.0f, std::cos(half))});
      break;
    }
    default:
      for (int side = 1; side < kSideCount; ++side) {
        if (hash == kAttackValueKeys[side]) ReadDecimal(text, attackValue[side]);
        if (hash == kDefendValueKeys[side]) ReadDecimal(text, defendValue[side]);
      }
      break;
  }
}

// ---- the post array ----

void CommandPost::Create() {
  // Only forgets the pointers. Posts that still exist have to be deleted first, as Destroy does.
  for (CommandPost*& post : sPostArray) post = nullptr;
  sPostCount = 0;
  sActivePostCount = 0;
  sForcedIndex = -1;
  sOtherWorld = WorldPosts{};  // a new state has no client world yet
}

void CommandPost::CreateClient() { sOtherWorld = WorldPosts{}; }

void CommandPost::DestroyClient() {
  // Deletes the posts of whichever world is swapped in, so the client's must be in place at this
  // moment. sOtherWorld is left alone because it then holds the host's posts.
  for (int i = 0; i < sPostCount; ++i) delete sPostArray[i];
  for (CommandPost*& post : sPostArray) post = nullptr;
  sPostCount = 0;
  sActivePostCount = 0;
}

void CommandPost::SwapWorlds() {
  // Entering and leaving are the same exchange, so the calls must come in pairs: a second enter
  // without a leave would bring the host's posts back. The forced index and the hooks are not
  // swapped; both worlds share them.
  std::swap(sPostArray, sOtherWorld.posts);
  std::swap(sPostCount, sOtherWorld.count);
  std::swap(sActivePostCount, sOtherWorld.active);
}
void CommandPost::EnterClient() { SwapWorlds(); }
void CommandPost::LeaveClient() { SwapWorlds(); }

void CommandPost::Destroy() {
  // Each destructor clears its own slot and corrects the active count; Create then resets the
  // rest.
  for (int i = 0; i < sPostCount; ++i) delete sPostArray[i];
  Create();
}

void CommandPost::ForceIndex(int index) {
  if (index < 0 || index >= kMaxPosts) {
    VEK_WARN("command post slot %d is not 0..%d; refused", index, kMaxPosts - 1);
    sForcedIndex = -2;  // the next BuildPost is refused
    return;
  }
  // Holds for one BuildPost only, which consumes it.
  sForcedIndex = index;
}

CommandPost* CommandPost::BuildPost(GameObject* carrier, const CommandPostClass* def) {
  int slot = sForcedIndex;
  // Consumed before any return, so a refused or failed build cannot pass its slot on to the next
  // carrier.
  sForcedIndex = -1;
  if (slot == -2) return nullptr;
  const VekVector3 where = carrier ? carrier->GetMatrix().GetTranslation() : VekVector3{};
  if (slot >= 0) {
    // Forcing slot 5 while the count is 2 raises it to 6 and leaves slots 2 to 4 null.
    if (slot >= sPostCount) sPostCount = slot + 1;
  } else {
    for (int i = 0; i < sPostCount && slot < 0; ++i) {
      CommandPost* old = sPostArray[i];
      // A post is taken back only if its carrier is gone, its definition is the same object and it
      // stood less than 1 away. The distance is compared squared: offsets of 0.6 in x and z give
      // 0.72 and match, 0.8 and 0.8 give 1.28 and do not.
      if (old && old->mCarrier.Get() == nullptr && old->mDef == def) {
        const VekVector3 d = old->mPosition - where;
        if (d.x * d.x + d.y * d.y + d.z * d.z < 1.0f) slot = i;
      }
    }
    if (slot < 0) {
      if (sPostCount >= kMaxPosts) {
        VEK_WARN("a level builds more than %d command posts; this carrier has none", kMaxPosts);
        return nullptr;
      }
      slot = sPostCount++;
    }
  }
  // The constructor stores the new post in sPostArray[slot] itself, which is why the result is not
  // kept here. A slot that is already filled keeps its post and only gets the new carrier.
  if (sPostArray[slot] == nullptr) new CommandPost(def, slot);
  sPostArray[slot]->Attach(carrier);
  return sPostArray[slot];
}

CommandPost* CommandPost::FindPostByObject(const GameObject* carrier) {
  for (int i = 0; i < sPostCount; ++i) {
    // The null test on carrier matters: a post whose carrier is gone also yields null and would
    // otherwise match a null argument.
    if (sPostArray[i] && carrier && sPostArray[i]->mCarrier.Get() == carrier) return sPostArray[i];
  }
  return nullptr;
}

CommandPost* CommandPost::GetActive(int index) {
  if (index < 0 || index >= sPostCount) return nullptr;
  CommandPost* post = sPostArray[index];
  return post && post->IsThreadActive() ? post : nullptr;
}

Team::PostTally CommandPost::TallyFor(int team) {
  // The score is the weight of each post the team holds plus 1 for each neutral one. Two posts of
  // weight 20 and one neutral post give a score of 41 with 2 held.
  Team::PostTally tally;
  for (int i = 0; i < sPostCount; ++i) {
    const CommandPost* post = GetActive(i);  // a destroyed carrier's post is held by nobody
    if (post == nullptr || post->mCarrier.Get() == nullptr) continue;
    const int owner = post->GetTeam();
    if (owner == team) {
      tally.score += post->mBleedWeight;
      ++tally.held;
    } else if (owner == 0) {
      tally.score += 1;
    }
  }
  return tally;
}

void CommandPost::TallyAll(Team::PostTally (&tallies)[Team::kTeamCount]) {
  const bool anyPost = sPostCount > 0;
  // The flag tells a level without posts from one where a side merely holds none; it is set even
  // when all posts are inactive.
  for (Team::PostTally& tally : tallies) tally = Team::PostTally{0, 0, anyPost};
  if (!anyPost) return;
  int neutral = 0;
  for (int i = 0; i < sPostCount; ++i) {
    const CommandPost* post = GetActive(i);  // a destroyed carrier's post is held by nobody
    if (post == nullptr || post->mCarrier.Get() == nullptr) continue;
    const int owner = post->GetTeam();
    if (owner == 0) {
      ++neutral;
    } else if (owner > 0 && owner < Team::kTeamCount) {
      tallies[owner].score += post->mBleedWeight;
      ++tallies[owner].held;
    }
  }
  // A neutral post counts 1 for every side but its own (team 0 holds nothing).
  for (int t = 1; t < Team::kTeamCount; ++t) tallies[t].score += neutral;
}

float CommandPost::Rate(int units) {
  // Each further unit adds half of what the one before added: 1 unit gives 1, 2 give 1.5, 3 give
  // 1.75, and no crowd gets past 2. The loop also ends once the halved term reaches zero, so a
  // huge count costs little.
  float rate = 0.0f;
  float term = 1.0f;
  for (int i = 0; i < units && term > 0.0f; ++i, term *= 0.5f) rate += term;
  return rate;
}

bool CommandPost::IsNetworkHost() {
  return GameHooks::NetworkPlay() && !Thread::IsInClientWorld();
}

// ---- one post ----

CommandPost::CommandPost(const CommandPostClass* def, int index)
    : mIndex(index), mBleedWeight(def ? def->bleedWeight : Team::kPostWeight), mDef(def) {
  // The post registers itself, replacing whatever pointer the slot held, so the index must lie
  // within the array. Without a definition it gets the default weight and no AI values.
  sPostArray[index] = this;
  for (int side = 0; side < CommandPostClass::kSideCount; ++side) {
    mStrategicAttack[side] = float(def ? def->attackValue[side] : 0);
    mStrategicDefend[side] = float(def ? def->defendValue[side] : 0);
  }
}

CommandPost::~CommandPost() {
  GameHooks::MapRemovePost(this);
  delete mHologram;
  // A post deleted while still running has not been through Kill, so the active count is corrected
  // here.
  if (IsThreadActive()) --sActivePostCount;
  // Only regions built from a radius belong to the post; those found by name are not deleted.
  for (VuvRegion* region : mOwnedRegions) delete region;
  // The slot is cleared only while it still points at this post, so another post stored there is
  // not lost.
  if (mIndex >= 0 && mIndex < kMaxPosts && sPostArray[mIndex] == this) sPostArray[mIndex] = nullptr;
}

void CommandPost::Attach(GameObject* carrier) {
  mCarrier = carrier;
  mPosition = carrier ? carrier->GetMatrix().GetTranslation() : VekVector3{};
  // The class name is only a fallback, taken once. A label read later replaces it, and a new
  // carrier taking over the post does not rename it.
  if (!mNamed && carrier != nullptr && carrier->GetGameObjectClass() != nullptr) {
    mName = carrier->GetGameObjectClass()->GetDisplayName();
    mNamed = true;
  }
  // The hologram is only made where somebody sees it: a network host's own world shows none.
  if (carrier == nullptr || mHologram != nullptr || mDef == nullptr || mDef->holoClass == nullptr ||
      IsNetworkHost()) {
    return;
  }
  static const uint32_t beamHardpoint = VekTEMPHash("hp_hologram");
  EntityDesc desc;
  desc.matrix = carrier->GetMatrix();
  const GameModel* model = carrier->GetModel();
  const VuvModel* shape = model ? model->GetVuvModel() : nullptr;
  VekMatrix bone;
  // The bone's matrix is relative to the model, so it is multiplied by the carrier's to reach the
  // world. Without that bone the hologram stands at the carrier's own matrix.
  if (shape && shape->GetBoneMatrix(beamHardpoint, bone)) desc.matrix = bone * carrier->GetMatrix();
  mHologram = static_cast<EntityHologram*>(mDef->holoClass->Build(desc));
}

void CommandPost::Respawn() {
  // Makes a repeated call harmless: sActivePostCount has to rise exactly once for each activation.
  if (IsThreadActive()) return;
  ActivateThread(kPriority, kThreadTurnMain);
  ++sActivePostCount;
  // The carrier shows on the map as the post's icon, not as a target of its own.
  GameHooks::MapRemoveTarget(mCarrier.Get());
  GameHooks::MapAddPost(this);
}

void CommandPost::Kill() {
  if (!IsThreadActive()) return;
  DeactivateThread();
  StrategicController::RemoveCP(this);  // its bots go to other posts
  --sActivePostCount;
  GameHooks::MapRemovePost(this);
  if (!Thread::IsInClientWorld()) {
    // No player is named, so Raise plays the loss without its music. The team is still the
    // carrier's own at this point.
    Raise(kLost, -1, GetTeam());
    // Whoever destroyed the carrier of a side it is not friends with earns a post point.
    const GameObject* carrier = mCarrier.Get();
    Character* destroyer = carrier ? carrier->GetLastDamageOwner().character : nullptr;
    const Team* theirs = destroyer ? TeamManager::GetTeam(destroyer->GetTeamIndex()) : nullptr;
    PlayerStats* record = destroyer ? destroyer->GetPlayerStats() : nullptr;
    // A record can only come from a destroyer read off the carrier, so carrier is not null here.
    // An affiliation above 0 means friends, and destroying a friend's post earns nothing.
    if (record && theirs && theirs->GetAffiliation(carrier->GetTeam()) <= 0) {
      record->AddCommandPostPoints(1);
    }
  }
  // With the thread stopped no update will switch the hologram off later.
  if (mHologram) mHologram->TurnOff();
  // The explosions show in every world, the client copy's too (the world a network player
  // sees); the death region itself is the host's.
  if (mKillRegion != nullptr) BlowUpKillRegion();
}

// Explosions scattered through the kill region (drawn from the global generator: they are
// looks, not simulation), then everything inside it dies once.
void CommandPost::BlowUpKillRegion() const {
  static const uint32_t kExplosions[3] = {VekHash("explosion").Get(),
                                          VekHash("med_explosion").Get(),
                                          VekHash("small_explosion").Get()};
  // The size holds half extents: with 4 in x, the local offset runs from -4 to 4 before the
  // region's transform moves it into the world. The caller has checked that a kill region is set.
  const VekVector4& size = mKillRegion->GetSize();
  for (int i = 0; i < kKillRegionExplosions; ++i) {
    VekVector3 local;
    local.x = VekRandom::_Global.GetFloat(-1.0f, 1.0f) * size.x;
    local.y = VekRandom::_Global.GetFloat(-1.0f, 1.0f) * size.y;
    local.z = VekRandom::_Global.GetFloat(-1.0f, 1.0f) * size.z;
    const uint32_t kind = VekRandom::_Global.GetUInt32() % 3u;
    SKEffectClass* effect = SKEffectClass::Find(kExplosions[kind]);
    SKEffectObject* shown = effect ? effect->BuildEffect() : nullptr;
    // A missing effect costs only its own explosion; the others are still shown.
    if (shown == nullptr) continue;
    VekMatrix at;
    at.Reset();
    at.SetTranslation(mKillRegion->GetTransform().ApplyTransform(local));
    shown->AttachEffectToMatrix(at, false);
  }
  if (TriggerRegionManager* regions = TriggerRegionManager::Get()) {
    regions->ApplyTempDeathRegion(mKillRegion);
  }
}

void CommandPost::SetProperty(uint32_t hash, const char* text) {
  if (text == nullptr) return;
  switch (hash) {
    case kCaptureRegion: mCaptureRegion = VuvRegion::Find(VekHash(text).Get()); break;
    case kControlRegion: mControlRegion = VuvRegion::Find(VekHash(text).Get()); break;
    case kKillRegion: mKillRegion = VuvRegion::Find(VekHash(text).Get()); break;
    case kLabel: {
      // A label is not shown as written. It becomes part of a text key for the current world,
      // "level.<world>.<label>", whose hash is looked up in the localized texts.
      char key[256];
      std::snprintf(key, sizeof key, "level.%s.%s", GameHooks::WorldFileName(), text);
      mName = GameHooks::Localize(VekHash(key).Get());
      mNamed = true;
      break;
    }
    case kSpawnPath: mSpawnPath = VuvPath::_PathList.Find(VekHash(text).Get()); break;
    case kAllySpawnPath: mAllySpawnPath = VuvPath::_PathList.Find(VekHash(text).Get()); break;
    case kBleedValue: ReadDecimal(text, mBleedWeight); break;
    case kPostNumber: ReadInt(text, mPostNumber); break;
    case kRegionRadius: {
      float radius = 0.0f;
      // Written as a negated comparison so that a value that is not a number is refused as well as
      // zero and negative ones.
      if (entity_detail::ReadFloats(text, &radius, 1) != 1 || !(radius > 0.0f)) break;
      GameObject* carrier = mCarrier.Get();
      VuvRegionDesc desc;
      if (carrier) desc.matrix = carrier->GetMatrix();
      desc.size.w = radius;
      desc.typeHash = VuvRegion::kSphereHash;
      desc.nameHash = carrier ? carrier->GetInstanceName() : 0;
      // Fills in only the regions not yet set, so a region named earlier wins over the radius.
      // Each gets a sphere of its own, which the post owns and deletes.
      for (VuvRegion** region : {&mCaptureRegion, &mControlRegion}) {
        if (*region) continue;
        *region = new VuvRegion(desc);
        mOwnedRegions.push_back(*region);
      }
      break;
    }
    default:
      // The instance's own AI attack and defend values; a value that does not read keeps the
      // definition's.
      for (int side = 1; side < CommandPostClass::kSideCount; ++side) {
        float* weight = hash == CommandPostClass::kAttackValueKeys[side]   ? &mStrategicAttack[side]
                        : hash == CommandPostClass::kDefendValueKeys[side] ? &mStrategicDefend[side]
                                                                           : nullptr;
        if (weight == nullptr) continue;
        int value = 0;
        if (vek_text::SetInt(text, value)) *weight = float(value);
        return;
      }
      for (int bit = 0; bit < 6; ++bit) {
        int value = 0;
        if (hash != kAIBanKeys[bit]) continue;
        // A ban is only ever added: 1 or more sets the bit, while 0 leaves a bit that is already
        // set.
        if (vek_text::SetInt(text, value) && value >= 1) mStrategicBan |= 1u << bit;
        return;
      }
      for (int pair = 0; pair < 2; ++pair) {
        for (int listener = 0; listener < 2; ++listener) {
          for (int subject = 0; subject < 2; ++subject) {
            for (int stream = 0; stream < kStreamCount; ++stream) {
              if (kVoiceOverKeys[pair][listener][subject][stream] != hash) continue;
              // The two pairs of sides never mix: pair 0 covers codes 1 and 2, pair 1 covers 3 and
              // 4. Pair 1 with listener 0 and subject 1 lands in mVoiceOvers[3][4].
              const int base = 1 + 2 * pair;  // tam and dru, or vor and kel
              mVoiceOvers[base + listener][base + subject][stream].SetID(text);
              return;
            }
          }
        }
      }
      break;
  }
}

void CommandPost::CopyFrom(const CommandPost& other) {
  // Takes over the settings only. Carrier, progress, spawn queues, hologram and definition stay
  // this post's own. Paths and regions are copied as pointers, without ownership of a region the
  // other post made.
  if (&other == this) return;
  std::copy(std::begin(other.mStrategicAttack), std::end(other.mStrategicAttack), std::begin(mStrategicAttack));
  std::copy(std::begin(other.mStrategicDefend), std::end(other.mStrategicDefend), std::begin(mStrategicDefend));
  mStrategicBan = other.mStrategicBan;
  mName = other.mName;
  mNamed = other.mNamed;
  mBleedWeight = other.mBleedWeight;
  mPostNumber = other.mPostNumber;
  mSpawnPath = other.mSpawnPath;
  mAllySpawnPath = other.mAllySpawnPath;
  mCaptureRegion = other.mCaptureRegion;
  mControlRegion = other.mControlRegion;
  mKillRegion = other.mKillRegion;
  for (int listener = 0; listener < CommandPostClass::kSideCount; ++listener) {
    for (int subject = 0; subject < CommandPostClass::kSideCount; ++subject) {
      for (int stream = 0; stream < kStreamCount; ++stream) {
        mVoiceOvers[listener][subject][stream] = other.mVoiceOvers[listener][subject][stream];
      }
    }
  }
}

uint32_t CommandPost::GetVoiceOverID(int listener, int subject, int stream) const {
  const int sides = CommandPostClass::kSideCount;
  // Callers pass side codes straight from a team, so an index outside the table is answered with
  // 0, the same as no voice-over.
  if (listener < 0 || listener >= sides || subject < 0 || subject >= sides || stream < 0 ||
      stream >= kStreamCount) {
    return 0;
  }
  return mVoiceOvers[listener][subject][stream].GetID();
}

VekVector3 CommandPost::CarrierPosition() const {
  const GameObject* carrier = mCarrier.Get();
  return carrier ? carrier->GetMatrix().GetTranslation() : VekVector3{0.0f, 0.0f, 0.0f};
}

void CommandPost::SetProgressSound(const GameSound* sound) {
  if (sound == nullptr) {
    mProgressSound.Stop();
    return;
  }
  // Called on every update of a contest, so the sound already playing is left to run; otherwise it
  // would start again each time.
  if (mProgressSound.IsPlaying() && mProgressSound.GetPlayingID() == sound->GetID()) return;
  mProgressSound.Stop();
  // A new sound starts at its own pitch; the capture and neutralize sounds then follow the
  // progress.
  mProgressSound.SetPitch(1.0f);
  mProgressSound.Play(*sound, CarrierPosition(), VekVector3{0.0f, 0.0f, 0.0f});
}

void CommandPost::PitchProgressSound(float ratio) {
  // Maps progress to a pitch that ends at 1. With a range of 0.2, a ratio of 0 gives 0.8, 0.5
  // gives 0.9 and 1 gives 1.0. The post needs a definition here.
  const float range = mDef->pitchRange;
  mProgressSound.SetPitch((1.0f - range) + range * ratio);
}

void CommandPost::SetTeam(int oldTeam, int newTeam) {
  // The command building's SetTeam calls this after the carrier has taken the new team.
  if (oldTeam == newTeam) return;
  if (Thread::IsInClientWorld() && mHologram != nullptr) {
    DressHologram(newTeam);
    mHologram->TurnOn();
  }
  // The host's strategy: sides whose view of the post flipped between friend and not friend
  // think again about whom they send there; friends of the old owner who merely lost it (now
  // neutral to them) send their nearby units to retake it.
  if (!Thread::IsInClientWorld()) {
    for (int t = 1; t < 8; ++t) {
      const Team* side = TeamManager::GetTeam(t);
      if (side == nullptr) continue;
      // Above 0 is a friend, 0 neutral, below 0 an enemy. A side going from 1 to 0 meets both
      // conditions, so it is reassigned first and then sends its nearby units; one going from 1 to
      // -1 is only reassigned.
      const int a = side->GetAffiliation(oldTeam);
      const int b = side->GetAffiliation(newTeam);
      if ((a > 0 && b < 1) || (b > 0 && a <= 0)) StrategicController::Reassign(this, side);
      if (a > 0 && b == 0) StrategicController::AssignNearbyToCP(this, side);
    }
  }
  mOwnerLoop.Stop();
  // A neutral post keeps its old loop, which the next update starts again.
  if (newTeam < 1) return;
  const Team* side = TeamManager::GetTeam(newTeam);
  const int code = side ? side->GetSideCode() : Team::kNeutral;
  // Kept in a member because Update starts the loop again from it whenever it has stopped. A side
  // without a table entry gets an empty sound, which replaces the former owner's.
  mOwnerLoopSound = mDef && code >= 0 && code < CommandPostClass::kSideCount
                        ? mDef->ownerLoop[code]
                        : GameSound();
  mOwnerLoop.Play(mOwnerLoopSound, CarrierPosition(), VekVector3{0.0f, 0.0f, 0.0f});
}

namespace {
// A music item that played moments ago and has not rested its minimum time yet: asked for now, it
// would wait and burst in long after the capture that called for it.
bool MusicResting(uint32_t tune) {
  // A temporary item bound to the tune is enough to ask for its state. A tune that binds to
  // nothing does not count as resting.
  GameMusic candidate;
  candidate.SetID(tune);
  return candidate.GetState() != GameMusic::kUnbound && !candidate.ReadyToPlay();
}
}  // namespace

// Up to three things play, in this order: the post's own voice-over for this listener and subject,
// the definition's captured or lost sound, and the music. Other streams have only the first.
void CommandPost::PlayVoiceOver(int side, int stream, bool music) {
  if (GameHooks::GameOver()) return;
  const VoiceOverManager* voices = VoiceOverManager::Get();
  if (voices != nullptr && !voices->IsEnabled()) return;
  // The listener is the local player's side (team 1's without a voice-over manager).
  const int team = voices ? voices->GetPlayerTeamNumber() + 1 : 1;
  const Team* listening = TeamManager::GetTeam(team);
  const int listener = listening ? listening->GetSideCode() : Team::kNeutral;
  // A non-zero ID also proves that listener, side and stream are within the table, so the entry
  // can be read directly.
  if (GetVoiceOverID(listener, side, stream) != 0) {
    // A stream placed in the world speaks from the post's carrier.
    const GameSound& entry = mVoiceOvers[listener][side][stream];
    const VekVector3 at = CarrierPosition();
    VoiceOverManager::PlayVoiceOver(entry, entry.IsPositionalStream() ? &at : nullptr);
  }
  const GameSound* sound = nullptr;
  uint32_t tune = 0;
  if (mDef && stream == kStreamCaptured) {
    sound = &mDef->capturedSound;
    tune = mDef->capturedMusic[listener];
  }
  if (mDef && stream == kStreamLost) {
    sound = &mDef->lostSound;
    tune = mDef->lostMusic[listener];
  }
  if (sound && sound->GetID() != 0) {
    const VekVector3 at = CarrierPosition();
    sound->Play(&at, nullptr, false, false);
  }
  if (music && tune != 0 && VoiceOverManager::sMusicPlay && !MusicResting(tune)) {
    VoiceOverManager::sMusicPlay(tune);
  }
}

int CommandPost::PushSpawnQueue(bool player, bool owner) {
  if (Thread::IsInClientWorld()) return 0;
  // The first index picks allies (0) or owners (1), the second bots (0) or players (1).
  int* half = mSpawnQueue[owner ? 1 : 0];
  // The ticket is the number waiting ahead. Players queue only behind players, bots behind
  // everybody: with 2 bots and 1 player waiting, a new player gets 1 and a new bot gets 3.
  const int ticket = player ? half[1] : half[0] + half[1];
  ++half[player ? 1 : 0];
  return ticket;
}

int CommandPost::PopSpawnQueue(bool player, bool owner) {
  if (Thread::IsInClientWorld()) return 0;
  int* half = mSpawnQueue[owner ? 1 : 0];
  // Undoes one push and must be given the same two flags, because the counters have no floor. With
  // 2 bots and 1 player waiting, removing a bot returns 2 and removing the player returns 0.
  const int left = --half[player ? 1 : 0];
  return player ? left : left + half[1];
}

// A path without points counts as none.
bool CommandPost::HasPoints(const VuvPath* path) { return path && path->GetNumPoints() > 0; }

bool CommandPost::CanTeamSpawnHere(int team) const {
  const GameObject* carrier = mCarrier.Get();
  if (carrier == nullptr) return false;
  const int owner = carrier->GetTeam();
  // The owner can use its path or the definition's points. A friend of the owner has only the ally
  // path, which matches the choice GetMatrixOnSpawnPath makes.
  if (team == owner) return HasPoints(mSpawnPath) || (mDef && !mDef->spawnPoints.empty());
  const Team* owners = TeamManager::GetTeam(owner);
  return owners && owners->GetAffiliation(team) > 0 && HasPoints(mAllySpawnPath);
}

VekMatrix CommandPost::GetMatrixOnSpawnPath(bool ally) const {
  GameObject* carrier = mCarrier.Get();
  VekMatrix matrix;
  matrix.Reset();
  if (carrier) matrix = carrier->GetMatrix();
  const VuvPath* path = ally ? mAllySpawnPath : mSpawnPath;
  if (HasPoints(path)) {
    // Drawn from the simulation's generator, unlike the explosions, because the result decides
    // where a unit stands.
    const uint32_t r = VekRandom::_Sim.GetUInt32();
    const int point = static_cast<int>(r % static_cast<uint32_t>(path->GetNumPoints()));
    matrix = VekMatrix(*path->GetPointRotation(point), *path->GetPointPosition(point));
    // Settled on the ground: up to a roof within 10 (kept 0.1 below it), then down to the floor.
    const VekVector3 at = *path->GetPointPosition(point);
    const VekVector3 up{0.0f, 1.0f, 0.0f};
    CollisionObject* hit = nullptr;
    // RayHit returns the fraction of the ray travelled. With no roof it is 1 and the start lies
    // 9.9 above the point; a roof at 3 gives 0.3 and a start at 2.9, so the downward ray begins
    // under that roof.
    const float rise = CollisionManager::RayHit(at, up, 10.0f, hit, nullptr, nullptr, 0,
                                                kGroundRayMask, false);
    const VekVector3 start = at + up * (10.0f * rise - 0.1f);
    const float fall = CollisionManager::RayHit(start, VekVector3{0.0f, -1.0f, 0.0f}, 20.0f, hit,
                                                nullptr, nullptr, 0, kGroundRayMask, false);
    // From 9.9 above, a floor level with the point is hit at 0.495 of 20, which brings the unit
    // back down by 9.9. If no floor is hit, the point's own height is kept.
    if (fall < 1.0f) matrix.GetTranslation() = start - up * (20.0f * fall);
  } else if (!ally && mDef && !mDef->spawnPoints.empty()) {
    const uint32_t r = VekRandom::_Sim.GetUInt32();
    const CommandPostClass::SpawnPoint& point =
        mDef->spawnPoints[r % static_cast<uint32_t>(mDef->spawnPoints.size())];
    const VekMatrix local(point.rotation, point.position);
    // The definition's points are relative to the carrier, so they turn and move with it.
    matrix = local * matrix;
    if (carrier) {
      const CollisionObject* body = carrier->GetCollisionObject();
      // From the middle of the carrier's body (a building's matrix stands at its foot).
      const VekVector3 centre =
          body ? body->GetGridEntry().GetCollisionCenter() : carrier->GetMatrix().GetTranslation();
      const VekVector3 end = matrix.GetTranslation();
      const GameObject* ignore[1] = {carrier};
      CollisionObject* hit = nullptr;
      // The ray finds anything solid between the carrier and the spawn point, and the unit is then
      // put at the hit instead of beyond it. The carrier itself is ignored, since the ray starts
      // inside it.
      const float fraction = CollisionManager::RayHit(centre, end, hit, nullptr, ignore, 1,
                                                      kGroundRayMask, false);
      if (fraction < 1.0f) matrix.GetTranslation() = centre + (end - centre) * fraction;
    }
  }
  // Upright, keeping the translation and the heading.
  const VekVector3 up{0.0f, 1.0f, 0.0f};
  // The cross product drops the tilt from the old z axis. If that axis points straight up or down
  // the product is zero, and the world's x axis is used to avoid dividing by zero.
  VekVector3 x = CrossProduct(up, matrix.GetZAxis());
  const float length = std::sqrt(x.x * x.x + x.y * x.y + x.z * x.z);
  x = length > 0.0f ? x * (1.0f / length) : VekVector3{1.0f, 0.0f, 0.0f};
  matrix.GetXAxis() = x;
  matrix.GetYAxis() = up;
  matrix.GetZAxis() = CrossProduct(x, up);
  return matrix;
}

VekVector3 CommandPost::DrawPointInRegion(const VuvRegion& region, const VekMatrix& carrier,
                                          const VekVector3* footprintMin,
                                          const VekVector3* footprintMax) {
  const VekMatrix& frame = region.GetTransform();
  // The footprint box is given in the carrier's own space, so each drawn point is taken there
  // before the test.
  const VekMatrix toCarrier = carrier.GetInverse();
  VekVector3 point = frame.GetTranslation();
  // Draws again while the point falls inside the carrier's footprint. The tries are limited, so
  // with a footprint that fills the region the last point drawn is returned as it is.
  for (int attempt = 0; attempt < kRegionDrawTries; ++attempt) {
    point = frame.GetTranslation();
    if (region.GetShape() == VuvRegion::REGION_SPHERE) {
      const float a = kTwoPi * VekRandom::_Sim.GetFloat();
      const float d = std::asin(VekRandom::_Sim.GetFloat()) * region.GetSize().w;
      point += VekVector3{d * std::cos(a), 0.0f, d * std::sin(a)};
    } else if (region.GetShape() == VuvRegion::REGION_BOX) {
      // Two statements fix the order of the draws; inside one expression the compiler could choose
      // it.
      const float u1 = VekRandom::_Sim.GetFloat();
      const float u2 = VekRandom::_Sim.GetFloat();
      // Turns 0..1 into -1..1 along the region's own axis: a draw of 0.75 with a half size of 8
      // moves the point by 4. The height stays that of the region's centre.
      point += frame.GetXAxis() * ((2.0f * u1 - 1.0f) * region.GetSize().x);
      point += frame.GetZAxis() * ((2.0f * u2 - 1.0f) * region.GetSize().z);
    }
    if (footprintMin == nullptr || footprintMax == nullptr) break;
    const VekVector3 local = toCarrier.ApplyTransform(point);
    // Only x and z count, and a point exactly on the edge is already outside.
    if (local.x <= footprintMin->x || local.z <= footprintMin->z || local.x >= footprintMax->x ||
        local.z >= footprintMax->z) {
      break;
    }
  }
  return point;
}

VekMatrix CommandPost::GetMatrixInCaptureRegion() const {
  const GameObject* carrier = mCarrier.Get();
  VekMatrix matrix;
  matrix.Reset();
  if (carrier) matrix = carrier->GetMatrix();
  if (mCaptureRegion) {
    // The translation is saved and put back so that the random turn changes only the heading.
    const VekVector3 keep = matrix.GetTranslation();
    matrix.RotateY(kTwoPi * VekRandom::_Sim.GetFloat());
    matrix.GetTranslation() = keep;
    const GameModel* model = carrier ? carrier->GetModel() : nullptr;
    const VuvModel* shape = model ? model->GetVuvModel() : nullptr;
    matrix.GetTranslation() =
        DrawPointInRegion(*mCaptureRegion, carrier ? carrier->GetMatrix() : matrix,
                          shape ? &shape->GetBoxMin() : nullptr,
                          shape ? &shape->GetBoxMax() : nullptr);
  }
  VekVector3& at = matrix.GetTranslation();
  const VekVector3 from{at.x, at.y + 2.0f, at.z};
  CollisionObject* hit = nullptr;
  const float fraction = CollisionManager::RayHit(from, VekVector3{0.0f, -1.0f, 0.0f}, 10.0f, hit,
                                                  nullptr, nullptr, 0, kGroundRayMask, false);
  // The ray starts 2 above the point and is 10 long. A floor level with the point gives a fraction
  // of 0.2 and leaves y unchanged; one that lies 1 lower gives 0.3 and lowers y by 1.
  at.y = at.y + 2.0f - 10.0f * fraction;
  return matrix;
}

GameObject* CommandPost::GetCarrier() const { return mCarrier.Get(); }

bool CommandPost::IsCarrierAlive() const {
  const GameObject* carrier = mCarrier.Get();
  return carrier != nullptr && carrier->IsAlive();
}

int CommandPost::GetTeam() const {
  const GameObject* carrier = mCarrier.Get();
  // The carrier holds the team, so a post without one is neutral.
  return carrier ? carrier->GetTeam() : 0;
}

float CommandPost::GetCaptureRatio() const {
  return mDef && mDef->captureTime > 0.0f ? mCaptureProgress / mDef->captureTime : 0.0f;
}

float CommandPost::GetNeutralizeRatio() const {
  return mDef && mDef->neutralizeTime > 0.0f ? mNeutralizeProgress / mDef->neutralizeTime : 0.0f;
}

void CommandPost::CountUnit(Tally& tally, GameObject* unit) {
  // A unit counts once, however many ride in it, and only if it is alive, its class may capture,
  // it is not disguised and its team maps to a scoring side.
  if (unit == nullptr || !unit->IsAlive()) return;
  Controllable* controllable = unit->GetControllable();
  if (controllable == nullptr) return;
  const ControllableClass* settings = controllable->GetControllableClass();
  if (settings == nullptr || !settings->captureFlag) return;
  if (unit->GetTeam() != unit->GetPerceivedTeam()) return;  // disguised
  const Team* team = TeamManager::GetTeam(unit->GetTeam());
  const int side = team ? team->GetScoreSide() : 0;
  if (side <= 0 || side >= Team::kTeamCount) return;
  // 0 is nobody, a positive value the only side present, -1 more than one. Units of sides 1, 1 and
  // 2 take it through 1, 1 and -1, and once at -1 it stays there because no side matches it.
  tally.capturingTeam = tally.capturingTeam == 0 || tally.capturingTeam == side ? side : -1;
  ++tally.counts[side];
  for (Controllable* rider : unit->GetControllables()) {
    const int player = rider->GetPlayerIndex();
    // One bit for each player, so indexes beyond 63 are left out of the credit.
    if (player >= 0 && player < 64) tally.playerMask |= uint64_t{1} << player;
  }
}

bool CommandPost::Update(float dt) {
  Tally tally;
  GameObject* carrier = mCarrier.Get();
  GameObject* found[kMaxCandidates];
  int kept = 0;
  // A client world knows the units only around its local players: a post away from them
  // counts nobody there (the host's capture record tells the rest).
  const bool gather = !GameHooks::ClientWorld() ||
                      (carrier != nullptr && GameHooks::NearLocalPlayer(carrier->GetMatrix().GetTranslation()));
  if (mCaptureRegion && gather) {
    const VekVector3 centre = mCaptureRegion->GetTransform().GetTranslation();
    const int count = CollisionManager::GetObjectsInRange(
        centre, mCaptureRegion->GetSize().w, found, kMaxCandidates, nullptr, kCandidateTypeMask);
    for (int i = 0; i < count; ++i) {
      if (!mCaptureRegion->IsPointInside(found[i]->GetMatrix().GetTranslation())) continue;
      // The array is compacted in place. kept cannot run ahead of i, so no unread entry is
      // overwritten, and the list is used again below to hand out points.
      found[kept++] = found[i];
      CountUnit(tally, found[i]);
    }
  }
  mLastTally = tally;
  // A post that has lost its carrier keeps running but has no place or team to contest, so only
  // the queue check remains.
  if (carrier == nullptr) {
    CheckSpawnQueues();
    return true;
  }
  // Remembered because Advance may change the carrier's team; the points and the network message
  // below both compare against it.
  const int before = GetTeam();
  const VekVector3 at = carrier->GetMatrix().GetTranslation();
  const VekVector3 still{0.0f, 0.0f, 0.0f};
  mOwnerLoop.Update(at, still);
  if (!mOwnerLoop.IsPlaying()) mOwnerLoop.Play(mOwnerLoopSound, at, still);
  mProgressSound.Update(at, still);
  // On a capture this reaches the carrier's SetTeam, so GetTeam can give a different answer from
  // here on.
  Advance(dt, tally);
  // A capture earns every live unit in the region with a character one post point.
  if (before == 0 && GetTeam() != 0 && !Thread::IsInClientWorld()) {
    for (int i = 0; i < kept; ++i) {
      Controllable* unit = found[i]->IsAlive() ? found[i]->GetControllable() : nullptr;
      Character* character = unit ? unit->GetCharacter() : nullptr;
      if (PlayerStats* record = character ? character->GetPlayerStats() : nullptr) {
        record->AddCommandPostPoints(1);
      }
    }
  }
  if (!Thread::IsInClientWorld() && carrier->IsAlive()) {
    const Team* owner = TeamManager::GetTeam(GetTeam());
    PlayVoiceOver(owner ? owner->GetSideCode() : Team::kNeutral, kStreamActive);
  }
  // A post that changed hands (captured or neutralised) tells every client.
  if (GetTeam() != before && IsNetworkHost()) RaiseChangeTeam(this);
  CheckSpawnQueues();
  return true;
}

void CommandPost::CheckSpawnQueues() const {
  // Ally players, ally bots, owner players, owner bots.
  for (int owner = 0; owner < 2; ++owner) {
    VekValues::Check(kValuesHigh, int32_t(mSpawnQueue[owner][1]));
    VekValues::Check(kValuesHigh, int32_t(mSpawnQueue[owner][0]));
  }
}

void CommandPost::DressHologram(int team) {
  const Team* side = TeamManager::GetTeam(team);
  const int code = side ? side->GetSideCode() : Team::kNeutral;
  // Callers have checked mHologram. mDef needs no test because Attach builds a hologram only for a
  // post with a definition. A side outside the table gets no model.
  mHologram->SetModel(code >= 0 && code < CommandPostClass::kSideCount ? mDef->holoSideModel[code]
                                                                      : nullptr);
  mHologram->SetTeam(team);
}

void CommandPost::UpdateHologram() {
  if (mHologram == nullptr) return;
  if (mShowHologram) {
    mHologram->TurnOn();
  } else {
    mHologram->TurnOff();
  }
  // SetTeam dresses the hologram only in a client world; elsewhere, and for one just built, the
  // new colours are put on here.
  if (mHologram->GetTeam() != GetTeam()) DressHologram(GetTeam());
}

void CommandPost::Raise(int type, int playerIndex, int team) {
  if (sMessageHook) sMessageHook(type, playerIndex, team, this);
  // The message's voice-over, for the side of the message's team.
  const Team* subject = TeamManager::GetTeam(team);
  if (subject != nullptr && type >= kCaptured && type <= kDefended) {
    // A capture or loss somebody made happen brings its music.
    const bool music = playerIndex >= 0 && (type == kCaptured || type == kLost);
    // The subtraction turns a message type into a voice-over stream, so the types from kCaptured
    // to kDefended must keep the order of the streams.
    PlayVoiceOver(subject->GetSideCode(), type - kCaptured, music);
  }
}

void CommandPost::SetCarrierTeam(int team) {
  GameObject* carrier = mCarrier.Get();
  if (carrier == nullptr) return;
  carrier->SetTeam(team);
  // Both teams are set together so that the carrier does not look disguised.
  carrier->SetPerceivedTeam(team);
}

void CommandPost::Advance(float dt, const Tally& tally) {
  // Shown unless this update's progress says otherwise; AdvanceProgress only ever clears the flag,
  // so it has to run before UpdateHologram.
  mShowHologram = true;
  AdvanceProgress(dt, tally);
  UpdateHologram();
}

void CommandPost::AdvanceProgress(float dt, const Tally& tally) {
  const bool host = !Thread::IsInClientWorld();
  int credited = -1;
  // The player with the highest index in the region gets the credit: bits 2 and 5 give 5. With
  // bots alone it stays -1, and then no music plays.
  for (int bit = 63; bit >= 0 && tally.playerMask; --bit) {
    if (tally.playerMask & (uint64_t{1} << bit)) {
      credited = bit;
      break;
    }
  }
  const int owner = GetTeam();
  if (owner == 0) {
    const int t = tally.capturingTeam;
    if (t <= 0) {  // contested or nobody: progress frozen
      SetProgressSound(t < 0 ? &mDef->contestedSound : nullptr);
      return;
    }
    const float r = Rate(tally.counts[t]);
    // Progress belongs to one team at a time. Another team must first run it down to zero before
    // it can build its own.
    if (t == mProgressTeam) {
      mCaptureProgress += r * dt;
    } else {
      mCaptureProgress -= r * dt;
      if (mCaptureProgress <= 0.0f) {
        // The overshoot is carried over to the new team: 0.2 left minus a step of 0.5 gives -0.3,
        // which becomes 0.3 of its own progress.
        mCaptureProgress = std::fabs(mCaptureProgress);
        mProgressTeam = t;
      }
    }
    SetProgressSound(&mDef->captureSound);
    PitchProgressSound(mDef->captureTime > 0.0f ? mCaptureProgress / mDef->captureTime : 1.0f);
    if (mCaptureProgress > mDef->captureTime) {
      mCaptureProgress = mDef->captureTime;
      // A client world stops at full progress and leaves the team as it is; the change of owner
      // comes from the host.
      if (host) SetCarrierTeam(t);
      SetProgressSound(nullptr);
      if (host) Raise(kCaptured, credited, t);
      // A fresh owner starts with no neutralization: otherwise an enemy counted on the next
      // update would find it complete and neutralize the post at once.
      mNeutralizeProgress = 0.0f;
    }
    // The hologram hides just before the post changes hands, to come back in the new colours.
    if (mCaptureProgress >= mDef->captureTime - mDef->holoHideTime) mShowHologram = false;
    return;
  }

  const bool enemies = tally.capturingTeam == -1 ||
                       (tally.capturingTeam > 0 && tally.capturingTeam != owner);
  if (enemies) {
    // The contested message marks a fight that begins with both sides present; a lone enemy raises
    // none. mNeutralizeProgress is 0 only before the first step, so it is raised once for each
    // attempt.
    const bool start = mNeutralizeProgress == 0.0f && tally.capturingTeam == -1;
    int total = 0;
    // Enemies of different sides add up, and defenders do not slow them: 1 unit of one side and 2
    // of another give a rate of 1.75.
    for (int t = 1; t < Team::kTeamCount; ++t) total += t == owner ? 0 : tally.counts[t];
    mNeutralizeProgress += Rate(total) * dt;
    SetProgressSound(&mDef->neutralizeSound);
    // The ratio runs backwards, so the pitch falls as the owner's hold weakens.
    PitchProgressSound(mDef->neutralizeTime > 0.0f ? 1.0f - mNeutralizeProgress / mDef->neutralizeTime
                                                   : 0.0f);
    if (start) {
      if (host) Raise(kContested, -1, owner);
    } else if (mNeutralizeProgress >= mDef->neutralizeTime) {
      // Raised while the owner is still known and before the carrier turns neutral.
      if (host) Raise(kLost, credited, owner);
      mNeutralizeProgress = mDef->neutralizeTime;
      mCaptureProgress = 0.0f;
      // A lone attacker starts capturing from zero on the next update. If several sides are
      // present, 0 matches none of them, and the first to stand alone takes the progress over at
      // once.
      mProgressTeam = tally.capturingTeam > 0 ? tally.capturingTeam : 0;
      if (host) SetCarrierTeam(0);
      SetProgressSound(nullptr);
    }
    if (mNeutralizeProgress >= mDef->neutralizeTime - mDef->holoHideTime) mShowHologram = false;
    return;
  }
  if (mNeutralizeProgress <= 0.0f) {
    SetProgressSound(nullptr);
    return;
  }
  // Progress that is already full is not a defence: the neutralization was complete. An empty
  // region also resets the progress, but without a message.
  if (tally.capturingTeam == owner && mNeutralizeProgress != mDef->neutralizeTime) {
    SetProgressSound(&mDef->captureSound);
    if (host) Raise(kDefended, -1, owner);
  }
  // Dropped at once rather than run down. The next update finds nothing left and stops the
  // progress sound.
  mNeutralizeProgress = 0.0f;
}
