#pragma once
// GameChat and PlayerChat: voice chat between the players of a network session. GameChat is the
// front the game talks to; PlayerChat is one local participant: it sends its encoded voice to the
// players it talks to, receives and orders the voice of the players it listens to, and negotiates
// who talks to whom with the configuration messages of ChatMessages.h.
//
// GameChat::Create makes one participant for the local player when a network game runs on a
// machine with a sound output (never on a dedicated server, never with "/nosound"). Its capture
// chain reads the microphone through the capture hooks the program installs (the device, or a
// file standing in for it): automatic gain, voice activity (silence is not sent; a talk spurt
// ends with a segment end), the LPC-10 encoder in packets of at most 81 bytes (12 frames). Each
// remote talker's voice lands in a ring of its own, taken by its sequence numbers: the packet
// expected is taken; one out of turn is dropped (the talker's mixer input made discontinuous),
// and one early by 1 to 7 (the packets before it lost) moves the number expected past it; after
// 0.25 s without a packet taken, the next is taken whatever its number, so packets forged with
// far-off numbers keep no talker from being heard for longer. The wait ages with the frames'
// time, however many packets come meanwhile. A packet at the stream position of one of the
// talker's last 32 taken (a duplicate, a replay) is dropped as if it never came: it is never
// played, and moves neither the numbers expected nor the wait; a forged position far ahead makes
// none of his later packets look like one. Each
// ring feeds an LPC-10 decoder into one input of the participant's mixer, whose output is
// resampled to the output's rate and handed to the playVoice hook (no hook: nothing pulls the
// rings, they keep the received bytes). The headset watch follows the capture device: gone for
// over 1.6 s, listening is suspended until it returns.
//
// A packet too short for its header, naming a slot, team or message type outside the tables,
// with flags the format never sets or with more voice bytes than one delivery takes is dropped
// with a warning, as if it never came; so is one whose header names a talker that the sending
// machine does not hold (its own slot, or a slot of another player at its address): nobody
// speaks, changes teams or stops listening for another player. A flood of them writes a few lines a second (with or
// without a participant): the rest are counted in the next line.
//
// Record and playback: what voice chat takes from outside passes through the frame journal
// (core/VekJournal.h). The received packets do so in the transport; the microphone's answers
// (whether it opened, each read's count and samples) and each encoded packet's size, flags and
// position do so here, so a replay never touches the device and sends and hears what the
// recording did. Value checks follow each frame of voice chat, the sends to clients and the
// configuration messages' timer. Game thread only: the participant's nodes are its own, not
// the update thread's.

#include <cstdint>

#include "sound/ChatMessages.h"
#include "sound/snd/SndList.h"
#include "sound/snd/SndSpandspLpc10.h"
#include "sound/snd/SndStreamCodec.h"
#include "sound/snd/SndStreamMixer.h"
#include "sound/snd/SndStreamNode.h"
#include "sound/snd/SndStreamPacket.h"
#include "sound/snd/SndStreamVoiceNodes.h"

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
  static constexpr uint32_t kEncodedBytes = 81;   // three 27-byte groups: what one delivery takes
  static constexpr uint32_t kCaptureRate = 8000;  // Hz, 16-bit mono
  static constexpr uint32_t kCapturePackets = 8;
  static constexpr uint32_t kCaptureBytes = 360;  // one LPC-10 frame of samples
  static constexpr uint32_t kDecodedPackets = 2;  // per remote talker
  static constexpr uint32_t kDecodedBytes = 4 * Snd::StreamLPC10Decoder::kFrameBytes;
  static constexpr uint32_t kMixBytes = 720;
  static constexpr uint32_t kOutputRate = 44100;  // what playVoice takes, stereo float
  static constexpr uint32_t kResampledBytes = 4096;
  static constexpr float kHeadsetGrace = 1.6f;    // seconds without the capture device
  static constexpr float kSpurtEnd = 0.6f;        // seconds without voice that end a talk spurt

  // The per-player record of the sequence numbers.
  static constexpr int kRecentPositions = 32;  // positions of a talker's packets a replay is checked against
  struct ClientStatus {
    float reorderTimer = 0.0f;  // seconds a newer packet of the player has waited for its turn
    uint8_t nextSend = 0;       // the next number to send to the player, 0 to 15
    uint8_t expected = 0;       // the number expected from the player next
    bool waiting = false;       // a newer packet was refused since the last one taken
    // Stream positions of the player's packets last taken (recentCount of them), the oldest
    // overwritten first at recentNext.
    uint32_t recent[kRecentPositions] = {};
    uint8_t recentCount = 0;
    uint8_t recentNext = 0;
  };
  static constexpr int kLogLinesPerSecond = 4;  // warnings of the receive path

  // The participant's team, set from its player's character when that hook is installed.
  static inline int (*characterTeam)(int slot) = nullptr;
  // Whether voice is enabled in the settings (null: enabled).
  static inline bool (*voiceEnabled)() = nullptr;
  // The microphone: open (true) or close (false); false when there is none.
  static inline bool (*captureOpen)(bool on) = nullptr;
  // Up to max samples (16-bit, kCaptureRate, mono) captured since the last read; -1: it is gone.
  static inline int32_t (*captureRead)(int16_t* out, uint32_t max) = nullptr;
  // What the listeners hear: interleaved stereo frames at kOutputRate, added to the output.
  // Unset, nothing plays the received voice.
  static inline void (*playVoice)(const float* interleaved, uint32_t frames) = nullptr;
  // The headset came back: the program resets its voice option from the profile.
  static inline void (*headsetConnected)() = nullptr;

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
  Snd::StreamSourceProducer& GetEncoderOutput() { return mEncoder; }
  uint32_t GetEncoderQueuedPackets() const { return mEncoder.GetNumQueuedPackets(); }
  // Starts the capture chain on the microphone (captureOpen); false without one. The headset
  // watch follows it from then on.
  bool StartCapture();
  // Binds the participant to the local player's slot as soon as the session gives one, and
  // then starts its capture (StartCapture).
  void FollowLocalPlayer() {
    mFollowLocalPlayer = true;
    mCaptureOnJoin = true;
  }
  bool IsHeadsetConnected() const { return mHeadsetConnected; }
  bool IsListening() const { return mListening; }
  const Snd::StreamCapture& GetCapture() const { return mCapture; }
  // Samples of voice handed to playVoice in talk spurts heard to their end (kSpurtEnd of quiet
  // after), and their sum of squares (full scale 1).
  uint64_t GetPlayedSamples() const { return mPlayedSamples; }
  double GetPlayedEnergy() const { return mPlayedEnergy; }
  // A talker's received voice, in order (slot outside 0..49: talker 0's).
  Snd::StreamSourceProducer& GetTalkerOutput(int slot) { return mRings[ValidSlot(slot) ? slot : 0]; }
  // Received packets waiting in all talkers' rings.
  uint32_t GetMixerQueuedPackets() const;
  // How often a talker's input was broken (silence, a refused packet, a removal).
  uint32_t GetBreakCount(int slot) const { return ValidSlot(slot) ? mBreaks[slot] : 0; }

  // One frame of voice chat: connections, silence, the received packets, every participant.
  static void UpdateAll(float dt);
  // Forgets network play, the sequence numbers and the teams of every player.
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
  // Early voice packets held back for their turn, over all talkers.
  static int GetHeldCount() { return Chat::NetStreamPacket::GetNumAllocated(); }
  static const Snd::ListSingle& GetList() { return sList; }
  // Chat packets taken off the queue and those refused as malformed, since the program began.
  static uint32_t GetDrainedCount() { return sDrained; }
  static uint32_t GetRefusedCount() { return sRefused; }
  // What one frame of voice chat did (UpdateAll's last): the value its checkpoint records.
  struct FrameCounts {
    uint32_t participants = 0;
    uint32_t drained = 0;    // chat packets taken off the queue
    uint32_t refused = 0;    // of those, malformed
    uint32_t delivered = 0;  // voice packets that reached a participant's ring
    uint32_t sent = 0;       // voice network packets made
  };
  static const FrameCounts& GetFrameCounts() { return sFrame; }
  // The microphone through the frame journal: the device's answers are recorded, or, in a
  // replay, taken from the recording without touching the device. Open(false) closes it (never
  // in a replay, which opened nothing).
  static bool OpenCapture(bool on);
  static int32_t ReadCapture(int16_t* out, uint32_t max);

 private:
  static bool ValidSlot(int slot) { return slot >= 0 && slot < Chat::kPlayers; }
  static bool NetworkEnabled();
  static void UpdateConnections();
  static void ReceiveConfig();
  static void ReceiveVoice();
  static void ReorderVoicePackets(float dt);
  // Whether a packet of the talker is a new one: its position none of his last ones taken.
  static bool IsNewVoice(int source, uint32_t position);
  // A warning of the receive path, while its budget lasts.
  [[gnu::format(printf, 1, 2)]] static void ReceiveWarning(const char* format, ...);
  // Hands a talker's voice to the target in turn; true when it was accepted.
  static void Deliver(PlayerChat& target, int source, Snd::StreamPacket& voice, int number);
  void Forget(int slot);
  void Break(int slot);
  void WatchHeadset(float dt);
  void Playback(float dt);
  void Answer(int to, int sequence, Chat::Config::Msg type) const;
  // An encoded packet's size, flags and position through the frame journal; false (with a
  // warning) when a recording gives a size the packet cannot hold.
  static bool JournalEncoded(Snd::StreamPacket& packet);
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
  bool mFollowLocalPlayer = false;  // takes the local player's slot once it is known
  bool mCaptureOnJoin = false;      // then starts the capture
  bool mHeadsetWatch = false;
  bool mHeadsetConnected = false;
  bool mListening = true;
  float mHeadsetMissing = 0.0f;  // seconds
  float mReopenTimer = 0.0f;     // seconds to the next try at the microphone
  ChatPreset mSavedReceivePreset = kEveryone;
  Chat::PlayerArray mSavedReceive;
  Chat::ConfigTransport mTransport;
  uint32_t mBreaks[Chat::kPlayers] = {};
  uint64_t mPlayedSamples = 0;
  double mPlayedEnergy = 0.0;
  uint64_t mSpurtSamples = 0;  // of the talk spurt being heard
  float mQuietTime = 0.0f;      // seconds since the mixer last gave voice
  double mSpurtEnergy = 0.0;

  // The capture chain, producers before their consumers (which let go of packets first).
  Snd::StreamPacket mCapturePackets[kCapturePackets];
  uint8_t mCaptureData[kCapturePackets][kCaptureBytes] = {};
  Snd::StreamCapture mCapture;
  Snd::StreamAGC mAgc;
  Snd::StreamVAD mVad;
  Snd::StreamPacket mEncodedPackets[kEncodedPackets];
  uint8_t mEncodedData[kEncodedPackets][kEncodedBytes] = {};
  Snd::SpandspLpc10 mAnalysis;
  Snd::StreamLPC10Encoder mEncoder;

  // The playback chains: ring, decoder, one mixer input each; then the resampler.
  Snd::StreamPacket mRingPackets[Chat::kPlayers][kRingPackets];
  uint8_t mRingData[Chat::kPlayers][kRingPackets][kDeliverBytes] = {};
  Snd::StreamSourceProducer mRings[Chat::kPlayers];
  Snd::StreamPacket mDecodedPackets[Chat::kPlayers][kDecodedPackets];
  uint8_t mDecodedData[Chat::kPlayers][kDecodedPackets][kDecodedBytes] = {};
  Snd::SpandspLpc10Synthesis mSynthesis[Chat::kPlayers];
  Snd::StreamLPC10Decoder mDecoders[Chat::kPlayers];
  Snd::StreamNodeConnection mMixerInputs[Chat::kPlayers];
  int32_t mGains[2 * Chat::kPlayers] = {};
  int32_t mMix[kMixBytes / 2] = {};
  Snd::StreamPacket mMixPackets[2];
  uint8_t mMixData[2][kMixBytes] = {};
  Snd::StreamPacketIO mCursors[Chat::kPlayers];
  uint32_t mOffsets[Chat::kPlayers] = {};
  Snd::StreamMixer mMixer;
  uint8_t mResampled[kResampledBytes] = {};
  Snd::StreamResampler mResampler;

  static Snd::ListSingle sList;
  static Chat::PlayerArray sConnected;
  static Chat::PlayerArray sHasHeadset;
  static Chat::PlayerArray sPlayerTeams[Chat::kTeams];
  static ClientStatus sClientStatus[Chat::kPlayers];
  static float sTimeSinceLastVoicePacket[Chat::kPlayers];
  static bool sNetGameEnabled;
  static uint32_t sDrained;
  static uint32_t sRefused;
  static FrameCounts sFrame;
  static float sClock;  // seconds of frames since voice chat was last destroyed: the warnings' clock
};

class GameChat {
 public:
  // The local player's participant, when a network game runs with a sound output and this is
  // no dedicated server (once: an existing participant stays).
  static void Create(bool);
  // Stops and deletes every participant, then frees what voice chat holds.
  static void Destroy();
  static uint32_t GetCount();
  // Participant i in list order; null past the count.
  static PlayerChat* GetByIndex(uint32_t index);
  // One frame of voice chat, then its value checkpoint.
  static void Update(float dt);
};
