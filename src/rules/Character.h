#pragma once
// Character: one participant slot of a battle, a human player (local or over the network) or a
// bot (player index below 0). It belongs to a team, picks a unit class and a spawn post, waits
// in the post's spawn queue and for the spawn-wave clock, spawns its unit, follows that unit
// into vehicles and remote units, reports its death and respawns. It also keeps the HUD's hit
// markers and kills units that stay outside the battle boundary.
//
// The slots live in the spawn manager's array for the whole battle (never freed while it runs);
// slots change role (human or bot) and team, never place. Each is a turn task at priority 0;
// the slots live in the current heap, so their turn order is the same in every run.
// Deaths, kills, reinforcements and spawning are decided in the host world only. Main thread.

#include <cstdint>

#include "core/Thread.h"
#include "core/VuvHeapObject.h"

class CommandPost;
class Controllable;
class EntityClass;
class GameObject;
class NetFieldIo;
class NetPktGroup;
class PlayerStats;
class Team;
class WeaponClass;

class Character : public Thread, public VuvHeapObject {
 public:
  static constexpr int kNameSize = 64;  // 63 characters and the terminator
  static constexpr float kRespawnDelay = 4.0f;
  static constexpr float kHitMarkerSeconds = 0.5f;
  static constexpr float kOutOfBoundsSeconds = 10.0f;
  // Death messages.
  enum Message : int { kSuicide = 0, kTeamKill = 1, kKilled = 2, kDied = 3 };

  // A death message to announce; tests and the network layer read them through this hook.
  using MessageHook = void (*)(int kind, const Character* victim, const Character* killer,
                               const EntityClass* killerClass, const WeaponClass* weaponClass,
                               int killerTeam);
  static MessageHook sMessageHook;

  Character() = default;

  // Team and player index, and the name cut to 63 characters. Only Team::CreateCharacter.
  void Init(int team, const char* name, int playerIndex);
  void SetName(const char* name);
  // A localized name (UTF-16, zero-ended), kept as UTF-8 cut to whole characters.
  void SetName(const uint16_t* name);
  // A special unit class's own name (its display name), when it has one, becomes the
  // character's; any other class leaves the name as it is.
  void TakeUnitName(const EntityClass* unitClass);
  const char* GetName() const { return mName; }

  // After every slot exists: class slot 0 (a bot at the end of its team's list takes a special
  // class), respawn outside the client world, and the turn task.
  void InitialUpdate();
  // The per-turn state machine: statistics, hit markers, the hero rule, the boundary rule,
  // respawning, waiting and spawning. Always true.
  bool Update(float dt) override;

  // Roles: a network player left (the slot becomes a bot of team 2 for an even slot, 1 for an
  // odd one) or joined. The unit is deleted and the character respawns at once.
  void MakeAI();
  void MakePlayer(int team, const char* name, int playerIndex);
  // Moves the character to another team when it is not special and the team has room.
  void SelectTeam(int team);
  // The spawn post; moves the queue ticket from the old post to the new one.
  void SelectPost(CommandPost* post);
  // The spawn screen's choice in one step: team, class slot, post.
  void SelectSpawn(int team, int classSlot, CommandPost* post);
  // Prepares the next life: a class for a bot, a post, a queue ticket, the spawn wave.
  void Respawn();
  // Builds the unit at the spawn post; false when it could not be built.
  bool Spawn();
  // Host: the unit died (called from Controllable::Kill).
  void Died();
  // The boundary rule: objects outside for 10 s die.
  void CheckOutOfBounds(float dt);
  // Seconds left before a unit outside the battlefield is killed; below 0 while inside.
  float GetOutOfBoundsTimer() const { return mOutOfBoundsTimer; }

  // The player slot: 0 or more for a human player, below 0 for a bot.
  int GetPlayerIndex() const { return mPlayerIndex; }
  void SetPlayerIndex(int index) { mPlayerIndex = index; }
  bool IsBot() const { return mPlayerIndex < 0; }
  // A human playing at this machine (a local controller, or any human of a single machine).
  bool IsLocalPlayer() const;
  int GetTeamIndex() const { return mTeamIndex; }
  Team* GetTeam() const { return mTeam; }
  int GetClassSlot() const { return mClassSlot; }
  EntityClass* GetClass() const { return mClass; }
  bool IsSpecial() const { return mSpecial; }
  bool IsReady() const { return mReady; }
  void SetReady(bool ready) { mReady = ready; }
  CommandPost* GetSpawnPost() const;  // null once its carrier is gone
  int GetTicket() const { return mTicket; }
  int GetSpawnWave() const { return mSpawnWave; }
  float GetRespawnTimer() const { return mRespawnTimer; }
  void SetRespawnTimer(float seconds) { mRespawnTimer = seconds; }

  // Network time (whole seconds) of the last spawn.
  int GetSpawnTime() const { return mSpawnTime; }
  void SetSpawnTime(int seconds) { mSpawnTime = seconds; }
  // The live unit (null while dead), the vehicle position it sits in, the remote unit it drives.
  Controllable* GetUnit() const { return mUnit; }
  void SetUnit(Controllable* unit) { mUnit = unit; }
  Controllable* GetVehicle() const { return mVehicle; }
  // A bot whose vehicle changes (boarding or leaving) asks the strategy for a post again.
  void SetVehicle(Controllable* vehicle);
  GameObject* GetRemote() const { return mRemote; }
  void SetRemote(GameObject* remote) { mRemote = remote; }
  // What the character controls now: the remote unit it drives, else its vehicle position,
  // else its unit; null for none.
  Controllable* GetControlled() const;
  // The AI's post assignment; null once the post's carrier is gone.
  CommandPost* GetAssignedCP() const;
  void SetAssignedCP(CommandPost* post) { mAssignedPost = post; }
  float GetVehicleBlockTime() const { return mVehicleBlockTime; }
  void SetVehicleBlockTime(float time) { mVehicleBlockTime = time; }
  // Whether this character has seen through the other character's disguise.
  bool HasSeenThroughDisguise(const Character* other) const { return mSeenThrough == other; }
  void SetSeenThroughDisguise(const Character* other) { mSeenThrough = other; }

  // The hit marker of a hit on an object of that team: the marker of the character's team's
  // attitude to it (enemy, neutral, friend) runs 0.5 s.
  void RegisterHit(int team);
  // The marker's strength for an attitude -1, 0 or 1: 10 times its seconds left, at most 1.
  float GetObjectHitValue(int affiliation) const;
  // The hit markers in the character's network state: per marker a bit (above 0) and, when
  // set, its seconds as 7 bits over 0 to 0.5.
  void Write(NetPktGroup& group) const;
  void Read(NetPktGroup& group);
  // A reference to a character of the spawn manager's table in a record: a 2-bit width code
  // (0 none, 1: 4 bits, 2: 6 bits, 3: 8 bits) and the index; read as the character at that
  // index, null for none, beyond the table or without a spawn manager.
  static void NetReference(NetFieldIo& io, Character*& character);

  // The slot's statistics record (the current spawn manager's slot index); null without one.
  PlayerStats* GetPlayerStats() const;
  // The score that picks the end phase's victim: 5 x post points + kills - 2 x deaths over both
  // team slots of its record, where kills are enemy kills minus two per team kill; 0 without a
  // record.
  int GetCullScore() const;

 private:
  // The class of the slot of the current team, its special flag.
  void TakeClassSlot(int slot);
  // Leaves the old team's list for the new one's; false when refused.
  bool MoveToTeam(int team);
  void ApplyFirstPersonChoice() const;
  // Drops the vehicle, remote and unit links; the unit is deleted (or, in the client world,
  // forgotten).
  void ReleaseUnit();
  bool IsPostUsable(const CommandPost* post) const;
  // A ticket at the post's queue, in the half of the character's role and the post's owner
  // now; leaving gives it back to the same half.
  void JoinQueue(CommandPost& post);
  void LeaveQueue(CommandPost& post);
  // The statistics of the turn (host world, once ready): class, health, camping, weapon and
  // vehicle times.
  void UpdateStats(float dt);

  CommandPost* mAssignedPost = nullptr;
  char mName[kNameSize] = {};
  int mPlayerIndex = -1;
  int mTeamIndex = 0;
  Team* mTeam = nullptr;
  int mClassSlot = 0;
  EntityClass* mClass = nullptr;
  CommandPost* mSpawnPost = nullptr;
  Controllable* mUnit = nullptr;
  Controllable* mVehicle = nullptr;
  GameObject* mRemote = nullptr;
  float mRespawnTimer = 0.0f;
  int mSpawnWave = 0;
  int mTicket = -1;
  bool mTicketHuman = false;  // the queue half the ticket was taken in
  bool mTicketOwner = false;
  bool mReady = true;
  bool mSpecial = false;
  float mVehicleBlockTime = -1.0f;
  float mHitMarkers[3] = {};  // enemy, neutral, friend
  float mOutOfBoundsTimer = -1.0f;
  int mSpawnTime = 0;
  const Character* mSeenThrough = nullptr;
};
