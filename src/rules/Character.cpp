/*
 * Carries a battle participant through waiting, spawning, dying and waiting again. Update drives
 * it each turn: with a live unit it only applies the hero and boundary rules, without one it runs
 * down the respawn timer, calls Respawn at the crossing, then holds the character until its post,
 * wave and ticket let Spawn build a unit. Died restarts the timer. The queue ticket ties these
 * steps together: Respawn takes it, SelectPost moves it and Spawn gives it back. MakeAI and
 * MakePlayer drop the unit first, then change role and team, and prepare a new life.
 */
#include "rules/Character.h"

#include <algorithm>
#include <cstdio>

#include "ai/StrategicController.h"
#include "core/VekError.h"
#include "core/VekHash.h"
#include "core/VekValues.h"
#include "effects/SKEffectClass.h"
#include "entity/Controllable.h"
#include "entity/Entity.h"
#include "entity/EntityClass.h"
#include "entity/EntityDesc.h"
#include "entity/GameHooks.h"
#include "entity/GameObject.h"
#include "entity/GameObjectClass.h"
#include "net/transport/NetFieldIo.h"
#include "net/transport/NetPktGroup.h"
#include "rules/BoundaryManager.h"
#include "rules/CommandPost.h"
#include "rules/PlayerPrefs.h"
#include "rules/PlayerStats.h"
#include "rules/SpawnManager.h"
#include "rules/StatsManager.h"
#include "rules/Team.h"
#include "rules/VoiceOverManager.h"
#include "sound/GameSoundEngine.h"
#include "view/Trackable.h"
#include "view/Tracker.h"
#include "weapon/Weapon.h"

// While this is null, Died announces nothing; the statistics and reinforcements are still updated.
Character::MessageHook Character::sMessageHook = nullptr;

namespace {

bool ClientWorld() { return Thread::IsInClientWorld(); }

// A post to spawn at: its carrier stands (a destroyed one's post takes nobody).
bool CarrierAlive(const CommandPost* post) { return post && post->IsCarrierAlive(); }

const GameObjectClass* AsGameObjectClass(const EntityClass* entityClass) {
  // The type check has to pass before the static_cast below; null and classes of another kind both
  // give null.
  if (entityClass == nullptr || !entityClass->IsRtti(GameObjectClass::rttiHashGameObjectClass)) {
    return nullptr;
  }
  return static_cast<const GameObjectClass*>(entityClass);
}

bool IsSpecialClass(const EntityClass* entityClass) {
  const GameObjectClass* objectClass = AsGameObjectClass(entityClass);
  return objectClass != nullptr && objectClass->IsSpecialUnit();
}

// The value checks of the spawn choices: a post by its slot (0 for none), counters as given.
void CheckPost(const CommandPost* post) {
  VekValues::Check(kValuesHigh, int32_t(post ? post->GetIndex() : 0));
}
void CheckValue(int value) { VekValues::Check(kValuesHigh, int32_t(value)); }

// The hit marker of an attitude: enemy 0, neutral 1, friend 2.
int MarkerOf(int affiliation) { return affiliation < 0 ? 0 : (affiliation > 0 ? 2 : 1); }

}  // namespace

void Character::Init(int team, const char* name, int playerIndex) {
  mTeamIndex = team;
  // Stays null while there is no spawn manager; InitialUpdate looks the team up again.
  mTeam = SpawnManager::Instance() ? SpawnManager::Instance()->GetTeamPtr(team) : nullptr;
  mPlayerIndex = playerIndex;
  SetName(name);
}

void Character::SetName(const char* name) {
  std::snprintf(mName, sizeof mName, "%s", name ? name : "");
}

void Character::TakeClassSlot(int slot) {
  mClassSlot = slot;
  mClass = mTeam ? mTeam->GetClass(slot) : nullptr;
  // Comes from the class just set, so it is false without a team or class. It also decides whether
  // a unit enters the team's live count.
  mSpecial = IsSpecialClass(mClass);
  TakeUnitName(mClass);
}

void Character::TakeUnitName(const EntityClass* unitClass) {
  if (IsSpecialClass(unitClass) && unitClass->GetDisplayName() != nullptr) SetName(unitClass->GetDisplayName());
}

void Character::SetName(const uint16_t* name) {
  // UTF-8, cut at a whole character within the 63 bytes.
  size_t used = 0;
  // Takes a non-null name, unlike the other overload, since the first unit is read at once. For
  // example 0x00E9 falls in the two-byte range and becomes C3 A9.
  for (const uint16_t* c = name; *c != 0; ++c) {
    char bytes[3];
    size_t n = 0;
    if (*c < 0x80) {
      bytes[n++] = char(*c);
    } else if (*c < 0x800) {
      bytes[n++] = char(0xC0 | (*c >> 6));
      bytes[n++] = char(0x80 | (*c & 0x3F));
    } else {
      bytes[n++] = char(0xE0 | (*c >> 12));
      bytes[n++] = char(0x80 | ((*c >> 6) & 0x3F));
      bytes[n++] = char(0x80 | (*c & 0x3F));
    }
    // Stops at the first character that does not fit: with 62 bytes used, a two-byte one would
    // need 64 and is left out with all that follows.
    if (used + n > sizeof mName - 1) break;
    for (size_t i = 0; i < n; ++i) mName[used++] = bytes[i];
  }
  // At most 63 bytes are used, so this always writes the terminator and also clears what is left
  // of a longer earlier name.
  std::fill(mName + used, mName + sizeof mName, '\0');
}

void Character::InitialUpdate() {
  SpawnManager* manager = SpawnManager::Instance();
  mTeam = manager ? manager->GetTeamPtr(mTeamIndex) : nullptr;
  TakeClassSlot(0);
  if (IsBot() && mTeam != nullptr) {
    // The last characters of the team take its special classes, one each.
    const int count = mTeam->GetCharacterCount();
    const int classes = mTeam->GetClassCount();
    // With 10 characters, 5 classes and 2 special ones, character 8 takes class 3 and character 9
    // takes class 4.
    for (int j = mTeam->GetSpecialCount(); j >= 1; --j) {
      if (mTeam->GetCharacter(count - j) == this) TakeClassSlot(classes - j);
    }
  }
  if (IsBot()) StrategicController::Assign(this);
  if (!ClientWorld()) {
    Respawn();
  } else {
    // In the client world the first Respawn comes only when Update has run this timer down, unless
    // the timer is set in the meantime.
    mRespawnTimer = 60.0f;
  }
  if (!IsThreadActive()) ActivateThread(0, kThreadTurn);
}

CommandPost* Character::GetSpawnPost() const {
  // The stored pointer is kept when the carrier goes, so code that needs a usable post has to ask
  // here and not read mSpawnPost.
  return mSpawnPost && mSpawnPost->GetCarrier() ? mSpawnPost : nullptr;
}

CommandPost* Character::GetAssignedCP() const {
  return mAssignedPost && mAssignedPost->GetCarrier() ? mAssignedPost : nullptr;
}

bool Character::IsLocalPlayer() const {
  if (IsBot()) return false;
  if (GameHooks::JoystickIndex(mPlayerIndex) >= 0) return true;
  // Without an input layer every human of a single machine sits at it.
  return !GameHooks::NetworkPlay() && mPlayerIndex < SpawnManager::sSession.localPlayers;
}

bool Character::IsPostUsable(const CommandPost* post) const {
  return post != nullptr && post->GetCarrier() != nullptr;
}

void Character::SelectPost(CommandPost* post) {
  CheckPost(post);
  CommandPost* current = GetSpawnPost();
  if (!IsPostUsable(post)) post = nullptr;
  // Only a held ticket moves with the post; choosing the same post again keeps the place in the
  // queue. A character without a ticket just changes post and gets its ticket in Respawn.
  if (mTicket >= 0 && post != current) {
    if (current) LeaveQueue(*current);
    mTicket = -1;
    if (post) JoinQueue(*post);
    CheckValue(mTicket);
  }
  mSpawnPost = post;
}

void Character::JoinQueue(CommandPost& post) {
  // Both flags are stored before the push, because LeaveQueue must name the same half of the queue
  // even after a change of role, team or post owner.
  mTicketHuman = !IsBot();
  mTicketOwner = post.GetTeam() == mTeamIndex;
  mTicket = post.PushSpawnQueue(mTicketHuman, mTicketOwner);
}

// The ticket leaves the counter it was taken from: the post may have changed hands since, or
// the character its role or team.
void Character::LeaveQueue(CommandPost& post) {
  post.PopSpawnQueue(mTicketHuman, mTicketOwner);
  mTicket = -1;
}

void Character::Respawn() {
  mUnit = nullptr;
  mVehicle = nullptr;
  if (IsBot() && !mSpecial && mTeam != nullptr) TakeClassSlot(mTeam->PickRandomSlot(this));
  // A bot is ready at once. A human stays unready until SetReady is called, and until then Update
  // keeps moving its wave on.
  mReady = IsBot();
  SpawnManager* manager = SpawnManager::Instance();
  if (manager) SelectPost(manager->RequestSpawnPoint(GetSpawnPost(), this));
  CheckPost(GetSpawnPost());
  // SelectPost may already have moved a held ticket to this post, so a new one is taken only when
  // there is none.
  if (CommandPost* post = GetSpawnPost(); CarrierAlive(post) && mTicket < 0) {
    JoinQueue(*post);
    CheckValue(mTicket);
  }
  // Aims at the next wave, or the one after it when the wave timer is already below 0: in wave 3,
  // a timer of 5.0 gives wave 4 and a timer of -0.5 gives wave 5.
  if (manager) mSpawnWave = manager->GetWaveNumber() + 1 + (manager->GetWaveTimer() < 0.0f ? 1 : 0);
}

bool Character::Update(float dt) {
  SpawnManager* manager = SpawnManager::Instance();
  UpdateStats(dt);
  for (float& marker : mHitMarkers) marker = std::max(marker - dt, 0.0f);

  // A hero lives only while its side has a free reinforcement.
  if (mUnit != nullptr && mTeam != nullptr && !ClientWorld()) {
    GameObject* object = mUnit->GetGameObject();
    if (object && IsSpecialClass(object->GetGameObjectClass()) && object->GetCurHealth() > 0.0f) {
      int count = 0, live = 0, bleed = 0;
      float countdown = 0.0f;
      bool cull = false;
      mTeam->GetReinforcements(count, live, countdown, bleed, cull);
      // Special units are not in the live count, so this compares ordinary units only: with 5 left
      // and 5 live the hero dies, with 6 left it stays.
      if (count <= live) object->InstantDeath(DamageOwner{}, true);
    }
  }
  // Tested afresh because the InstantDeath above can lead to Died, which clears mUnit; the
  // character then starts waiting in this same turn.
  if (mUnit != nullptr) {
    CheckOutOfBounds(dt);
    return true;
  }
  if (IsBot() && ClientWorld()) {
    // A client-world bot without a unit has nothing to decide here, so its turn task stops.
    DeactivateThread();
    return true;
  }

  const float before = mRespawnTimer;
  mRespawnTimer -= dt;
  if (mRespawnTimer > 0.0f) return true;
  // The timer goes on falling below 0, so this is true for one turn only. With dt 0.03, going from
  // 0.02 to -0.01 calls Respawn, and the next turn starts at -0.01 and does not.
  if (before > 0.0f) Respawn();  // the turn the timer crosses 0

  if (mTeam == nullptr || manager == nullptr) return true;
  int count = 0, live = 0, bleed = 0;
  float countdown = 0.0f;
  bool cull = false;
  mTeam->GetReinforcements(count, live, countdown, bleed, cull);
  // A bot needs a free reinforcement; a human does not.
  if (IsBot() && count <= live) return true;

  // Asked again on each waiting turn, so a post that has lost its carrier or no longer suits can
  // be replaced before the spawn.
  SelectPost(manager->RequestSpawnPoint(GetSpawnPost(), this));
  CheckPost(GetSpawnPost());
  if (!mReady || !CarrierAlive(GetSpawnPost())) {
    // Moves the target on for as long as the character is unready or has no standing post, so it
    // waits for a coming wave and does not join the running one.
    mSpawnWave = manager->GetWaveNumber() + 1;
    CheckValue(mSpawnWave);
    return true;
  }
  // A human in the client world keeps its post and wave up to date but never builds the unit
  // itself.
  if (ClientWorld()) return true;

  const bool networked = GameHooks::NetworkPlay();
  if (IsBot() || networked) {
    CheckValue(manager->GetWaveNumber());
    CheckValue(manager->GetStepNumber());
    CheckValue(SpawnManager::GetStepsPerWave());
    CheckValue(mSpawnWave);
    CheckValue(mTicket);
    // Counts the steps still to go. Ticket 5, step 2, 10 steps per wave and target wave 4 during
    // wave 3 give 5 - 2 + 10 = 13. In wave 4 the result is 0 at step 5, which still waits, and -1
    // at step 6, which spawns. The 64-bit terms keep the product from overflowing.
    const int64_t wait = int64_t{mTicket} - manager->GetStepNumber() +
                         int64_t{SpawnManager::GetStepsPerWave()} *
                             (int64_t{mSpawnWave} - manager->GetWaveNumber());
    if (wait >= 0) return true;
  }
  // Special bots skip these limits, though their units are counted in the loop below.
  if (IsBot() && !mSpecial && (networked || mTeamIndex > 2)) {
    int bots = 0;
    for (int i = 0; i < mTeam->GetCharacterCount(); ++i) {
      const Character* other = mTeam->GetCharacter(i);
      if (other->IsBot() && other->mUnit != nullptr) ++bots;
    }
    if (networked && bots >= SpawnManager::sSession.botLimit) {
      // A positive timer makes the character cross 0 again a second later, so Respawn runs once
      // more and picks a new class and wave.
      mRespawnTimer = 1.0f;
      return true;
    }
    if (mTeamIndex > 2 && bots >= manager->GetLocalsAllowance()) return true;
  }
  // The result can be ignored: after a failure mUnit is still null and the timer is not above 0,
  // so a later turn tries again.
  Spawn();
  return true;
}

bool Character::Spawn() {
  CommandPost* post = GetSpawnPost();
  if (post == nullptr || mTeam == nullptr) return false;
  if (IsBot() && SpawnManager::sSession.noAI) return false;
  mSpawnTime = static_cast<int>(GameHooks::NetTime());
  // A player at this machine who was in the pause menu plays on.
  if (!IsBot()) GameHooks::ClosePauseMenu(GameHooks::JoystickIndex(mPlayerIndex));

  EntityDesc desc;
  // The flag tells the post whether it belongs to a team other than the character's.
  desc.matrix = post->GetMatrixOnSpawnPath(post->GetTeam() != mTeamIndex);
  desc.playerIndex = mPlayerIndex;
  VekValues::Check(kValuesHigh, desc.matrix.GetTranslation());
  Entity* built = mClass ? mClass->Build(desc) : nullptr;
  if (built == nullptr && mClassSlot != 0) {
    // The class's pool is full: the first class instead; a second failure waits for a later turn.
    TakeClassSlot(0);
    built = mClass ? mClass->Build(desc) : nullptr;
  }
  GameObject* object = built ? built->GetGameObject() : nullptr;
  Controllable* unit = object ? object->GetControllable() : nullptr;
  if (unit == nullptr) {
    if (built != nullptr) {
      VEK_WARN("unit class \"%s\" builds no controllable; the character stays dead",
               mClass ? mClass->GetLabel() : "");
      // Nothing points at the entity yet, neither mUnit nor the live count, so deleting it is all
      // the clean-up needed.
      delete built;
    }
    return false;
  }
  // The links and both team values are set before Init, so they are in place for whatever Init
  // does with the unit.
  mUnit = unit;
  object->SetTeam(mTeamIndex);
  object->SetPerceivedTeam(mTeamIndex);
  unit->SetCharacter(this);
  built->Init();
  // A bot's new unit goes on with its post, or gets one from the strategy.
  if (IsBot()) {
    if (GetAssignedCP() != nullptr) {
      StrategicController::ReIssueCmd(this);
    } else {
      StrategicController::Assign(this);
    }
  }
  // Read from the unit really built, which may be of the fallback class. Died and ReleaseUnit use
  // the same flag to take the unit out of the live count, so it has to match what was counted
  // here.
  mSpecial = IsSpecialClass(object->GetGameObjectClass());
  if (!mSpecial) mTeam->SetLiveUnits(mTeam->GetLiveUnits() + 1);
  // Given back only after a successful build; a failed attempt keeps its place in the queue.
  if (mTicket >= 0) LeaveQueue(*post);
  if (!IsBot()) {
    // The announcer speaks once the one local player (or a player of the attacking side) is in.
    VoiceOverManager* voices = VoiceOverManager::Get();
    const bool onlyLocal = !GameHooks::NetworkPlay() && SpawnManager::sSession.localPlayers == 1 &&
                           mPlayerIndex == 0;
    // The attacking team is numbered from 0 here, so team 1 matches the value 0.
    if (voices && (onlyLocal || mTeamIndex - 1 == voices->GetAttackingTeam())) voices->Enable(true);
    StatsManager::SpawnPlayer(mPlayerIndex);
  }
  ApplyFirstPersonChoice();
  if (SKEffectClass* effect = SKEffectClass::Find(vek::detail::HashName("spawn"))) {
    if (SKEffectObject* shown = effect->BuildEffect()) shown->AttachEffectToObject(object, nullptr, true);
  }
  return true;
}

Controllable* Character::GetControlled() const {
  return mRemote ? mRemote->GetControllable() : (mVehicle ? mVehicle : mUnit);
}

// A local player's profile decides first or third person; a remote human's machine says
// whether it uses the cockpit camera. The choice goes to the camera following what the
// player controls, when one follows it.
void Character::ApplyFirstPersonChoice() const {
  if (mPlayerIndex < 0) return;
  // Below 0 means no choice, and the camera is left alone. A preferences record without a profile
  // ends that way too, because the network answer is asked for only when there is no record.
  int choice = -1;
  if (const PlayerPrefs::OnePrefs* prefs =
          PlayerPrefs::GetRecord(PlayerPrefs::FindByPlayerId(mPlayerIndex))) {
    if (prefs->hasProfile) choice = GameHooks::ProfileFirstPerson(prefs->profileName);
  } else if (!IsBot() && GameHooks::NetworkPlay()) {
    choice = GameHooks::CockpitCam(mPlayerIndex) ? 1 : 0;
  }
  if (choice < 0) return;
  Controllable* controlled = GetControlled();
  const Trackable* target = controlled ? controlled->GetTrackable() : nullptr;
  const Tracker* tracker = target ? target->GetTracker() : nullptr;
  if (tracker != nullptr) Tracker::SetFirstPersonView(tracker->GetPlayer(), choice != 0);
}

void Character::SetVehicle(Controllable* vehicle) {
  const bool changed = vehicle != mVehicle;
  // Stored before the strategy is asked, so Assign already sees the new vehicle.
  mVehicle = vehicle;
  // A bot that boards or leaves a vehicle picks its post again.
  if (changed && IsBot()) StrategicController::Assign(this);
}

void Character::Died() {
  if (ClientWorld()) return;
  const GameObject* object = mUnit ? mUnit->GetGameObject() : nullptr;
  // Has to be read before mUnit is cleared below, since the last damage owner is kept on the
  // unit's object.
  const DamageOwner owner = object ? object->GetLastDamageOwner() : DamageOwner{};
  Character* killer = owner.character;
  SpawnManager* manager = SpawnManager::Instance();
  const Team* killerTeam = manager ? manager->GetTeamPtr(owner.team) : nullptr;
  const int victimIndex = manager ? manager->GetCharacterIndex(this) : -1;
  if (PlayerStats* record = killer && killerTeam ? killer->GetPlayerStats() : nullptr) {
    const int attitude = killerTeam->GetAffiliation(mTeamIndex);
    // A kill of a neutral team's character, attitude 0, is entered on neither side.
    if (attitude < 0) record->AddKill(victimIndex);
    if (attitude > 0) record->AddAllyKill(victimIndex);
  }

  bool announce = !IsBot();
  // In a battle with at most one local player and no network, a bot's death is announced too when
  // a human or a special character caused it.
  if (SpawnManager::sSession.localPlayers <= 1 && !GameHooks::NetworkPlay() && killer != nullptr) {
    announce = announce || !killer->IsBot() || killer->IsSpecial();
  }
  int kind = kDied;
  if (killer == this) {
    kind = kSuicide;
  } else if (killer != nullptr) {
    // Compares the team stored with the damage, not the killer's present team, which may have
    // changed since the shot.
    kind = owner.team == mTeamIndex ? kTeamKill : kKilled;
  }
  if (announce && sMessageHook) {
    sMessageHook(kind, this, killer, owner.objectClass, owner.weaponClass, owner.team);
  }
  if (PlayerStats* record = GetPlayerStats()) {
    // The death is recorded in any case; -1 stands for no known killer.
    record->AddDeath(manager && killer ? manager->GetCharacterIndex(killer) : -1);
  }
  mRespawnTimer = kRespawnDelay;
  if (IsBot()) {
    StrategicController::Assign(this);
    // A bot chooses afresh in Respawn, while a human's last post is kept as the starting point of
    // the next request.
    mSpawnPost = nullptr;
  }
  mUnit = nullptr;
  mVehicle = nullptr;
  if (mTeam != nullptr) {
    if (!mSpecial) mTeam->SetLiveUnits(mTeam->GetLiveUnits() - 1);
    int count = 0, live = 0, bleed = 0;
    float countdown = 0.0f;
    bool cull = false;
    mTeam->GetReinforcements(count, live, countdown, bleed, cull);
    // Each death costs a reinforcement, a special unit's too, and the count stops at 0. The live
    // count was lowered first, so the value read and written back already leaves this unit out.
    if (count >= 1) mTeam->SetReinforcements(count - 1, live, countdown, bleed, cull);
  }
}

void Character::CheckOutOfBounds(float dt) {
  GameObject* objects[3] = {mUnit ? mUnit->GetGameObject() : nullptr,
                            mVehicle ? mVehicle->GetGameObject() : nullptr, mRemote};
  bool outside[3] = {};
  bool any = false;
  for (int i = 0; i < 3; ++i) {
    outside[i] = objects[i] != nullptr &&
                 BoundaryManager::IsOutOfBounds(objects[i]->GetMatrix().GetTranslation());
    any = any || outside[i];
  }
  // All three objects share one timer, so it resets only when none of them is outside; getting out
  // of a vehicle beyond the boundary does not restart it.
  if (!any) {
    mOutOfBoundsTimer = -1.0f;
    return;
  }
  if (mOutOfBoundsTimer < 0.0f) {
    mOutOfBoundsTimer = kOutOfBoundsSeconds;
    // The warning is for a player at this machine, in a main side's voice.
    if (IsLocalPlayer() && (mTeamIndex == 1 || mTeamIndex == 2)) {
      BoundaryManager::PlayOutOfBoundsVoiceOver(mTeamIndex);
    }
  }
  mOutOfBoundsTimer -= dt;
  // Exactly 0 still waits: with dt 0.5 the timer reaches 0 after 20 turns and the kill comes on
  // the 21st. The client world only counts.
  if (mOutOfBoundsTimer >= 0.0f || ClientWorld()) return;
  for (int i = 0; i < 3; ++i) {
    // Kills only what is itself outside. IsAlive is asked just before each kill, since the death
    // of one object may already have taken another with it.
    if (outside[i] && objects[i]->IsAlive()) objects[i]->InstantDeath(DamageOwner{}, true);
  }
}

void Character::RegisterHit(int team) {
  // Without a team every hit counts as neutral.
  const int attitude = mTeam ? mTeam->GetAffiliation(team) : 0;
  mHitMarkers[MarkerOf(attitude)] = kHitMarkerSeconds;
}

float Character::GetObjectHitValue(int affiliation) const {
  // Full strength until 0.1 s are left, then a linear fade: 0.05 s left gives 0.5.
  return std::min(10.0f * mHitMarkers[MarkerOf(affiliation)], 1.0f);
}

void Character::Write(NetPktGroup& group) const {
  for (float marker : mHitMarkers) {
    // Three idle markers cost 3 bits and three running ones 24. Read must take the same order and
    // widths, or the rest of the group is misread.
    group.WriteBits(marker > 0.0f ? 1u : 0u, 1);
    if (marker > 0.0f) group.WriteFixed(marker, 0.0f, kHitMarkerSeconds, 7);
  }
}

void Character::Read(NetPktGroup& group) {
  for (float& marker : mHitMarkers) {
    marker = group.ReadBits(1) ? group.ReadFixed(0.0f, kHitMarkerSeconds, 7) : 0.0f;
  }
}

void Character::NetReference(NetFieldIo& io, Character*& character) {
  SpawnManager* spawns = SpawnManager::Instance();
  int index = character && spawns ? spawns->GetCharacterIndex(character) : -1;
  // Index 20 gets code 2 and is sent in 6 bits; no character gets code 0 and sends no index bits.
  uint32_t code = index < 0 ? 0u : index < 16 ? 1u : index < 64 ? 2u : 3u;
  io.Count(code, 2);
  static constexpr int kIndexBits[] = {0, 4, 6, 8};
  // When reading, the code has just been filled in by the call above and sets the width here, so
  // it must travel first. The mask keeps the table access in range.
  io.Count(index, kIndexBits[code & 3u]);
  // When writing, the caller's pointer is left as it was.
  if (!io.Reading()) return;
  character = code != 0 && spawns != nullptr && !io.Failed() ? spawns->GetCharacter(index) : nullptr;
}

PlayerStats* Character::GetPlayerStats() const { return PlayerStats::Find(this); }

int Character::GetCullScore() const {
  const PlayerStats* record = GetPlayerStats();
  if (record == nullptr) return 0;
  // With 3 post points, 4 kills and 5 deaths the score is 15 + 4 - 10 = 9; it can go below 0.
  return 5 * record->GetCommandPostPoints(-1) + record->GetKills(-1) - 2 * record->GetDeaths(-1);
}

void Character::UpdateStats(float dt) {
  PlayerStats* record = GetPlayerStats();
  // Nothing is added while a human is still unready, so time at the spawn screen does not count as
  // time played.
  if (record == nullptr || ClientWorld() || !mReady) return;
  if (mClass != nullptr) record->AddTimePlayedAsClass(mClass, dt);
  if (const GameObject* object = mUnit ? mUnit->GetGameObject() : nullptr) {
    const float maximum = object->GetMaxHealth();
    // The health is stored as a fraction of the maximum; a maximum of 0 is recorded as 0 and not
    // divided by.
    record->UpdateStatHealth(maximum > 0.0f ? object->GetCurHealth() / maximum : 0.0f);
  }
  // The object the character controls now: its remote unit, else its vehicle, else its unit.
  Controllable* controlled = mRemote ? mRemote->GetControllable() : nullptr;
  // Falls back to the vehicle or unit also when the remote object has no controllable.
  if (controlled == nullptr) controlled = mVehicle ? mVehicle : mUnit;
  const GameObject* object = controlled ? controlled->GetGameObject() : nullptr;
  if (object == nullptr) return;
  record->AddCampingTime(object->GetMatrix().GetTranslation(), dt);
  const int weaponIndex = controlled->GetWeaponIndex(0);
  if (const Weapon* weapon = weaponIndex >= 0 ? controlled->GetWeaponPtr(weaponIndex) : nullptr) {
    record->AddTimePlayedWithWeapon(weapon->GetClass(), dt);
  }
  // A remote unit counts here as well, since it differs from the character's own unit.
  if (controlled != mUnit) record->AddTimePlayedInsideVehicle(controlled, dt);
}

// ---- roles and teams ----

void Character::ReleaseUnit() {
  if (mVehicle) mVehicle->SetPilot(nullptr);
  mVehicle = nullptr;
  // The remote unit lets go of its driver, who may be deleted below.
  if (Controllable* remote = mRemote ? mRemote->GetControllable() : nullptr) {
    remote->SetPilot(nullptr);
  }
  mRemote = nullptr;
  // A dead character has no unit to remove and left the live count in Died, so it must not be
  // taken out again below.
  if (mUnit == nullptr) return;
  Controllable* unit = mUnit;
  if (ClientWorld()) {
    // The client world's copy is the host's to remove: it only lets go of everything that
    // points at it, this character and its own seat included.
    GameHooks::NetUnlink(unit->GetGameObject());
    unit->AssignCharacter(nullptr);
    mUnit = nullptr;
  } else {
    // Both sides of the link are cut before the delete, so neither the character nor the unit
    // points at the other while the entity is destroyed.
    mUnit = nullptr;
    unit->SetCharacter(nullptr);
    unit->SetPilot(nullptr);
    delete unit->GetEntity();
  }
  // Uses the old team and special flag, so callers must release the unit before they change team
  // or class.
  if (!mSpecial && mTeam) mTeam->SetLiveUnits(mTeam->GetLiveUnits() - 1);
}

bool Character::MoveToTeam(int team) {
  SpawnManager* manager = SpawnManager::Instance();
  Team* target = manager ? manager->GetTeamPtr(team) : nullptr;
  // A refusal changes nothing: the character keeps its team, its place in the list and its class.
  if (mSpecial || target == nullptr || team == mTeamIndex || !target->HasCharacterRoom()) {
    return false;
  }
  if (mTeam) mTeam->RemoveCharacter(this);
  mTeamIndex = team;
  // mClass still belongs to the old team at this point; the callers follow up with TakeClassSlot.
  mTeam = target;
  target->AppendCharacter(this);
  if (PlayerChat* chat = PlayerChat::FindByID(mPlayerIndex)) chat->SetTeam(team, -1, false);
  GameHooks::MapChangeTeams(this);
  return true;
}

void Character::MakeAI() {
  ReleaseUnit();
  SpawnManager* manager = SpawnManager::Instance();
  const int slot = manager ? manager->GetCharacterIndex(this) : 0;
  // From here on IsBot is true, which lets Respawn pick a random class and mark the character
  // ready.
  mPlayerIndex = -1;
  MoveToTeam(slot % 2 == 0 ? 2 : 1);
  if (manager) mTeam = manager->GetTeamPtr(mTeamIndex);
  if (mTeam) mTeam->GenerateRandomName(mName, kNameSize);
  TakeClassSlot(0);
  StrategicController::Assign(this);
  // Gives back a ticket held from the former role; the stored flags still name the right half of
  // the queue.
  SelectPost(nullptr);
  // At 0 the crossing test in Update cannot fire, so Respawn is called directly below.
  mRespawnTimer = 0.0f;
  Respawn();
}

void Character::MakePlayer(int team, const char* name, int playerIndex) {
  ReleaseUnit();
  SetName(name);
  // With an index of 0 or more Respawn leaves the character unready, so the joined player spawns
  // only after SetReady.
  mPlayerIndex = playerIndex;
  MoveToTeam(team);
  SpawnManager* manager = SpawnManager::Instance();
  if (manager) mTeam = manager->GetTeamPtr(mTeamIndex);
  TakeClassSlot(0);
  SelectPost(nullptr);
  mRespawnTimer = 0.0f;
  Respawn();
}

void Character::SelectTeam(int team) {
  if (!MoveToTeam(team)) return;
  if (IsBot()) {
    TakeClassSlot(mTeam->PickRandomSlot(this));
  } else {
    // Keeps the player's slot where the new team has it: slot 6 in a team of 5 classes becomes 4,
    // and a team without classes gives 0.
    TakeClassSlot(std::clamp(mClassSlot, 0, std::max(mTeam->GetClassCount() - 1, 0)));
  }
  if (SpawnManager* manager = SpawnManager::Instance()) {
    SelectPost(manager->RequestSpawnPoint(GetSpawnPost(), this));
  }
}

void Character::SelectSpawn(int team, int classSlot, CommandPost* post) {
  SelectTeam(team);
  // The team comes first because slots are counted in its class list. If the move is refused, the
  // slot and post still apply to the present team; a slot out of range is ignored.
  if (mTeam && classSlot >= 0 && classSlot < mTeam->GetClassCount()) TakeClassSlot(classSlot);
  // Comes last so that it replaces the post SelectTeam asked for; null leaves the character
  // without one until the next request.
  SelectPost(post);
}
