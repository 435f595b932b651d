#pragma once
// GameChat and PlayerChat: voice chat between the players of a network session. GameChat is the
// front the game talks to; PlayerChat is one local participant: it sends its encoded voice to the
// players it talks to, receives and orders the voice of the players it listens to, and negotiates
// who talks to whom with the configuration messages of ChatMessages.h.
//
// This platform creates no participant (GameChat::Create makes none), so what runs every frame
// in the product is the bookkeeping of PlayerChat::UpdateAll: which network slots are connected,
// how long each player has been silent, and, while network play is on, the received voice (kind
// 24) and configuration (kind 25) packets taken off the queue and freed, since no participant is
// addressed. A packet too short for its header or naming a slot or team outside the tables is
// dropped with a warning.
//
// A participant exists when something constructs one (tests do): it links itself into the list
// GameChat enumerates. Its capture chain ends in an encoder output ring of LPC-10 packets (there
// is no capture device here; whoever makes the participant fills the ring as the encoder would),
// and each remote talker's voice lands in a ring of its own, in order. No LPC-10 decoder exists,
// so no mixer pulls those rings: where the voice's mixer input would be made discontinuous, the
// talker's input is marked broken (counted) until voice flows again. Received voice is never
// held back for reordering (a packet out of turn is dropped), so no held-packet lists are kept.
// The headset watch needs a capture node and is not kept either. Game thread only.

#include <cstdint>

#include "sound/ChatMessages.h"
#include "sound/snd/SndList.h"
#include "sound/snd/SndStreamNode.h"
#include "sound/snd/SndStreamPacket.h"

class NetPacket;

class PlayerChat {
 public:
  // Whom a participant talks to or listens to, as configuration messages arrive.
  enum ChatPreset : uint8_t { kNobody = 1, kEveryone = 2, kOwnTeam = 3, kOtherTeams = 4, kChosen = 5 };
  static constexpr float kReorderTime = 0.25f;  // seconds before any sequence number is taken
  static constexpr float kSilence = 0.25f;      // seconds of silence that break a talker's input
  static constexpr uint32_t kDeliverBytes = 81;  // 12 LPC-10 frames: the most one packet carries
  static constexpr uint32_t kRingPackets = 4;    // per remote talker
  static constexpr uint32_t kEncodedPackets = 4;
  static constexpr uint32_t kEncodedBytes = 270;  // ten 27-byte groups

  // The per-player record of the sequence numbers.
  struct ClientStatus {
    float reorderTimer = 0.0f;  // seconds of refused voice since the last accepted packet
    uint8_t nextSend = 0;       // the next number to send to the player, 0 to 15
    uint8_t expected = 0;       // the number expected from the player next
  };

  // The participant's team, set from its player's character when that hook is installed.
  static inline int (*characterTeam)(int slot) = nullptr;
  // Whether voice is enabled in the settings (null: enabled).
  static inline bool (*voiceEnabled)() = nullptr;

  PlayerChat();
  ~PlayerChat();
  PlayerChat(const PlayerChat&) = delete;
  PlayerChat& operator=(const PlayerChat&) = delete;

  // The participant bound to a player slot, or null.
  static PlayerChat* FindByID(int playerIndex);

  // One frame of the participant: its team, its encoded voice sent, its configuration messages.
  void Update(float dt);
  // Binds the participant to a player slot and announces its team to everyone.
  void SetID(int slot);
  int GetID() const { return mSlot; }
  // Files the participant under a team; with network play, the team is announced to the
  // destination (-1: every playing or local slot). Without force an unchanged team does nothing.
  void SetTeam(int team, int destination, bool force);
  int GetTeam() const { return mTeam; }
  void SetSendPreset(ChatPreset preset);
  void SetReceivePreset(ChatPreset preset);
  ChatPreset GetSendPreset() const { return mSendPreset; }
  ChatPreset GetReceivePreset() const { return mReceivePreset; }
  // Listens to a player (a local participant of that slot accepts at once, a remote one is asked).
  void ReceivePlayerAdd(int slot);
  void ReceivePlayerRemove(int slot);
  bool ReceivePlayerEnabled(int slot) const { return mReceive.Exists(slot); }
  void LocalEchoEnable(bool on) { mLocalEcho = on; }
  bool IsLocalEchoEnabled() const { return mLocalEcho; }
  // Stops the participant's streams: every ring emptied, the ended talkers forgotten.
  void Stop();

  // Voice of a talker: copied, in turn, into the talker's ring (82 bytes or more: dropped).
  // The packet loses one reference.
  void ReceivePacket(Snd::StreamPacket& packet, int source);
  // A configuration message addressed to this participant: teams, presets, answers.
  void ReceiveConfigMsg(const Chat::Config& config);

  const Chat::PlayerArray& GetSendTargets() const { return mSendTargets; }
  const Chat::PlayerArray& GetAcceptedListeners() const { return mAccepted; }
  const Chat::PlayerArray& GetReceiveSet() const { return mReceive; }
  const Chat::PlayerArray& GetEndedTalkers() const { return mEnded; }
  const Chat::ConfigTransport& GetTransport() const { return mTransport; }
  // The encoder's output: the capture chain (or a test) fills it with LPC-10 packets.
  Snd::StreamSourceProducer& GetEncoderOutput() { return mEncoded; }
  uint32_t GetEncoderQueuedPackets() const { return mEncoded.GetNumQueuedPackets(); }
  // A talker's received voice, in order (slot outside 0..49: talker 0's).
  Snd::StreamSourceProducer& GetTalkerOutput(int slot) { return mRings[ValidSlot(slot) ? slot : 0]; }
  // Received packets waiting in all talkers' rings.
  uint32_t GetMixerQueuedPackets() const;
  // How often a talker's input was broken (silence, a refused packet, a removal).
  uint32_t GetBreakCount(int slot) const { return ValidSlot(slot) ? mBreaks[slot] : 0; }

  // One frame of voice chat: connections, silence, the received packets, every participant.
  static void UpdateAll(float dt);
  // Forgets network play and the sequence numbers of every player.
  static void Destroy();
  // Sends a voice packet of the source to the targets: local participants get it directly, the
  // rest over the network (while network play is on) with their own sequence numbers.
  static void SendStreamPacket(Snd::StreamPacket& packet, int source, Chat::PlayerArray targets);
  // Sends a chat packet to each connected target (the header's own when targets is null), a
  // copy addressed to each alone; the packet passed in is freed.
  static void SendNetPacketClients(NetPacket* packet, int kind, const Chat::PlayerArray* targets);
  static void SendNetPacket(NetPacket* packet, int kind);

  static const Chat::PlayerArray& GetConnected() { return sConnected; }
  static const Chat::PlayerArray& GetHasHeadset() { return sHasHeadset; }
  static const Chat::PlayerArray& GetTeamSet(int team) {
    return sPlayerTeams[team >= 0 && team < Chat::kTeams ? team : 0];
  }
  static const ClientStatus& GetClientStatus(int slot) { return sClientStatus[ValidSlot(slot) ? slot : 0]; }
  static float GetTimeSinceLastVoicePacket(int slot);
  static const Snd::ListSingle& GetList() { return sList; }
  // Chat packets taken off the queue and those refused as malformed, since the program began.
  static uint32_t GetDrainedCount() { return sDrained; }
  static uint32_t GetRefusedCount() { return sRefused; }

 private:
  static bool ValidSlot(int slot) { return slot >= 0 && slot < Chat::kPlayers; }
  static bool NetworkEnabled();
  static void UpdateConnections();
  static void ReceiveConfig();
  static void ReceiveVoice(float dt);
  void Forget(int slot);
  void Break(int slot);
  void Answer(int to, int sequence, Chat::Config::Msg type) const;
  void AddSendTarget(int slot);
  void ApplyPresets(int source, int sourceTeam);
  void RebuildTeams();

  Snd::ObjectLink<PlayerChat> mLink;
  int mSlot = -1;
  int mTeam = -1;
  ChatPreset mSendPreset = kEveryone;
  ChatPreset mReceivePreset = kEveryone;
  Chat::PlayerArray mSendTargets;
  Chat::PlayerArray mAccepted;
  Chat::PlayerArray mReceive;
  Chat::PlayerArray mEnded;
  Chat::PlayerArray mFlowing;  // talkers whose input is unbroken
  bool mLocalEcho = false;
  bool mHeadsetConnected = false;
  Chat::ConfigTransport mTransport;
  uint32_t mBreaks[Chat::kPlayers] = {};

  Snd::StreamSourceProducer mEncoded;
  Snd::StreamPacket mEncodedPackets[kEncodedPackets];
  uint8_t mEncodedData[kEncodedPackets][kEncodedBytes] = {};
  Snd::StreamSourceProducer mRings[Chat::kPlayers];
  Snd::StreamPacket mRingPackets[Chat::kPlayers][kRingPackets];
  uint8_t mRingData[Chat::kPlayers][kRingPackets][kDeliverBytes] = {};

  static Snd::ListSingle sList;
  static Chat::PlayerArray sConnected;
  static Chat::PlayerArray sHasHeadset;
  static Chat::PlayerArray sPlayerTeams[Chat::kTeams];
  static ClientStatus sClientStatus[Chat::kPlayers];
  static float sTimeSinceLastVoicePacket[Chat::kPlayers];
  static bool sNetGameEnabled;
  static uint32_t sDrained;
  static uint32_t sRefused;
};

class GameChat {
 public:
  // Creates no participant on this platform.
  static void Create(bool) {}
  // Stops and deletes every participant, then frees what voice chat holds.
  static void Destroy();
  static uint32_t GetCount();
  // Participant i in list order; null past the count.
  static PlayerChat* GetByIndex(uint32_t index);
  static void Update(float dt) { PlayerChat::UpdateAll(dt); }
};
