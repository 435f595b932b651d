/*
 * Builds the battle's character slots, runs the spawn-wave clock and picks the posts at which
 * characters appear. Create makes the host copy and installs the roster callbacks; unit counts and
 * classes must be set before InitialUpdate, because BuildSlots sizes the one character array from
 * them and fills it through the teams, which draw their slots from CreateCharacter. From then on
 * Update advances the clock each turn and, in the host world, runs the rules of teams 1 to 7. Host
 * and client copies share the file's clock settings and the session, and Instance decides which
 * copy a caller reaches.
 */
#include "rules/SpawnManager.h"

#include <algorithm>
#include <cstdio>

#include "ai/StrategicController.h"
#include "core/VekError.h"
#include "core/Thread.h"
#include "core/VekRandom.h"
#include "core/VekValues.h"
#include "entity/Controllable.h"
#include "entity/GameHooks.h"
#include "entity/GameObject.h"
#include "rules/Character.h"
#include "rules/CharacterRoster.h"
#include "rules/CommandPost.h"
#include "rules/CommandPostManager.h"
#include "rules/PlayerPrefs.h"
#include "rules/PlayerStats.h"
#include "rules/StatsManager.h"

// One session serves both copies, and neither Create nor Destroy resets it, so its values carry
// over from battle to battle.
SpawnManager::Session SpawnManager::sSession;

namespace {
// Both pointers own their managers: Destroy deletes them, while Create overwrites them without
// deleting.
SpawnManager* gHost = nullptr;
SpawnManager* gClient = nullptr;
bool gClientCurrent = false;  // the client world is entered
float gWavePeriod = SpawnManager::kDefaultWavePeriod;
float gWaveStep = SpawnManager::kDefaultWaveStep;
bool gHistorical = false;
// Matches the two defaults above: 15 / 0.5 = 30. SetSpawnDelay recomputes it whenever either value
// changes.
int gStepsPerWave = 30;

bool Networked() { return GameHooks::NetworkPlay(); }

int StartTeam(int player) {
  if (SpawnManager::sSession.startTeam) return SpawnManager::sSession.startTeam(player);
  return player % 2 == 0 ? 1 : 2;
}

// The root is left out because Request only compares distances, and squares sort in the same
// order.
float SquaredDistance(const VekVector3& a, const VekVector3& b) {
  const VekVector3 d = a - b;
  return d.x * d.x + d.y * d.y + d.z * d.z;
}

// A post whose carrier is gone counts as none; one whose carrier stands destroyed (a building
// in ruins, a mobile post's wreck) is there but takes nobody.
bool HasCarrier(const CommandPost* post) { return post && post->GetCarrier(); }
bool CarrierAlive(const CommandPost* post) { return post && post->IsCarrierAlive(); }

// The slots the rule objects and weapons ask about are those of the current world's copy.
void InstallRoster() {
  // The callbacks look up Instance on each call instead of keeping a manager, so the same roster
  // answers for the host or the client copy as the world switches.
  CharacterRoster::count = [] {
    const SpawnManager* self = SpawnManager::Instance();
    return self ? self->GetCharacterCount() : 0;
  };
  CharacterRoster::character = [](int index) -> Character* {
    const SpawnManager* self = SpawnManager::Instance();
    return self ? self->GetCharacter(index) : nullptr;
  };
  // An empty index gives team 0, the neutral side, so callers need no null test of their own.
  CharacterRoster::team = [](int index) {
    const Character* character = CharacterRoster::At(index);
    return character ? character->GetTeamIndex() : 0;
  };
  CharacterRoster::human = [](int index) {
    const Character* character = CharacterRoster::At(index);
    return character != nullptr && !character->IsBot();
  };
  CharacterRoster::indexOf = [](const Character* character) {
    const SpawnManager* self = SpawnManager::Instance();
    return self ? self->GetCharacterIndex(character) : -1;
  };
  CharacterRoster::unit = [](int index) -> GameObject* {
    const Character* character = CharacterRoster::At(index);
    Controllable* unit = character ? character->GetUnit() : nullptr;
    return unit ? unit->GetGameObject() : nullptr;
  };
  CharacterRoster::controlled = [](int index) -> Controllable* {
    const Character* character = CharacterRoster::At(index);
    return character ? character->GetControlled() : nullptr;
  };
}

// A human's name: the network name in a network game, else the profile's name of the local
// player's preferences when it has one, else "Player n".
void PlayerName(int player, char (&name)[Character::kNameSize]) {
  const bool networked = Networked();
  const char* network = networked && SpawnManager::sSession.playerName
                            ? SpawnManager::sSession.playerName(player)
                            : nullptr;
  const PlayerPrefs::OnePrefs* prefs =
      networked ? nullptr : PlayerPrefs::GetRecord(PlayerPrefs::FindByPlayerId(player));
  // snprintf cuts a long name to the array's size and still ends it with a zero, whichever source
  // is used.
  if (network) {
    std::snprintf(name, sizeof name, "%s", network);
  } else if (prefs && prefs->hasProfile && prefs->profileName[0] != '\0') {
    std::snprintf(name, sizeof name, "%s", prefs->profileName);
  } else {
    // Player numbers start at 0 but the shown name starts at 1: player 0 becomes "Player 1".
    std::snprintf(name, sizeof name, "Player %d", player + 1);
  }
}

}  // namespace

void SpawnManager::SetSpawnDelay(float period, float step) {
  gWavePeriod = period;
  gWaveStep = step;
  // A step of 0 or less must not reach the division. Otherwise the fraction is dropped: a period
  // of 10 with a step of 4 gives 2.5, stored as 2.
  const float steps = step > 0.0f ? period / step : 0.0f;
  // A quotient beyond the counter's range (or not a number) gives no sub-intervals.
  gStepsPerWave = steps >= 0.0f && steps < 2147483520.0f ? static_cast<int>(steps) : 0;
}
float SpawnManager::GetWavePeriod() { return gWavePeriod; }
void SpawnManager::SetHistorical() { gHistorical = true; }
bool SpawnManager::IsHistorical() { return gHistorical; }
float SpawnManager::GetWaveStep() { return gWaveStep; }
int SpawnManager::GetStepsPerWave() { return gStepsPerWave; }

// ---- instances ----

SpawnManager::SpawnManager() {
  for (int i = 0; i < Team::kTeamCount; ++i) mTeams[i] = Team(i);
  // Further sides start with unlimited reinforcements; teams 0 to 2 keep what Team's constructor
  // gives them.
  for (int i = 3; i < Team::kTeamCount; ++i) mTeams[i].SetReinforcementCount(kUnlimited);
}

// The characters' tasks end with them; their units belong to the world, which ends with the
// state.
SpawnManager::~SpawnManager() = default;

void SpawnManager::Create() {
  gClient = nullptr;
  // Each battle starts from the default clock and no historical flag; its script sets its own.
  // (The client world's copy takes the host's clock in its InitialUpdate.)
  SetSpawnDelay(kDefaultWavePeriod, kDefaultWaveStep);
  gHistorical = false;
  gHost = new SpawnManager();
  // Records of an earlier battle go now; the new ones can only be made in BuildSlots, once the
  // number of slots is known.
  PlayerStats::DestroyAll();
  InstallRoster();
}

void SpawnManager::CreateClient() {
  delete gClient;  // a second client world replaces the first
  gClient = new SpawnManager();
}

void SpawnManager::EnterClient() { gClientCurrent = true; }
void SpawnManager::LeaveClient() { gClientCurrent = false; }

void SpawnManager::Destroy() {
  delete gHost;
  delete gClient;
  gHost = gClient = nullptr;
  gHistorical = false;
  PlayerStats::DestroyAll();
  CharacterRoster::Reset();
}

// While the client world is current but has no copy, the host's manager is returned. A caller that
// must not touch the host from there has to compare the result with gHost, as InitialUpdate does.
SpawnManager* SpawnManager::Instance() {
  return (gClientCurrent || Thread::IsInClientWorld()) && gClient ? gClient : gHost;
}

// The array is not resized here, so a count meant to give slots must be set before BuildSlots
// runs. A team index out of range is ignored.
void SpawnManager::SetUnitCount(int team, int count) {
  if (Team* side = GetTeamPtr(team)) side->SetUnitCount(count);
}

int SpawnManager::GetUnitCount(int team) const {
  return team >= 0 && team < Team::kTeamCount ? mTeams[team].GetUnitCount() : 0;
}

// ---- slots ----

void SpawnManager::CopySetup(SpawnManager& host) {
  for (int i = 0; i < Team::kTeamCount; ++i) {
    const Team& from = host.mTeams[i];
    Team& to = mTeams[i];
    // Special classes sit at the end of a team's class list. With 6 classes of which 1 is special,
    // indexes 0 to 4 are copied as ordinary ones with their slot counts and index 5 as special.
    const int ordinary = from.GetClassCount() - from.GetSpecialCount();
    for (int c = 0; c < from.GetClassCount(); ++c) {
      if (c < ordinary) {
        to.AddClass(from.GetClass(c), from.GetSlotCount(c));
      } else {
        to.AddSpecialClass(from.GetClass(c));
      }
    }
    to.SetUnitCount(from.GetUnitCount());
    to.SetName(from.GetName());
    to.SetIcon(from.GetIcon());
    for (int j = 0; j < Team::kTeamCount; ++j) to.SetAffiliation(j, from.GetAffiliation(j));
    int start = 0;
    // This takes the second out-value, the starting count, and not the first one that
    // GetTeamsAtZero tests as the current count.
    from.GetReinforcements(nullptr, &start, nullptr);
    to.SetReinforcementCount(start);
    for (int b = 0; b < from.GetBleedCount(); ++b) {
      to.AddBleedThreshold(from.GetBleedEntry(b).threshold, from.GetBleedEntry(b).rate);
    }
  }
}

void SpawnManager::InitialUpdate() {
  SpawnManager* self = Instance();
  if (self == nullptr) return;
  const bool client = Thread::IsInClientWorld();
  if (client && self == gHost) return;  // no client copy: nothing to build
  // The copy must come before BuildSlots, which reads the unit counts to size the array.
  if (client) self->CopySetup(*gHost);
  self->BuildSlots();
}

void SpawnManager::BuildSlots() {
  const bool networked = Networked();
  int total = mTeams[1].GetUnitCount() + mTeams[2].GetUnitCount();
  // The network minimum covers the main sides only; the other teams come on top. Two sides of 20
  // and a team 3 of 6 give 40, raised to 50, then 56.
  if (networked) total = std::max(total, kNetworkSlots);
  for (int i = 0; i < Team::kTeamCount; ++i) {
    if (i != 1 && i != 2) total += mTeams[i].GetUnitCount();
  }
  if (total > kMaxCharacters) {
    VEK_WARN("%d character slots asked for; cut to %d", total, kMaxCharacters);
    total = kMaxCharacters;
  }
  // The teams are cleared first because the next statement frees the array their characters live
  // in.
  for (Team& team : mTeams) team.ClearCharacters();
  mCharacters.reset(total > 0 ? new Character[static_cast<size_t>(total)] : nullptr);
  mCapacity = total;
  mCharacterCount = 0;
  // These tallies count the characters already made for a side, so that the bot pass below adds
  // only the remainder.
  std::fill(mCreatedCount, mCreatedCount + Team::kTeamCount, 0);
  // One statistics record per slot, at the slot's index; the client copy shows the host's.
  if (!Thread::IsInClientWorld()) PlayerStats::CreateAll(total);

  mWaveTimer = sSession.attractMode ? 0.1f : gWavePeriod;
  mWaveNumber = 0;
  // At 0 the step timer runs out in the first Update, so sub-interval 1 begins at once instead of
  // a step later.
  mStepTimer = 0.0f;
  mStepNumber = 0;
  for (int i = 1; i < Team::kTeamCount; ++i) mTeams[i].Init();

  char name[Character::kNameSize];
  if (networked) {
    // Each pass asks for one character, in player order and before any other is made. AddPlayer,
    // RemovePlayer and FindPlayer rely on this when they use the player number as the slot index.
    for (int player = 0; player < kNetworkSlots; ++player) {
      const int start = StartTeam(player);
      // The name is drawn even for a held slot, where AddPlayerCharacter finds its own, so the
      // number of names drawn does not depend on who is playing.
      mTeams[start == 2 ? 2 : 1].GenerateRandomName(name, sizeof name);
      if (sSession.isPlaying && sSession.isPlaying(player)) {
        AddPlayerCharacter(start, player);
        continue;
      }
      // An empty player slot is a bot of the smaller main side, or of the other when full.
      int team = mCreatedCount[1] < mCreatedCount[2] ? 1 : 2;
      // 3 - team swaps sides 1 and 2. With tallies 4 and 6 and a limit of 4 for team 1, the
      // smaller side is full and the bot joins team 2. If both are full the bot is still made,
      // which keeps the player slots in step with the array.
      if (mCreatedCount[team] >= mTeams[team].GetUnitCount()) team = 3 - team;
      if (mTeams[team].CreateCharacter(name, -1)) ++mCreatedCount[team];
    }
  } else if (!sSession.attractMode) {
    // Local players are created before the bots, so they take the lowest slots. Attract mode skips
    // this and has bots only.
    for (int player = 0; player < sSession.localPlayers; ++player) {
      const PlayerPrefs::OnePrefs* prefs =
          PlayerPrefs::GetRecord(PlayerPrefs::FindByPlayerId(player));
      AddPlayerCharacter(prefs ? prefs->team : 1, player);
    }
  }
  for (int t = 1; t < Team::kTeamCount; ++t) {
    // Starting from the tally makes players count towards the side's size: 16 units with 2 players
    // leave 14 bots.
    for (int n = mCreatedCount[t]; n < mTeams[t].GetUnitCount(); ++n) {
      mTeams[t].GenerateRandomName(name, sizeof name);
      // A refused slot will not become free during this loop, so the side stops asking instead of
      // repeating the failure for each missing bot.
      if (mTeams[t].CreateCharacter(name, -1) == nullptr) break;
    }
  }
  for (int t = 0; t < Team::kTeamCount; ++t) mTeams[t].InitialUpdate();

  if (networked && sSession.gameSlice > 0.0f) {
    for (int t = 1; t <= 2; ++t) {
      int count = 0, live = 0, bleed = 0;
      float countdown = 0.0f;
      bool cull = false;
      // All five values are read because SetReinforcements writes them together; only the count
      // changes.
      mTeams[t].GetReinforcements(count, live, countdown, bleed, cull);
      // The slice is a divisor: 200 reinforcements become 100 with a slice of 2 and 400 with 0.5.
      // The test above keeps out 0 and negative slices.
      const float sliced = static_cast<float>(count) / sSession.gameSlice;
      // An unlimited count rounds up to 2147483648 as a float, which no int can hold. The limit
      // turns it back into kUnlimited before the cast.
      const int cut = sliced < 2147483520.0f ? static_cast<int>(sliced) : kUnlimited;
      mTeams[t].SetReinforcements(cut, live, countdown, bleed, cull);
    }
  }
  // The guard keeps a second build of the slots from activating a thread that is already running.
  if (!IsThreadActive()) ActivateThread(0, kThreadTurn);
}

Character* SpawnManager::CreateCharacter() {
  if (mCharacterCount >= mCapacity) {
    VEK_WARN("character slot %d beyond the %d of the battle; refused", mCharacterCount, mCapacity);
    return nullptr;
  }
  // Slots are handed out in rising order and not taken back singly; the pointer stays valid until
  // BuildSlots replaces the array or the manager is destroyed.
  return &mCharacters[mCharacterCount++];
}

// The bound is the number of slots handed out, not the capacity, so a slot not yet given to a team
// reads as null.
Character* SpawnManager::GetCharacter(int index) const {
  return index >= 0 && index < mCharacterCount ? &mCharacters[index] : nullptr;
}

int SpawnManager::GetCharacterIndex(const Character* character) const {
  // The array is tested first because its first element may not be addressed when there is none. A
  // null or foreign pointer falls outside the range and gives -1.
  if (!mCharacters || character < &mCharacters[0] || character >= &mCharacters[0] + mCapacity) {
    return -1;
  }
  return static_cast<int>(character - &mCharacters[0]);
}

Character* SpawnManager::FindPlayer(int player) const {
  if (player < 0 || player >= mCharacterCount) return nullptr;
  Character* character = &mCharacters[player];
  // A bot may be standing in for the player in this slot, so the index alone proves nothing; the
  // character must carry the player's number.
  return character->GetPlayerIndex() == player ? character : nullptr;
}

void SpawnManager::AddPlayerCharacter(int team, int player) {
  char name[Character::kNameSize];
  PlayerName(player, name);
  // Any team outside 1 to 7 falls back to team 1, which also keeps the indexing below in range.
  if (team < 1 || team >= Team::kTeamCount) team = 1;
  // A start team that is full sends the player to the other main side, so the bot pass keeps
  // within the array.
  if ((team == 1 || team == 2) && mCreatedCount[team] >= mTeams[team].GetUnitCount() &&
      mCreatedCount[3 - team] < mTeams[3 - team].GetUnitCount()) {
    // With team 1 at 16 of 16 and team 2 at 10 of 16, a player for team 1 goes to team 2. When
    // both are full the wished side is kept and its tally passes its unit count.
    team = 3 - team;
  }
  if (mTeams[team].CreateCharacter(name, player)) ++mCreatedCount[team];
  if (!Thread::IsInClientWorld()) StatsManager::AddPlayer(player);
}

// A joining player takes over the character already in the slot, so the array and its count stay
// as they are. The team comes from StartTeam, not from the bot that held the slot.
void SpawnManager::AddPlayer(int player) {
  Character* character = player >= 0 && player < mCharacterCount ? &mCharacters[player] : nullptr;
  if (character == nullptr) return;
  if (!Thread::IsInClientWorld()) {
    // Without this the newcomer would inherit the kills and times counted for the slot's former
    // holder.
    if (PlayerStats* record = PlayerStats::Get(player)) record->Reset();
    StatsManager::AddPlayer(player);
  }
  char name[Character::kNameSize];
  PlayerName(player, name);
  character->MakePlayer(StartTeam(player), name, player);
}

void SpawnManager::RemovePlayer(int player) {
  Character* character = player >= 0 && player < mCharacterCount ? &mCharacters[player] : nullptr;
  if (character == nullptr) return;
  if (!Thread::IsInClientWorld()) {
    // The leaving player's keys are composed from its record before the slot's bot clears it.
    StatsManager::DelPlayer(player, false);
    if (PlayerStats* record = PlayerStats::Get(player)) record->Reset();
  }
  // The slot is not freed: the same character carries on as a bot, so the other indexes do not
  // shift.
  character->MakeAI();
}

// ---- posts ----

CommandPost* SpawnManager::GetRandomSpawnPoint(int team) const {
  CommandPost* allowed[CommandPost::kMaxPosts];
  int count = 0;
  for (int i = 0; i < CommandPost::kMaxPosts; ++i) {
    CommandPost* post = CommandPost::GetActive(i);
    if (post && post->CanTeamSpawnHere(team)) allowed[count++] = post;
  }
  // Leaving here avoids a remainder by 0 and takes no number from the simulation generator.
  if (count == 0) return nullptr;
  // The remainder picks the entry: a draw of 7 with 3 allowed posts gives index 1.
  return allowed[VekRandom::_Sim.GetUInt32() % static_cast<uint32_t>(count)];
}

CommandPost* SpawnManager::Request(CommandPost* post, int team) const {
  if (!HasCarrier(post)) {
    const CommandPostManager* manager = CommandPostManager::sInstance;
    post = manager ? manager->FindPostClosestToEnemy(team) : nullptr;
  }
  // This second test catches a missing manager or a replacement without a carrier, whose position
  // could not be read below.
  if (!HasCarrier(post)) return nullptr;
  if (CarrierAlive(post) && post->CanTeamSpawnHere(team)) return post;
  // Else the allowed post nearest to it.
  const VekVector3 from = post->GetCarrier()->GetMatrix().GetTranslation();
  CommandPost* best = nullptr;
  float bestDistance = 0.0f;
  for (int i = 0; i < CommandPost::kMaxPosts; ++i) {
    CommandPost* other = CommandPost::GetActive(i);
    if (!HasCarrier(other) || !other->CanTeamSpawnHere(team)) continue;
    const float d = SquaredDistance(other->GetCarrier()->GetMatrix().GetTranslation(), from);
    // The strict comparison lets the lower post index win when two are equally far away.
    if (best == nullptr || d < bestDistance) {
      best = other;
      bestDistance = d;
    }
  }
  return best;
}

CommandPost* SpawnManager::RequestSpawnPoint(CommandPost* post,
                                             const Character* character) const {
  if (character == nullptr) return nullptr;
  // Humans get the nearest usable post instead of their choice; bots are never moved that way but
  // go to the strategy's answer.
  if (!character->IsBot()) return Request(post, character->GetTeamIndex());
  if (CarrierAlive(post) && post->CanTeamSpawnHere(character->GetTeamIndex())) return post;
  return StrategicController::GetSpawnLocation(character);
}

// ---- the turn ----

bool SpawnManager::Update(float dt) {
  VekValues::Check(kValuesHigh, dt);
  VekValues::Check(kValuesHigh, int32_t(mStepNumber));
  // The allowance is summed afresh each turn, so it follows posts as they change owner or lose
  // their carrier.
  mLocalsAllowance = 0;
  // Slots past the highest in use hold no post.
  for (int i = 0; i < CommandPost::GetSlotCount(); ++i) {
    const CommandPost* post = CommandPost::GetActive(i);
    if (!HasCarrier(post)) continue;
    const Team* owner = GetTeamPtr(post->GetTeam());
    if (owner && owner->GetAffiliation(3) > 0) mLocalsAllowance += post->GetPostNumber();
  }
  // Friendly posts numbered 4 and 6 add up to 10, but with a team 3 of 8 units the allowance is 8.
  mLocalsAllowance = std::min(mLocalsAllowance, mTeams[3].GetUnitCount());

  mWaveTimer -= dt;
  if (mWaveTimer <= 0.0f) {
    // Adding the period instead of setting it keeps the overshoot: a timer at -0.03 goes to 14.97,
    // so waves do not drift later.
    mWaveTimer += gWavePeriod;
    // The wave number is tested before it is raised, so the waits after the first three waves are
    // 1 second in attract mode.
    if (sSession.attractMode && mWaveNumber < 3) mWaveTimer = 1.0f;
    ++mWaveNumber;
    // Clearing the step timer makes the new wave's first sub-interval begin in this same turn, in
    // the block below.
    mStepTimer = 0.0f;
    mStepNumber = 0;
  }
  mStepTimer -= dt;
  // At most one sub-interval begins per call; after a long turn the timer stays below 0 and the
  // following calls catch up.
  if (mStepTimer <= 0.0f) {
    mStepTimer += gWaveStep;
    ++mStepNumber;
  }
  // The sides' rules are the host's; a client copies their results.
  if (Thread::IsInClientWorld()) return true;
  // A world without a single command post still bleeds, culls and ends its allies' sides; only
  // its no-post countdown stays off. It has nothing to tally.
  if (CommandPost::GetSlotCount() == 0) {
    static constexpr Team::PostTally kNoPosts{0, 0, false};
    for (int i = 1; i < Team::kTeamCount; ++i) {
      if (mTeams[i].HasTurnWork()) mTeams[i].Update(dt, kNoPosts);
    }
    return true;
  }
  Team::PostTally tallies[Team::kTeamCount];
  // The posts are tallied once, before any team is updated, so the sides are judged by the same
  // state of the posts.
  CommandPost::TallyAll(tallies);
  for (int i = 1; i < Team::kTeamCount; ++i) {
    if (mTeams[i].HasTurnWork()) mTeams[i].Update(dt, tallies[i]);
  }
  return true;
}

int SpawnManager::GetTeamsAtZero() {
  SpawnManager* self = Instance();
  if (self == nullptr) return 0;
  int mask = 0;
  const int bits[2] = {kTeam1AtZero, kTeam2AtZero};
  for (int side = 1; side <= 2; ++side) {
    int count = 0;
    self->mTeams[side].GetReinforcements(&count, nullptr, nullptr);
    // Both main sides at zero give 2 | 4 = 6.
    if (count < 1) mask |= bits[side - 1];
  }
  return mask;
}
