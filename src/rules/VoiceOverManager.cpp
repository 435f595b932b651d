/*
 * Turns the two main teams' reinforcement counts and bleed rates into voice-overs and stage music.
 * The setters fill tables indexed by listener, and Update reads them: it settles who listens, lets
 * UpdateAnnouncements compare this turn's bleeding with the last, then takes the stage and asks
 * the hooks to start and stop tracks. Team numbers from outside start at 1 and table indices at 0,
 * so Index must pass before a listener or subject picks an entry.
 */
#include "rules/VoiceOverManager.h"

#include <memory>

#include "core/VekHash.h"
#include "entity/GameHooks.h"
#include "rules/SpawnManager.h"
#include "rules/TeamManager.h"

namespace {
std::unique_ptr<VoiceOverManager> gInstance;

// A team's count; -1 with no battle to ask, which no stage or announcement reads.
int Reinforcements(int index) {
  int count = -1;
  if (const Team* team = TeamManager::GetTeam(index + 1)) team->GetReinforcements(&count, nullptr, nullptr);
  return count;
}
float BleedRate(int index) {
  const Team* team = TeamManager::GetTeam(index + 1);
  return team != nullptr ? team->GetBleedRate() : 0.0f;
}
int LocalTeam(int which) {
  return VoiceOverManager::sLocalPlayerTeam ? VoiceOverManager::sLocalPlayerTeam(which) : -1;
}
}  // namespace

void VoiceOverManager::Create() {
  // A repeated Create replaces the previous instance and with it the music and voice-over tables.
  gInstance = std::make_unique<VoiceOverManager>();
  gInstance->mEnabled = GameHooks::NetworkPlay();
  gInstance->ActivateThread(0, kThreadTurn);
}

void VoiceOverManager::Destroy() { gInstance.reset(); }
VoiceOverManager* VoiceOverManager::Get() { return gInstance.get(); }

void VoiceOverManager::SetAmbientMusic(int team, int threshold, const char* music, GameStage stage) {
  if (!Index(team) || stage < kStage0 || stage >= kStageCount) return;
  // A null or empty name is stored as 0, meaning no track, but its threshold still counts when the
  // stage is chosen.
  mMusic[team][stage] = {music != nullptr && *music ? VekHash(music).Get() : 0u, threshold};
}

void VoiceOverManager::SetLowReinforcementsVoiceOver(int listener, int subject, const char* name,
                                                     int threshold) {
  if (!Index(listener) || !Index(subject)) return;
  mLowReinforcements[listener][subject].SetID(name);
  mLowThresholds[listener] = threshold;
}

void VoiceOverManager::SetBleedingVoiceOver(int listener, int subject, const char* name, bool plain) {
  if (!Index(listener) || !Index(subject)) return;
  (plain ? mBleeding : mBleedingListener)[listener][subject].SetID(name);
}

void VoiceOverManager::PlayVoiceOver(const GameSound& sound, const VekVector3* position) {
  if (sound.GetID() == 0) return;
  sound.Play(position, nullptr, false, false);
  if (sVoiceOverPlayed != nullptr) sVoiceOverPlayed(sound.GetID());
}

void VoiceOverManager::PlayVoiceOverLowReinforcements(int team) {
  const int listener = GetPlayerTeamNumber();
  if (GameHooks::GameOver() || !Index(listener) || !Index(team)) return;
  PlayVoiceOver(mLowReinforcements[listener][team]);
}

bool VoiceOverManager::DoesTeamHaveLocalPlayer(int team, int* which) const {
  if (which != nullptr) *which = 0;
  const int first = LocalTeam(0);
  if (first < 0) return false;
  if (first - 1 == team) return true;
  const int second = LocalTeam(1);
  if (second < 0) return false;
  // Set before the second team is compared, so it reads 1 even when the answer is false; it is
  // meaningful only on true.
  if (which != nullptr) *which = 1;
  return second - 1 == team;
}

int VoiceOverManager::GetPlayerTeamNumber() const {
  // An attract-mode demonstration has no player of its own: it listens as team 1.
  if (SpawnManager::sSession.attractMode) return 0;
  const int first = LocalTeam(0);
  if (first < 0) return 1;
  const int second = LocalTeam(1);
  // Players split across two teams share one announcer, which then speaks for the attacking team's
  // index.
  if (second >= 0 && second != first) return mAttackingTeam;
  return first - 1;
}

VoiceOverManager::GameStage VoiceOverManager::GetCurrentStage() const {
  GameStage stage = kStage0;
  for (int i = 0; i < 2; ++i) {
    const int r = Reinforcements(i);
    if (r < 0) continue;
    // The last stage is tested first because a low count passes the earlier tests too: with
    // thresholds 100, 50 and 20, a count of 15 meets all three and must give kStage2.
    if (r <= mMusic[i][kStage2].threshold) {
      stage = kStage2;
    } else if (r <= mMusic[i][kStage1].threshold) {
      stage = kStage1;
    } else if (r <= mMusic[i][kStage0].threshold) {
      stage = kStage0;
    }
  }
  return stage;
}

uint32_t VoiceOverManager::GetAmbientMusic() const { return mMusic[mLastMusicTeam][mStage].music; }

void VoiceOverManager::UpdateAnnouncements(float dt, int listener) {
  bool started[2] = {}, repeat[2] = {};
  for (int i = 0; i < 2; ++i) {
    if (BleedRate(i) > 0.0f) {
      mBleedTimers[i] += dt;
      if (!mBleedingNow[i]) {
        mBleedingNow[i] = true;
        started[i] = true;
        // The turn's dt is dropped here, so the repeat time runs from the announcement of the
        // start.
        mBleedTimers[i] = 0.0f;
      } else if (mBleedTimers[i] > mRepeatTime) {
        repeat[i] = true;
        mBleedTimers[i] = 0.0f;
      }
    } else if (mBleedingNow[i]) {
      mBleedingNow[i] = false;
      mBleedTimers[i] = 0.0f;
    }
  }
  // Bleeding is tracked before this test, so a start that passes while nobody eligible listens is
  // not announced later.
  if (!Index(listener)) return;
  for (int i = 0; i < 2; ++i) {
    if (started[i] || (repeat[i] && i == listener)) {
      // Both flags are already current here. If both teams start bleeding in one turn with
      // listener 0, team 0 uses mBleeding[0][0] and team 1 uses mBleedingListener[0][1].
      const bool plain = i == listener || !mBleedingNow[listener];
      PlayVoiceOver(plain ? mBleeding[listener][i] : mBleedingListener[listener][i]);
    }
    const int count = Reinforcements(i);
    // One flag covers both teams: the first to reach its threshold uses it up, and index 0 wins a
    // tie.
    if (!mLowAnnounced && count >= 0 && count <= mLowThresholds[i]) {
      PlayVoiceOver(mLowReinforcements[listener][i]);
      mLowAnnounced = true;
    }
  }
}

bool VoiceOverManager::Update(float dt) {
  if (GameHooks::GameOver()) return true;
  const int listener = GetPlayerTeamNumber();
  // The announcements wait for the manager to be enabled (a local player's first spawn in a
  // single-machine game); the ambient music plays from the mission's start, for the side the
  // local player stands on.
  if (mEnabled) UpdateAnnouncements(dt, listener);
  // Two-entry tables: a listener on a team other than 1 and 2 hears nothing.
  if (!Index(listener)) return true;
  mStage = GetCurrentStage();
  if (sMusicPlay != nullptr && mMusic[listener][mStage].music != 0) sMusicPlay(mMusic[listener][mStage].music);
  if (sMusicStop != nullptr) {
    if (mLastMusicTeam != listener && mMusic[mLastMusicTeam][mStage].music != 0) {
      sMusicStop(mMusic[mLastMusicTeam][mStage].music);
    }
    if (mStage > kStage0) {
      for (int t = 0; t < 2; ++t) {
        if (mMusic[t][mStage - 1].music != 0) sMusicStop(mMusic[t][mStage - 1].music);
      }
    }
  }
  // Updated last, since the stop above needs the previous listener's team.
  mLastMusicTeam = listener;
  return true;
}
