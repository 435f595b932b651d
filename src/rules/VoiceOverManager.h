#pragma once
// VoiceOverManager: the announcer and the ambient music of a mission, for the two main teams
// (indices 0 and 1 here stand for teams 1 and 2). It announces a team starting to bleed
// reinforcements (and, for the listener's own team, again every repeat time while it bleeds),
// once in the mission a team falling to its low-reinforcement threshold, and plays the ambient
// music of the stage that the teams' reinforcements have reached. Everything is chosen for the
// listener: the team of local player 0 (team 1 in an attract-mode demonstration). Tables have
// entries for teams 1 and 2 only: a listener on another team hears nothing.
//
// One instance exists between Create and Destroy, its task in the turn list at priority 0. It
// runs only once enabled (a network game, or the first spawn of a local player) and while the
// match is not over. Main thread only.

#include <cstdint>

#include "core/Thread.h"
#include "sound/GameSound.h"

class VoiceOverManager : public Thread {
 public:
  static constexpr float kDefaultRepeatTime = 30.0f;
  static constexpr int kDefaultLowThreshold = 20;
  enum GameStage : int { kStage0 = 0, kStage1 = 1, kStage2 = 2, kStageCount = 3 };

  // What the manager needs of the layers above: the team (1..7) of local player 0 or 1, -1 when
  // there is none; where music is played and stopped (by the music's name hash). Null: no local
  // player, no music.
  static inline int (*sLocalPlayerTeam)(int which) = nullptr;
  static inline void (*sMusicPlay)(uint32_t music) = nullptr;
  static inline void (*sMusicStop)(uint32_t music) = nullptr;
  // Every voice-over played (its sound id); for the sound engine until streams are built.
  static inline void (*sVoiceOverPlayed)(uint32_t sound) = nullptr;

  static void Create();
  static void Destroy();
  static VoiceOverManager* Get();  // null outside a mission
  // Plays a voice-over, at the position when one is given (null: without one); an empty handle
  // plays nothing.
  static void PlayVoiceOver(const GameSound& sound, const VekVector3* position = nullptr);

  void Enable(bool enabled) { mEnabled = enabled; }
  bool IsEnabled() const { return mEnabled; }
  void SetAttackingTeam(int index) { mAttackingTeam = index; }
  int GetAttackingTeam() const { return mAttackingTeam; }
  void SetBleedRepeatTime(float seconds) { mRepeatTime = seconds; }

  // Index arguments are team indices 0 and 1; others are ignored.
  void SetAmbientMusic(int team, int threshold, const char* music, GameStage stage);
  void SetLowReinforcementsVoiceOver(int listener, int subject, const char* name, int threshold);
  void SetBleedingVoiceOver(int listener, int subject, const char* name, bool plain);
  // Unless the match is over: the low-reinforcement voice-over of the team for the listener.
  void PlayVoiceOverLowReinforcements(int team);
  // Whether a local player is on the team (index); which: the local player found.
  bool DoesTeamHaveLocalPlayer(int team, int* which) const;
  // The listener's team index.
  int GetPlayerTeamNumber() const;
  // The stage the reinforcements have reached now: it falls back when they rise again.
  GameStage GetCurrentStage() const;
  // The music id of the entry [last music team][stage] (0: none).
  uint32_t GetAmbientMusic() const;

  bool Update(float dt) override;

 private:
  struct AmbientMusic {
    uint32_t music = 0;  // VekHash of the name; 0 none
    int threshold = 0;
  };
  static bool Index(int i) { return i == 0 || i == 1; }
  // The bleeding and low-reinforcement announcements of one turn, heard by the listener's side.
  void UpdateAnnouncements(float dt, int listener);

  float mBleedTimers[2] = {};
  float mRepeatTime = kDefaultRepeatTime;
  GameSound mBleeding[2][2];           // [listener][subject]
  GameSound mBleedingListener[2][2];   // the same, heard while the listener's team bleeds
  GameSound mLowReinforcements[2][2];  // [listener][subject]
  int mLowThresholds[2] = {kDefaultLowThreshold, kDefaultLowThreshold};
  bool mLowAnnounced = false;
  bool mBleedingNow[2] = {};
  AmbientMusic mMusic[2][kStageCount];
  int mLastMusicTeam = 0;
  GameStage mStage = kStage0;
  int mAttackingTeam = 0;
  bool mEnabled = false;
};
