#pragma once
// GameChat and PlayerChat: voice chat between the players of a network session. GameChat is
// the front the game talks to; PlayerChat would be one local participant. This platform creates
// no participant (GameChat::Create makes none), so what runs every frame is the bookkeeping of
// PlayerChat::UpdateAll: which network slots are connected, how long each player has been
// silent, and, while network play is on, the received voice (kind 24) and configuration (kind
// 25) packets taken off the queue and freed, since no participant is addressed. A packet too
// short for its header or naming a slot or team outside the tables is dropped with a warning.
// Nothing is ever sent. Game thread only.

#include <cstdint>

#include "sound/ChatMessages.h"

class PlayerChat {
 public:
  // The participant bound to a player slot, or null (always, here).
  static PlayerChat* FindByID(int playerIndex);
  // Files the participant under a team (destination -1: every other machine is told).
  void SetTeam(int team, int destination, bool force);
  int GetTeam() const { return mTeam; }

  // One frame: connections, silence timers, and the received chat packets drained.
  static void UpdateAll(float dt);
  // Frees what is held (nothing without participants) and forgets network play.
  static void Destroy();

  static const Chat::PlayerArray& GetConnected() { return sConnected; }
  static float GetTimeSinceLastVoicePacket(int slot);
  // Chat packets taken off the queue and those refused as malformed, since the program began.
  static uint32_t GetDrainedCount() { return sDrained; }
  static uint32_t GetRefusedCount() { return sRefused; }

 private:
  static void UpdateConnections();
  static void ReceiveConfig();
  static void ReceiveVoice();

  int mTeam = 0;
  static Chat::PlayerArray sConnected;
  static Chat::PlayerArray sHasHeadset;
  static Chat::PlayerArray sPlayerTeams[Chat::kTeams];
  static float sTimeSinceLastVoicePacket[Chat::kPlayers];
  static bool sNetGameEnabled;
  static uint32_t sDrained;
  static uint32_t sRefused;
};

class GameChat {
 public:
  // Creates no participant on this platform.
  static void Create(bool) {}
  static void Destroy() { PlayerChat::Destroy(); }
  static uint32_t GetCount() { return 0; }
  static PlayerChat* GetByIndex(uint32_t) { return nullptr; }
  static void Update(float dt) { PlayerChat::UpdateAll(dt); }
};
