#pragma once
// CommandPost: the capturable spawn point of a battle. A post is never placed on its own: a
// carrier object is a post, and the carrier's definition embeds a CommandPostClass. Every
// world keeps at most 16 posts in a static array; a post outlives its carrier, so a carrier
// rebuilt at the same place with the same definition takes its old post back.
//
// A post's team is always its carrier's team. Only an active post (after Respawn, until
// Kill) updates and is found by GetActive. Each turn an active post counts the capture-capable
// units in its capture region and advances capture progress on a neutral post or neutralize
// progress on an owned one, changing the carrier's team when either completes.
//
// Posts live in the state's heap and are deleted by Destroy. Main thread only.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/Thread.h"
#include "core/VekHandle.h"
#include "core/VekMatrix.h"
#include "core/VekQuaternion.h"
#include "core/VekVector3.h"
#include "core/VuvHeapObject.h"
#include "rules/Team.h"
#include "sound/GameSound.h"
#include "sound/GameSoundControllable.h"

class EntityHologram;
class EntityHologramClass;
class GameObject;
class VuvModel;
class VuvPath;
class VuvRegion;

// Storage in the current heap, for containers of definitions: definitions die with their
// state's heap without destructors, so their blocks must not come from the ordinary heap.
template <class T>
struct CurrentHeapAllocator {
  using value_type = T;
  CurrentHeapAllocator() = default;
  template <class U>
  CurrentHeapAllocator(const CurrentHeapAllocator<U>&) {}
  T* allocate(std::size_t n) { return static_cast<T*>(VuvHeapObject::operator new(n * sizeof(T))); }
  void deallocate(T* block, std::size_t) { VuvHeapObject::operator delete(block); }
  template <class U>
  bool operator==(const CurrentHeapAllocator<U>&) const { return true; }
};

// The post settings of a carrier definition, filled from level data by hashed properties.
// Copying one (a derived definition) copies its spawn points too.
class CommandPostClass {
 public:
  static constexpr uint32_t kNeutralizeTime = 0xF1A8F31B;
  static constexpr uint32_t kCaptureTime = 0xEB1BCBF8;
  static constexpr uint32_t kHoloHideTime = 0x630C0E9E;
  static constexpr uint32_t kPitchRange = 0xA33D3401;
  static constexpr uint32_t kBleedValue = 0x4EBF97DA;
  static constexpr uint32_t kSpawnPointCount = 0x32579F4D;
  static constexpr uint32_t kSpawnPoint = 0xA067D145;
  static constexpr uint32_t kSpawnPointHardpoints = 0xC5190CBA;
  static constexpr uint32_t kOwnerLoopSound = 0x65A920BA;
  static constexpr uint32_t kNeutralizeSound = 0x16E4A90E;
  static constexpr uint32_t kCaptureSound = 0x4EE58508;
  static constexpr uint32_t kCapturedSound = 0xF17A02E6;
  static constexpr uint32_t kLostSound = 0x8E39006A;
  static constexpr uint32_t kContestedSound = 0x12CAACAA;
  static constexpr uint32_t kCapturedMusic = 0x6B9B4728;
  static constexpr uint32_t kLostMusic = 0x42CB8C86;
  static constexpr uint32_t kHoloSideModel = 0xB64210D2;
  static constexpr uint32_t kHoloClass = 0x6A83ED9C;
  static constexpr int kSideCount = 6;  // by Team::Side
  static constexpr int kDefaultStrategicValue = 100;
  // The bots' weights of a post per side (sides 1 to 5; side 0 has no key).
  static constexpr uint32_t kAttackValueKeys[kSideCount] = {0,          0xA340D6B5, 0x4DB44670,
                                                            0x9E78B410, 0x00E73245, 0x573C98A4};
  static constexpr uint32_t kDefendValueKeys[kSideCount] = {0,          0x44A2C4A6, 0xA8679457,
                                                            0x8F5540CB, 0x5BF85AE8, 0xE689EF93};
  static constexpr int kPatternSize = 32;       // 31 characters and the terminator
  static constexpr int kBoneNameSize = 40;      // 39 characters and the terminator
  static constexpr int kMaxHardpointCount = 256;

  struct SpawnPoint {
    VekVector3 position;     // carrier space
    VekQuaternion rotation;  // about +Y by the point's yaw
  };

  // Keys it does not know are ignored; text that does not parse leaves the value. model: the
  // carrier definition's model, whose bones "SpawnPointHardpoints" names (null: none found).
  void SetProperty(uint32_t hash, const char* text, const VuvModel* model = nullptr);
  // Whether a bone-name pattern from level data is safe to format with one integer: exactly
  // one "%d" or "%i" (flags and a width allowed) and no other '%'.
  static bool IsBonePattern(const char* pattern);
  static int ReadSideAndName(const char* text, char (&name)[224]);

  float neutralizeTime = 6.0f;  // seconds of one unit's work
  float captureTime = 10.0f;
  float holoHideTime = 2.0f;    // the hologram hides this long before a change completes
  // "HoloSideModel" is "<side> <model>": what the post's hologram shows while that side owns
  // it. "HoloClass" names the hologram definition; without one the post shows no hologram.
  const VuvModel* holoSideModel[kSideCount] = {};
  EntityHologramClass* holoClass = nullptr;
  float pitchRange = 0.1f;
  int bleedWeight = Team::kPostWeight;
  // "AttackValue<Side>" and "DefendValue<Side>", copied into every post.
  int attackValue[kSideCount] = {kDefaultStrategicValue, kDefaultStrategicValue,
                                 kDefaultStrategicValue, kDefaultStrategicValue,
                                 kDefaultStrategicValue, kDefaultStrategicValue};
  int defendValue[kSideCount] = {kDefaultStrategicValue, kDefaultStrategicValue,
                                 kDefaultStrategicValue, kDefaultStrategicValue,
                                 kDefaultStrategicValue, kDefaultStrategicValue};
  // "OwnerLoopSound" is "<side> <sound>": the loop a post of that side plays while it stands.
  GameSound ownerLoop[kSideCount];
  GameSound neutralizeSound;
  GameSound captureSound;
  GameSound capturedSound;
  GameSound lostSound;
  GameSound contestedSound;
  // "CapturedMusic" and "LostMusic" are "<side> <music>" like the owner loop: what a listener
  // of that side hears when a post is taken or lost (0: none).
  uint32_t capturedMusic[kSideCount] = {};
  uint32_t lostMusic[kSideCount] = {};
  std::vector<SpawnPoint, CurrentHeapAllocator<SpawnPoint>> spawnPoints;
  int spawnPointCapacity = 0;  // set by "SpawnPointCount"; appends beyond it are refused
};

class CommandPost : public Thread, public VuvHeapObject {
 public:
  static constexpr int kMaxPosts = 16;
  static constexpr int kMaxCandidates = 64;
  static constexpr int kPriority = -20;
  static constexpr int kRegionDrawTries = 32;  // draws inside the carrier's footprint
  // Instance keys.
  static constexpr uint32_t kCaptureRegion = 0xC6C161F9;
  static constexpr uint32_t kRegionRadius = 0x0DBA4CB3;
  static constexpr uint32_t kBleedValue = CommandPostClass::kBleedValue;
  static constexpr uint32_t kPostNumber = 0x7136FD3E;
  static constexpr uint32_t kSpawnPath = 0xDDE0B14F;
  static constexpr uint32_t kAllySpawnPath = 0xDAD215B0;
  static constexpr uint32_t kControlRegion = 0x805C1F8A;
  static constexpr uint32_t kKillRegion = 0x76ED2F81;
  // "Label": the post's name, the localized text "level.<world>.<label>".
  static constexpr uint32_t kLabel = 0xF69717FD;
  // "AIBanSoldier", "AIBanHover", "AIBanSmall", "AIBanMedium", "AIBanHuge", "AIBanFlyer": the
  // strategic class bits 1 to 32 that must not be sent to the post.
  static constexpr uint32_t kAIBanKeys[6] = {0x3994A056, 0x58FC17EE, 0x6D1CA06D,
                                             0xC8F3C76B, 0xB08090E7, 0x1CD984F6};
  // Explosions set off in the kill region when the post is destroyed.
  static constexpr int kKillRegionExplosions = 15;

  // Game messages a post raises.
  enum Message : int { kCaptured = 4, kLost = 5, kContested = 6, kDefended = 7 };
  // Voice-over streams: the first four answer the messages 4 to 7; Active plays on every host
  // update while the carrier stands.
  enum Stream : int { kStreamCaptured = 0, kStreamLost, kStreamContested, kStreamDefended,
                      kStreamActive, kStreamCount };
  // The voice-over keys "Vo<listener><subject><stream>" of the sides tam and dru (1, 2) and
  // vor and kel (3, 4): a listening side has entries for the two sides of its own pair only.
  // Indexed [pair][listener in pair][subject in pair][stream].
  static constexpr uint32_t kVoiceOverKeys[2][2][2][kStreamCount] = {
      {{{0x13AD1EA0, 0x9E71F320, 0x22BD3453, 0xFD4B3AA1, 0xBA31CB0A},
        {0x64340317, 0xC0FC4645, 0xE018B5A4, 0x1ADDABEA, 0xF7C6ECCB}},
       {{0xD74A7FCB, 0x2446D141, 0x87834218, 0x23121DDE, 0x05F2BEC7},
        {0xBD2190B4, 0x1816200C, 0xDED807E7, 0xC2871425, 0x6F900A76}}},
      {{{0x951D8F40, 0xA4E3CE40, 0xF8D18CF3, 0x1BD37E41, 0xBE2AD02A},
        {0x7B21958E, 0xB2BA322A, 0x8653E871, 0x6D015027, 0x1F5E25A0}},
       {{0x1934685E, 0x9F6648DA, 0x0D03A541, 0x6EB55FF7, 0x66A3FA90},
        {0x8F270798, 0xD4D671E8, 0x5BA686BB, 0x3EE46599, 0xB708CE82}}}};

  // What one update counted in the capture region: capturing team 0 nobody, a score side,
  // or -1 for several; units per score side; bit i set for each counted rider of player index i.
  struct Tally {
    int capturingTeam = 0;
    int counts[Team::kTeamCount] = {};
    uint64_t playerMask = 0;
  };

  // A game message; tests and the network layer read them through the message hook.
  using MessageHook = void (*)(int type, int playerIndex, int team, const CommandPost* post);
  static MessageHook sMessageHook;
  // The change-team event a network host sends to every player when a post changes hands or
  // its carrier dies or comes back; the network layer reads it through this hook.
  using ChangeTeamHook = void (*)(const CommandPost* post);
  static ChangeTeamHook sChangeTeamHook;
  static void RaiseChangeTeam(const CommandPost* post) {
    if (sChangeTeamHook) sChangeTeamHook(post);
  }
  // The host world of a network game (the change-team events' sender).
  static bool IsNetworkHost();

  // The post array: Create clears it, Destroy deletes every post.
  static void Create();
  static void Destroy();
  // The client world's posts: CreateClient (host world current) clears the client world's
  // array and counts; EnterClient makes them current and keeps the host's, LeaveClient the
  // reverse; DestroyClient (client world current) deletes every client post.
  static void CreateClient();
  static void DestroyClient();
  static void EnterClient();
  static void LeaveClient();
  // The slot the next BuildPost must take; refused (with a warning) outside 0..15.
  static void ForceIndex(int index);
  // The post of a newly built carrier: a forced slot, else a post left by a carrier of the same
  // definition within 1.0 of this one, else a new slot. Null (with a warning) when all 16 slots
  // are taken or the forced slot is out of range: the carrier then has no post.
  static CommandPost* BuildPost(GameObject* carrier, const CommandPostClass* def);
  static CommandPost* FindPostByObject(const GameObject* carrier);
  // The post in the slot when it exists and is active, else null.
  static CommandPost* GetActive(int index);
  // The post in the slot of the current world, active or not; null outside 0..15.
  static CommandPost* GetSlot(int index) {
    return index >= 0 && index < kMaxPosts ? sPostArray[index] : nullptr;
  }
  static int GetCount() { return sActivePostCount; }  // active posts
  static int GetSlotCount() { return sPostCount; }    // one more than the highest slot in use
  // What the active posts give a team: the bleed weights of the posts it owns plus 1
  // per neutral post, and how many it owns.
  static Team::PostTally TallyFor(int team);
  // The same for teams 1 to 7 in one pass over the posts, written in place: tallies[t] is team
  // t's (team 0's stays empty), and anyPost says whether the world has a post at all. A world
  // without posts is not walked.
  static void TallyAll(Team::PostTally (&tallies)[Team::kTeamCount]);
  // R(n): 1 + 1/2 + 1/4 + ... over n terms; the progress rate of n units.
  static float Rate(int units);

  CommandPost(const CommandPostClass* def, int index);
  ~CommandPost() override;

  void Attach(GameObject* carrier);
  // Activates the update task (turn list, priority -20) when inactive.
  void Respawn();
  // Deactivates it; a host raises "lost" for the carrier's team and gives the character that
  // destroyed the carrier a post point unless it is the carrier's friend.
  void Kill();
  void SetProperty(uint32_t hash, const char* text);
  // Takes another post's instance settings (a client world's copy of a level post takes the
  // host post's): its name, regions, spawn paths, bleed weight and post number, the bots'
  // values and bans, and its voice-overs. Regions are shared: the copy owns none of them.
  void CopyFrom(const CommandPost& other);
  // The carrier changed team (after its own SetTeam): the owner loop stops and, for a side,
  // takes that side's loop at the carrier. Nothing when the teams are equal.
  void SetTeam(int oldTeam, int newTeam);
  // The voice-over of the subject side's stream for the local player's side, unless the game
  // is over or the voice-over manager is off; the captured and lost streams also play the
  // definition's captured or lost sound at the carrier, and, when music is asked for, the
  // listener's captured or lost music.
  void PlayVoiceOver(int side, int stream, bool music = false);
  // The voice-over entry [listening side][subject side][stream] (0: none).
  uint32_t GetVoiceOverID(int listener, int subject, int stream) const;
  // The owner loop and the capture-progress voice (capture, neutralize or contested sound).
  const GameSoundControllable& GetOwnerLoop() const { return mOwnerLoop; }
  uint32_t GetOwnerLoopSound() const { return mOwnerLoopSound.GetID(); }
  const GameSoundControllable& GetProgressSound() const { return mProgressSound; }

  // Counts the units in the capture region and advances the progress; a capture gives every
  // live unit in the region that has a character a post point.
  bool Update(float dt) override;
  // Counts one candidate: alive, a controllable whose class captures, not disguised, and of a
  // team whose results count for a side.
  static void CountUnit(Tally& tally, GameObject* unit);
  // Capture or neutralize progress by the tally; the hologram hides while a change is less
  // than the definition's hide lead from completing and otherwise shows the owner's model.
  void Advance(float dt, const Tally& tally);

  // The spawn queue: counters of waiting characters by (owner, player). A push returns the
  // ticket: a player's is the players' counter, a bot's the bots' counter plus the players' of
  // its half (bots queue behind every player). A pop returns the counter after it, for a bot
  // plus the players'. Both answer 0 and change nothing in the client world.
  int PushSpawnQueue(bool player, bool owner);
  int PopSpawnQueue(bool player, bool owner);
  // Whether the team may spawn here: the owners at the spawn path or the definition's spawn
  // points, a friend of the owners only at the ally spawn path; nobody without a carrier.
  bool CanTeamSpawnHere(int team) const;

  // The spawn matrix, upright with the heading kept: a random point (simulation generator) of
  // the spawn path, or for an ally of the ally spawn path, settled on the ground below a roof
  // within 10; without such a path and not for an ally, a random spawn point of the definition
  // on the carrier, pulled back to the first wall on the line from the carrier's collision
  // centre; otherwise the carrier's own matrix (identity without a carrier).
  VekMatrix GetMatrixOnSpawnPath(bool ally) const;

  // A random upright matrix on the ground inside the capture region, off the carrier's model
  // footprint: the carrier's matrix turned to a random heading, moved to a point drawn in the
  // region (a sphere: up to pi/2 times its radius from the centre; a box: within its X and Z
  // half sizes), dropped to the ground below. A region wholly inside the footprint gives the
  // last of 32 draws. Draws use the simulation generator.
  VekMatrix GetMatrixInCaptureRegion() const;
  // The draw of the above: a point of the region, redrawn while it lies in the box (carrier
  // space, X and Z) under the carrier matrix; footprint null: the first draw.
  static VekVector3 DrawPointInRegion(const VuvRegion& region, const VekMatrix& carrier,
                                      const VekVector3* footprintMin,
                                      const VekVector3* footprintMax);

  int GetIndex() const { return mIndex; }
  GameObject* GetCarrier() const;
  // Its carrier is there and alive: a post whose carrier stands destroyed takes no spawns.
  bool IsCarrierAlive() const;
  // The post's shown name (UTF-16, owned by the localized texts): the carrier definition's until
  // a "Label" key names it; null when neither has a text.
  const uint16_t* GetName() const { return mName; }
  int GetTeam() const;  // the carrier's team; 0 without a carrier
  const CommandPostClass* GetClass() const { return mDef; }
  int GetBleedWeight() const { return mBleedWeight; }
  int GetPostNumber() const { return mPostNumber; }  // the post's share of the locals allowance
  const VuvRegion* GetCaptureRegion() const { return mCaptureRegion; }
  const VuvRegion* GetControlRegion() const { return mControlRegion; }
  const VuvRegion* GetKillRegion() const { return mKillRegion; }
  // Shown where the post is seen: not in the host world of a network game.
  const EntityHologram* GetHologram() const { return mHologram; }
  int GetProgressTeam() const { return mProgressTeam; }
  // What the last update counted in the capture region.
  const Tally& GetLastTally() const { return mLastTally; }
  float GetCaptureProgress() const { return mCaptureProgress; }
  float GetNeutralizeProgress() const { return mNeutralizeProgress; }
  float GetCaptureRatio() const;
  float GetNeutralizeRatio() const;
  // The strategy's weights of the post per side code (0..7), set by the mission, and the mask
  // of strategic class bits that must not be sent to it.
  float GetStrategicAttackValue(int side) const {
    return side >= 0 && side < 8 ? mStrategicAttack[side] : 0.0f;
  }
  float GetStrategicDefendValue(int side) const {
    return side >= 0 && side < 8 ? mStrategicDefend[side] : 0.0f;
  }
  uint32_t GetStrategicBan() const { return mStrategicBan; }
  void SetStrategicValues(int side, float attack, float defend) {
    if (side < 0 || side >= 8) return;
    mStrategicAttack[side] = attack;
    mStrategicDefend[side] = defend;
  }
  void SetStrategicBan(uint32_t mask) { mStrategicBan = mask; }

 private:
  void SetCarrierTeam(int team);
  void AdvanceProgress(float dt, const Tally& tally);
  // The end of the update: on or off by the flag, wearing the carrier team's model and colour.
  void UpdateHologram();
  // The value checks of the spawn queue counters that close every update.
  void CheckSpawnQueues() const;
  void BlowUpKillRegion() const;
  // The hologram takes the definition's model of the team's side and the team.
  void DressHologram(int team);
  // The progress voice plays the sound, restarted unless it plays it already; null stops it.
  void SetProgressSound(const GameSound* sound);
  // The progress sound's pitch at a ratio of 0 to 1: the definition's pitch range below 1.0 at 0.
  void PitchProgressSound(float ratio);
  VekVector3 CarrierPosition() const;
  static bool HasPoints(const VuvPath* path);
  void Raise(int type, int playerIndex, int team);

  static CommandPost* sPostArray[kMaxPosts];
  static int sPostCount;
  static int sActivePostCount;
  // The array and counts of the world that is not current.
  struct WorldPosts {
    CommandPost* posts[kMaxPosts] = {};
    int count = 0;
    int active = 0;
  };
  static WorldPosts sOtherWorld;
  static void SwapWorlds();
  static int sForcedIndex;

  int mIndex;
  float mStrategicAttack[8] = {};
  float mStrategicDefend[8] = {};
  uint32_t mStrategicBan = 0;
  const uint16_t* mName = nullptr;
  bool mNamed = false;  // a name was set (which may be null): a reused post keeps it
  VekHandle<GameObject> mCarrier;
  VekVector3 mPosition;  // the carrier's translation when it was attached
  int mProgressTeam = 0;
  Tally mLastTally;
  float mNeutralizeProgress = 0.0f;
  float mCaptureProgress = 0.0f;
  int mBleedWeight;
  int mPostNumber = 0;
  int mSpawnQueue[2][2] = {};  // [owner][player]
  // Named paths of the level ("SpawnPath", "AllySpawnPath"); null when not named or not found.
  const VuvPath* mSpawnPath = nullptr;
  const VuvPath* mAllySpawnPath = nullptr;
  VuvRegion* mCaptureRegion = nullptr;
  VuvRegion* mControlRegion = nullptr;
  const VuvRegion* mKillRegion = nullptr;  // blown up and made deadly when the post is destroyed
  std::vector<VuvRegion*> mOwnedRegions;  // spheres made from "RegionRadius"
  const CommandPostClass* mDef;
  GameSound mVoiceOvers[CommandPostClass::kSideCount][CommandPostClass::kSideCount][kStreamCount];
  GameSoundControllable mOwnerLoop;
  GameSound mOwnerLoopSound;
  GameSoundControllable mProgressSound;
  EntityHologram* mHologram = nullptr;
  bool mShowHologram = true;  // cleared by Advance when a change is about to complete
};
