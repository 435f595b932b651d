#include "sound/GameChat.h"

#include "core/VekError.h"
#include "net/transport/NetComm.h"
#include "net/transport/NetPacket.h"
#include "sound/GameSound.h"

Chat::PlayerArray PlayerChat::sConnected;
Chat::PlayerArray PlayerChat::sHasHeadset;
Chat::PlayerArray PlayerChat::sPlayerTeams[Chat::kTeams];
float PlayerChat::sTimeSinceLastVoicePacket[Chat::kPlayers] = {};
bool PlayerChat::sNetGameEnabled = false;
uint32_t PlayerChat::sDrained = 0;
uint32_t PlayerChat::sRefused = 0;

PlayerChat* PlayerChat::FindByID(int) { return nullptr; }

void PlayerChat::SetTeam(int team, int, bool force) {
  if (force || team != mTeam) mTeam = team;
}

float PlayerChat::GetTimeSinceLastVoicePacket(int slot) {
  return slot >= 0 && slot < Chat::kPlayers ? sTimeSinceLastVoicePacket[slot] : 0.0f;
}

void PlayerChat::UpdateConnections() {
  for (int p = 0; p < Chat::kPlayers; ++p) {
    const bool connected = NetComm::IsConnected(p);
    // Participants would announce their teams to a newcomer and forget one who left.
    if (connected) {
      sConnected.Add(p);
    } else {
      sConnected.Remove(p);
    }
  }
}

void PlayerChat::ReceiveConfig() {
  while (NetPacket* packet = NetComm::Recv(kPktVoiceConfig)) {
    ++sDrained;
    NetPacket::BeginRead(packet);
    Chat::Config config;
    if (!config.Read(*packet)) {
      ++sRefused;
      VEK_WARN("voice chat: a configuration packet with a short header, a bad source or team; dropped");
    }
    // No local participant is among its targets.
    NetPacket::Free(packet);
  }
}

void PlayerChat::ReceiveVoice() {
  while (NetPacket* packet = NetComm::Recv(kPktVoice)) {
    ++sDrained;
    NetPacket::BeginRead(packet);
    Chat::NetStreamPacketHeader header;
    if (!header.Read(*packet)) {
      ++sRefused;
      VEK_WARN("voice chat: a voice packet with a short header or a bad source; dropped");
    }
    // No target is a local participant: no timer is reset and nothing is delivered.
    NetPacket::Free(packet);
  }
}

void PlayerChat::UpdateAll(float dt) {
  UpdateConnections();
  for (float& silent : sTimeSinceLastVoicePacket) silent += dt;
  const bool enabled = GameSoundHooks::networkEnabled != nullptr && GameSoundHooks::networkEnabled();
  sNetGameEnabled = enabled;
  if (!enabled) return;
  ReceiveConfig();
  ReceiveVoice();
}

void PlayerChat::Destroy() { sNetGameEnabled = false; }
