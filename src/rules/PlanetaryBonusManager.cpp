/*
 * Turns bonus bits held per team into effects on the match. The masks and hero classes are shared
 * by the host and client managers, while supply timers and voice-over state belong to each
 * manager. Update acts on the bits outside the client world: regeneration and supply drops go on
 * while their bit is set, whereas reserves, sabotage and AI skill clear theirs once applied.
 * EnterClient and LeaveClient choose which manager Get returns. Once both masks are empty, the
 * task ends itself.
 */
#include "rules/PlanetaryBonusManager.h"

#include <algorithm>

#include "ai/CombatUtil.h"
#include "core/VekError.h"
#include "core/VekHash.h"
#include "core/VekRandom.h"
#include "entity/EntityClass.h"
#include "entity/EntityDesc.h"
#include "entity/GameHooks.h"
#include "entity/GameObject.h"
#include "rules/CharacterRoster.h"
#include "rules/CommandPost.h"
#include "rules/CommandPostManager.h"
#include "rules/SpawnManager.h"
#include "rules/TeamManager.h"
#include "rules/VoiceOverManager.h"

namespace {

// Both arrays are indexed by Slot: entry 0 is team 1, entry 1 is team 2.
uint32_t gMasks[2] = {};
uint32_t gHeroClasses[2] = {};
PlanetaryBonusManager* gHost = nullptr;
PlanetaryBonusManager* gClient = nullptr;
PlanetaryBonusManager* gCurrent = nullptr;

// Gives -1 for teams other than 1 and 2, so a caller that takes an arbitrary team must test the
// result before indexing.
int Slot(int team) { return team == 1 ? 0 : team == 2 ? 1 : -1; }

bool InClientWorld() { return Thread::IsInClientWorld() || GameHooks::ClientWorld(); }

bool HasLocalPlayer(int listener) {
  const VoiceOverManager* vo = VoiceOverManager::Get();
  return vo != nullptr && vo->DoesTeamHaveLocalPlayer(listener, nullptr);
}

PlanetaryBonusManager* Make() {
  auto* m = new PlanetaryBonusManager();
  m->ActivateThread(PlanetaryBonusManager::kPriority, kThreadTurnMain);
  return m;
}

}  // namespace

void PlanetaryBonusManager::Create() {
  if (gCurrent != nullptr) return;
  gHost = Make();
  gCurrent = gHost;
}

void PlanetaryBonusManager::CreateClient() {
  if (gClient == nullptr) gClient = Make();
}

void PlanetaryBonusManager::DestroyClient() {
  // Done before the delete, so that Get cannot return a freed manager.
  if (gCurrent == gClient) gCurrent = nullptr;
  delete gClient;
  gClient = nullptr;
}

void PlanetaryBonusManager::Destroy() {
  std::fill(std::begin(gMasks), std::end(gMasks), 0u);
  std::fill(std::begin(gHeroClasses), std::end(gHeroClasses), 0u);
  DestroyClient();
  delete gHost;
  gHost = nullptr;
  gCurrent = nullptr;
}

void PlanetaryBonusManager::EnterClient() { gCurrent = gClient; }
void PlanetaryBonusManager::LeaveClient() { gCurrent = gHost; }
PlanetaryBonusManager* PlanetaryBonusManager::Get() { return gCurrent; }

void PlanetaryBonusManager::InitialUpdate() {
  // Copies only while the client manager is current and a host exists, so the client's supply
  // countdowns start from the host's remaining times.
  if (gCurrent == nullptr || gCurrent != gClient || gHost == nullptr) return;
  std::copy(std::begin(gHost->mSupplyTimers), std::end(gHost->mSupplyTimers), gClient->mSupplyTimers);
}

void PlanetaryBonusManager::ActivateBonus(int team, uint32_t bits) {
  if (Slot(team) >= 0) gMasks[Slot(team)] |= bits;
}
void PlanetaryBonusManager::ClearBonus(int team) {
  if (Slot(team) >= 0) gMasks[Slot(team)] = 0;
}
bool PlanetaryBonusManager::IsBonusActive(int team, uint32_t bits) {
  // One shared bit is enough: mask 4 tested with bits 6 gives true.
  return Slot(team) >= 0 && (gMasks[Slot(team)] & bits) != 0;
}
void PlanetaryBonusManager::SetHeroClass(int team, const char* className) {
  // A null name stores 0, which AddHeroClass takes as no hero and skips.
  if (Slot(team) >= 0) gHeroClasses[Slot(team)] = className != nullptr ? VekHash(className).Get() : 0;
}
uint32_t PlanetaryBonusManager::GetHeroClass(int team) {
  return Slot(team) >= 0 ? gHeroClasses[Slot(team)] : 0;
}

void PlanetaryBonusManager::AddHeroClass() {
  SpawnManager* manager = SpawnManager::Instance();
  for (int team = 1; team <= 2; ++team) {
    // Without the callback the hero bits stay as they were set. With it, a true answer grants the
    // bonus to both teams, but a false one takes it away only in network play.
    if (sHeroesEnabled != nullptr) {
      if (sHeroesEnabled()) {
        ActivateBonus(team, kHero);
      } else if (GameHooks::NetworkPlay()) {
        gMasks[Slot(team)] &= ~uint32_t{kHero};
      }
    }
    if (!IsBonusActive(team, kHero) || GetHeroClass(team) == 0) continue;
    EntityClass* hero = EntityClass::Find(GetHeroClass(team));
    Team* side = manager ? manager->GetTeamPtr(team) : nullptr;
    if (hero == nullptr) {
      VEK_WARN("hero class 0x%08x of team %d not found", GetHeroClass(team), team);
    } else if (side != nullptr) {
      side->AddSpecialClass(hero);
    }
  }
}

void PlanetaryBonusManager::SetVoiceOver(int listener, int bonusTeam, int bit, const char* name) {
  // listener and bonusTeam are indices 0 and 1 here, not team numbers 1 and 2.
  if (listener < 0 || listener > 1 || bonusTeam < 0 || bonusTeam > 1 || bit < 0 || bit > 7) return;
  mVoiceOvers[listener][bonusTeam][bit].SetID(name);
  // An empty name counts as already spoken, so PlayNextVoiceOver passes over it.
  mVoiceOverDone[listener][bonusTeam][bit] = name == nullptr || *name == '\0';
}

void PlanetaryBonusManager::SetReservesVO(int listener, int bonusTeam, const char* name) {
  if (listener < 0 || listener > 1 || bonusTeam < 0 || bonusTeam > 1) return;
  mReservesVO[listener][bonusTeam].SetID(name);
  mReservesDone[listener][bonusTeam] = name == nullptr || *name == '\0';
}

void PlanetaryBonusManager::PlayNextVoiceOver() {
  // One line at a time: the next waits until the last one's stream has played out.
  if (mPlayingVoiceOver != nullptr && mPlayingVoiceOver->IsStreamPlaying()) return;
  const VoiceOverManager* vo = VoiceOverManager::Get();
  if (vo == nullptr || !vo->IsEnabled()) return;
  for (int listener = 0; listener < 2; ++listener) {
    if (!HasLocalPlayer(listener)) continue;
    for (int team = 0; team < 2; ++team) {
      for (int bit = 0; bit < 8; ++bit) {
        // team is a mask index here, and bit 3 tests mask value 8. A line is due only while its
        // bonus bit is still set.
        if (mVoiceOverDone[listener][team][bit] || (gMasks[team] & (1u << bit)) == 0) continue;
        const GameSound& line = mVoiceOvers[listener][team][bit];
        // A stream busy with another line would drop this one: it waits for a later turn.
        if (line.IsStreamPlaying()) return;
        VoiceOverManager::PlayVoiceOver(line);
        mPlayingVoiceOver = &line;
        mVoiceOverDone[listener][team][bit] = true;
        return;  // one per turn
      }
    }
  }
}

void PlanetaryBonusManager::DropSupplies(int team) {
  CommandPostManager* posts = CommandPostManager::sInstance;
  if (posts == nullptr) return;
  // Both the count and the index cover active posts only, so gaps in the slots do not cut the walk
  // short.
  for (int i = 0; i < posts->GetCount(); ++i) {
    const CommandPost* post = posts->FindPostFromIndex(i);
    if (post == nullptr || post->GetTeam() != team) continue;
    // The item class is part of the simulation: it comes from the simulation generator.
    const uint32_t item = kSupplyItems[VekRandom::_Sim.GetUInt32() % 3];
    EntityClass* definition = EntityClass::Find(item);
    if (definition == nullptr) continue;
    EntityDesc desc;
    desc.matrix = post->GetMatrixInCaptureRegion();
    // Build may return null; then this post gets no item and the loop goes on.
    if (Entity* built = definition->Build(desc)) built->Init();
  }
}

bool PlanetaryBonusManager::Update(float dt) {
  if (InClientWorld()) return true;  // the host decides; masks are shared by both worlds
  if (mVoiceOverDelay > 0.0f) mVoiceOverDelay -= dt;
  // Runs before the effects below, because they clear one-shot bits that a line needs to find set.
  if (mVoiceOverDelay <= 0.0f) PlayNextVoiceOver();

  // Read before the loop clears bits: the turn that uses up the last bonus still returns true, and
  // the task ends on the next one.
  const bool any = gMasks[0] != 0 || gMasks[1] != 0;
  // With no spawn manager the effects are skipped and the bits stay set for a later turn.
  for (int g = 0; g < 2 && SpawnManager::Get() != nullptr; ++g) {
    // A reference, so clearing a bit below changes the shared mask itself.
    uint32_t& mask = gMasks[g];
    if (mask == 0) continue;
    const int team = g + 1;
    Team* side = TeamManager::GetTeam(team);
    if (mask & kRegeneration) {
      for (int i = 0; i < CharacterRoster::Count(); ++i) {
        if (CharacterRoster::Team(i) != team) continue;
        GameObject* unit = CharacterRoster::Unit(i);
        if (unit == nullptr || !unit->IsAlive() || !(unit->GetCurHealth() > 0.0f)) continue;
        const float max = unit->GetMaxHealth();
        // The gain is a share of maximum health scaled by dt, so it does not depend on the turn
        // rate; min stops it at the maximum.
        unit->SetCurHealth(std::min(unit->GetCurHealth() + max * kRegenerationRate * dt, max), true, nullptr);
      }
    }
    if (mask & kSupplyDrops) {
      mSupplyTimers[g] -= dt;
      if (mSupplyTimers[g] < 0.0f) {
        // The timer restarts from the full interval and drops any overshoot, so a long dt brings
        // one drop, not several.
        mSupplyTimers[g] = kSupplyInterval;
        DropSupplies(team);
      }
    }
    int count = 0, initial = 0;
    side->GetReinforcements(&count, &initial, nullptr);
    // Integer division sets the limits: with initial = 200 the threshold is 40, so a count of 39
    // adds 20 and a count of 40 adds nothing yet. A negative count never triggers it. The bit is
    // then cleared, so the reserves come once per activation.
    if ((mask & kReserves) && count >= 0 && count < initial / 5) {
      side->AddReinforcements(initial / 10);
      mask &= ~uint32_t(kReserves);
      for (int listener = 0; listener < 2; ++listener) {
        if (!HasLocalPlayer(listener) || mReservesDone[listener][g]) continue;
        VoiceOverManager::PlayVoiceOver(mReservesVO[listener][g]);
        mReservesDone[listener][g] = true;
      }
    }
    if (mask & kSabotage) {
      // 3 - team swaps the sides: 1 gives 2, and 2 gives 1.
      Team* other = TeamManager::GetTeam(3 - team);
      int otherInitial = 0;
      other->GetReinforcements(nullptr, &otherInitial, nullptr);
      // The loss is a share of the other team's initial count, not of what it has left, and the
      // cast drops the fraction.
      other->AddReinforcements(-static_cast<int>(kSabotageShare * float(otherInitial)));
      mask &= ~uint32_t(kSabotage);
    }
    if (mask & kAISkill) {
      CombatUtil::SetAISkill(4, 0);
      mask &= ~uint32_t(kAISkill);
    }
  }
  if (any) return true;
  // No bonus left: the manager forgets itself and its task ends (the scheduler deletes it).
  if (gHost == this) gHost = nullptr;
  // Forgetting the pointer keeps DestroyClient and Destroy from deleting a manager that the
  // scheduler deletes too.
  if (gClient == this) gClient = nullptr;
  if (gCurrent == this) gCurrent = nullptr;
  return false;
}
