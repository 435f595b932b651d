/*
 * Carries voice between the players of a network game. A participant pulls its microphone through
 * gain, activity detection and an encoder, and sends the packets to the slots that are both its
 * targets and willing to listen; arriving voice is copied into a ring per talker, then decoded,
 * mixed and resampled for playback. Configuration messages settle who talks to whom, driven by
 * presets and teams. UpdateAll runs the frame in a fixed order: connections, received packets,
 * then the participants. Connection, team and sequence state is static and shared by all
 * participants, and outside input passes through the frame journal so that a replay sees the same
 * values.
 */
#include "sound/GameChat.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/VekError.h"
#include "core/VekJournal.h"
#include "core/VekValues.h"
#include "net/transport/NetComm.h"
#include "core/VekLogBound.h"
#include "net/transport/NetPacket.h"
#include "sound/GameSound.h"
#include "sound/snd/SndEngine.h"
#include "sound/snd/SndEngineBase.h"

Snd::ListSingle PlayerChat::sList;
// The slots seen connected by the last UpdateConnections, which compares them with the transport's
// present state to find who joined and who left.
Chat::PlayerArray PlayerChat::sConnected;
Chat::PlayerArray PlayerChat::sHasHeadset;
Chat::PlayerArray PlayerChat::sPlayerTeams[Chat::kTeams];
// Indexed by slot and used in both directions: nextSend numbers the voice going to that slot,
// while the other fields follow the voice coming from it.
PlayerChat::ClientStatus PlayerChat::sClientStatus[Chat::kPlayers];
// Seconds since voice last came from the slot, or was last sent by it when the talker is local.
// UpdateAll ages the entries and breaks the input of a talker who stays silent for longer than
// kSilence.
float PlayerChat::sTimeSinceLastVoicePacket[Chat::kPlayers] = {};
bool PlayerChat::sNetGameEnabled = false;
uint32_t PlayerChat::sDrained = 0;
uint32_t PlayerChat::sRefused = 0;
PlayerChat::FrameCounts PlayerChat::sFrame;
// The sum of the dt values given to UpdateAll. The limit on warning lines is measured against it
// and not against a wall clock.
float PlayerChat::sClock = 0.0f;

namespace {

// The slots of a set, lowest first.
template <typename Fn>
void ForEachSlot(const Chat::PlayerArray& set, Fn fn) {
  for (int slot = 0; slot < Chat::kPlayers; ++slot) {
    if (set.Exists(slot)) fn(slot);
  }
}

template <typename Fn>
void ForEachParticipant(Fn fn) {
  Snd::ForEachObject<PlayerChat>(PlayerChat::GetList(), fn);
}

// A replay: the outside input comes from the frame journal's recording.
bool Replaying() {
  const VekJournal* frame = VekJournal::Get(kJournalFrame);
  return frame != nullptr && frame->Mode() == kJournalPlayback;
}

// The most samples one capture read passes through the journal (one record holds 2,048 bytes).
constexpr uint32_t kMaxCaptureRead = 1024;

VekLogBound gReceiveLines{PlayerChat::kLogLinesPerSecond, 1.0};

// Whether the machine a chat packet came from holds the slot its header names as the talker:
// that slot itself, or another player slot of the same address (a second local player there).
// A packet that speaks for somebody else's slot could stop his voice reaching us, move him to
// another team or put words in his mouth.
bool FromItsTalker(const NetPacket& packet, int source) {
  const int peer = packet.GetPeer();
  if (peer == source) return true;
  if (!NetComm::IsConnected(source) || !NetComm::IsConnected(peer)) return false;
  const sockaddr_in* from = NetCommP::GetAddr(peer);
  const sockaddr_in* talker = NetCommP::GetAddr(source);
  // The port counts as well as the address, since machines behind one address translator share the
  // address and differ in the port.
  return from != nullptr && talker != nullptr && from->sin_addr.s_addr == talker->sin_addr.s_addr &&
         from->sin_port == talker->sin_port;
}

}  // namespace

// ---- the participant ----

PlayerChat::PlayerChat() {
  // The chain is wired back to front: a node names its source, and data moves when the consumer at
  // the end asks for it. The packet arrays and buffers are members of this object, so the nodes
  // must have let go of them before it is destroyed.
  mLink.object = this;
  sList.AddTail(mLink);
  // Capture: microphone, gain, activity, encoder. The microphone starts with StartCapture.
  for (uint32_t i = 0; i < kCapturePackets; ++i) mCapturePackets[i].data = mCaptureData[i];
  mCapture.SetPackets(kCaptureBytes, mCapturePackets, kCapturePackets);
  mCapture.SetRead(ReadCapture);
  mAgc.input.source = &mCapture;
  mVad.input.source = &mAgc;
  for (uint32_t i = 0; i < kEncodedPackets; ++i) mEncodedPackets[i].data = mEncodedData[i];
  mEncoder.SetPackets(kEncodedBytes, mEncodedPackets, kEncodedPackets);
  mEncoder.input.source = &mVad;
  mEncoder.SetAnalysis(&mAnalysis);
  mAgc.node.Request(Snd::SourceTransport::kPlaying);
  mVad.node.Request(Snd::SourceTransport::kPlaying);
  mEncoder.node.Request(Snd::SourceTransport::kPlaying);
  // Playback: each talker's ring through its decoder into the mixer, then to the output rate.
  mMixer.inputs.SetConnectionArray(mMixerInputs, Chat::kPlayers);
  for (int s = 0; s < Chat::kPlayers; ++s) {
    for (uint32_t i = 0; i < kRingPackets; ++i) mRingPackets[s][i].data = mRingData[s][i];
    mRings[s].SetPackets(kDeliverBytes, mRingPackets[s], kRingPackets);
    for (uint32_t i = 0; i < kDecodedPackets; ++i) mDecodedPackets[s][i].data = mDecodedData[s][i];
    mDecoders[s].SetPackets(kDecodedBytes, mDecodedPackets[s], kDecodedPackets);
    mDecoders[s].input.source = &mRings[s];
    mDecoders[s].SetSynthesis(&mSynthesis[s]);
    mDecoders[s].node.Request(Snd::SourceTransport::kPlaying);
    mMixer.inputs.Connect(&mDecoders[s], 0, uint32_t(s));
  }
  mMixer.SetChannels(1, 1);
  for (uint32_t i = 0; i < 2; ++i) mMixPackets[i].data = mMixData[i];
  mMixer.SetPackets(kMixBytes, mMixPackets, 2);
  mMixer.SetMixBuffer(mMix);
  mMixer.SetGainArray(mGains);
  mMixer.SetPacketArray(mCursors, mOffsets);
  mMixer.node.Request(Snd::SourceTransport::kPlaying);
  mResampler.input.source = &mMixer;
  mResampler.SetBuffer(mResampled, kResampledBytes);
  // Input samples per output sample in 16.16 fixed point: equal rates would give 0x10000, and an
  // output rate four times the capture rate 0x4000. The product is formed in 64 bits so that it
  // cannot overflow before the division.
  mResampler.SetStep(uint32_t(uint64_t(kCaptureRate) * 0x10000 / kOutputRate));
  mResampler.node.Request(Snd::SourceTransport::kPlaying);
}

PlayerChat::~PlayerChat() {
  // Must come before Stop, which clears mHeadsetWatch and with it the knowledge that the
  // microphone was opened here.
  if (mHeadsetWatch) OpenCapture(false);
  Stop();
  // Consumers let go of what they hold before their producers go.
  mResampler.Flush();
  mMixer.Flush();
  for (Snd::StreamLPC10Decoder& d : mDecoders) d.Reset();
  mEncoder.SetAnalysis(nullptr);
  mLink.Remove();
}

// Opening goes through the journal: a live run asks the device and records the answer, a replay
// leaves the device alone and takes the recorded one. Closing has no answer to record, so it stays
// outside the journal and returns false.
bool PlayerChat::OpenCapture(bool on) {
  if (!on) {
    if (!Replaying() && captureOpen) captureOpen(false);
    return false;
  }
  uint8_t opened = 0;
  if (!Replaying()) opened = captureOpen && captureRead && captureOpen(true) ? 1 : 0;
  VekJournal::PassThrough(opened);
  return opened != 0;
}

// Returns the number of samples written to out, 0 when none are ready, or -1 when the device is
// gone. The count passes through the journal before the samples because a replay needs it to know
// how many samples to take.
int32_t PlayerChat::ReadCapture(int16_t* out, uint32_t max) {
  max = std::min(max, kMaxCaptureRead);
  int32_t n = -1;  // a replay whose recording ran out: the device is gone until it is tried again
  const bool replaying = Replaying();
  if (!replaying) {
    n = captureRead ? captureRead(out, max) : -1;
    n = std::clamp(n, int32_t(-1), int32_t(max));
  }
  VekJournal::PassThrough(n);
  // Checked after the journal, since a replayed count is not bounded by the clamp above and a
  // larger one would write past the end of out.
  if (n < -1 || n > int32_t(max)) {
    VEK_WARN("voice chat: the journal gives %d captured samples where at most %u fit; none taken", n, max);
    return 0;
  }
  if (n > 0) {
    if (replaying) std::fill(out, out + n, int16_t(0));  // a recording cut short leaves silence
    VekJournal::PassThrough(out, n * int32_t(sizeof *out));
  }
  return n;
}

// Replaces the packet's size, segment flags and position with the journal's values, so that a
// replay cuts and numbers its voice as the recorded run did. The voice bytes themselves are not
// journaled. False means the size would exceed the packet's buffer; the packet is then left
// unchanged and the caller must drop it.
bool PlayerChat::JournalEncoded(Snd::StreamPacket& packet) {
  uint32_t size = packet.size;
  uint16_t flags = uint16_t(packet.flags & Snd::StreamPacket::kSegmentFlags);
  uint32_t position = packet.position;
  VekJournal::PassThrough(size);
  VekJournal::PassThrough(flags);
  VekJournal::PassThrough(position);
  if (size > kEncodedBytes) {
    VEK_WARN("voice chat: the journal gives an encoded packet of %u bytes where at most %u fit; not sent", size,
             kEncodedBytes);
    return false;
  }
  packet.size = size;
  // Just the segment bits are taken from the journal; the packet's other flags belong to the live
  // packet and are kept.
  packet.flags = uint16_t((packet.flags & ~Snd::StreamPacket::kSegmentFlags) | (flags & Snd::StreamPacket::kSegmentFlags));
  packet.position = position;
  return true;
}

bool PlayerChat::StartCapture() {
  // If the microphone does not open here, the headset watch is not started either, so WatchHeadset
  // makes no further attempts on its account.
  if (!OpenCapture(true)) return false;
  mCapture.node.Request(Snd::SourceTransport::kPlaying);
  mHeadsetWatch = true;
  mReopenTimer = 1.0f;  // just opened: the watch waits for its first read
  return true;
}

PlayerChat* PlayerChat::FindByID(int playerIndex) {
  // Participants that have no slot yet carry -1. Refusing invalid numbers here keeps a search for
  // -1 from finding one of them.
  if (!ValidSlot(playerIndex)) return nullptr;
  PlayerChat* found = nullptr;
  ForEachParticipant([&](PlayerChat* p) {
    if (!found && p->mSlot == playerIndex) found = p;
  });
  return found;
}

bool PlayerChat::NetworkEnabled() {
  return GameSoundHooks::networkEnabled != nullptr && GameSoundHooks::networkEnabled();
}

void PlayerChat::SetID(int slot) {
  mSlot = ValidSlot(slot) ? slot : -1;
  if (mSlot >= 0 && mTeam >= 0 && mTeam < Chat::kTeams) sPlayerTeams[mTeam].Add(mSlot);
  // Forced because the team has not changed: without it SetTeam would return at once, and the
  // other players would not be told the team of the new slot.
  SetTeam(mTeam, -1, true);
}

// Records the team locally, then schedules a kTeam message to the one destination, or to all
// reachable slots when destination is negative. A team outside 0 to kTeams - 1 is still stored in
// mTeam, but puts the slot in no team set. With force the messages go out even if the team is
// unchanged, which is how newcomers and headset changes are announced.
void PlayerChat::SetTeam(int team, int destination, bool force) {
  if (!force && team == mTeam) return;
  if (mSlot >= 0) {
    for (Chat::PlayerArray& set : sPlayerTeams) set.Remove(mSlot);
    if (team >= 0 && team < Chat::kTeams) sPlayerTeams[team].Add(mSlot);
  }
  mTeam = team;
  if (!NetworkEnabled()) return;
  if (destination >= 0) {
    mTransport.MsgSchedule(Chat::Config::kTeam, destination);
    return;
  }
  for (int p = 0; p < Chat::kPlayers; ++p) {
    if (p == mSlot && !mLocalEcho) continue;
    if (FindByID(p) || NetComm::IsConnected(p)) mTransport.MsgSchedule(Chat::Config::kTeam, p);
  }
}

void PlayerChat::RebuildTeams() {
  // The other players' teams are dropped on purpose of the new preset: the next configuration
  // message that names a sender's team then counts as a team change, and ReceiveConfigMsg applies
  // the preset to that sender.
  for (Chat::PlayerArray& set : sPlayerTeams) set.RemoveAll();
  if (mSlot >= 0 && mTeam >= 0 && mTeam < Chat::kTeams) sPlayerTeams[mTeam].Add(mSlot);
}

void PlayerChat::SetSendPreset(ChatPreset preset) {
  // Where voice is switched off, any preset asked for becomes kNobody, so ApplyPresets adds no
  // targets.
  mSendPreset = voiceEnabled && !voiceEnabled() ? kNobody : preset;
  RebuildTeams();
}

void PlayerChat::SetReceivePreset(ChatPreset preset) {
  mReceivePreset = preset;
  RebuildTeams();
}

// Starts listening to a talker. One on this machine is told directly, by entering this slot in its
// mAccepted; one elsewhere is sent a scheduled kListen, and its ReceiveConfigMsg makes the same
// entry there.
void PlayerChat::ReceivePlayerAdd(int slot) {
  if (!ValidSlot(slot)) return;
  mReceive.Add(slot);
  if (PlayerChat* local = FindByID(slot)) {
    if (mSlot >= 0) local->mAccepted.Add(mSlot);
  } else if (NetworkEnabled()) {
    mTransport.MsgSchedule(Chat::Config::kListen, slot);
  }
}

// The reverse of ReceivePlayerAdd. The input is broken first so that the mixer does not join old
// voice to whatever the slot says later. The message to a remote talker carries team -1, which its
// receiver reads as "not stated" and replaces with the team it already knows.
void PlayerChat::ReceivePlayerRemove(int slot) {
  if (!ValidSlot(slot)) return;
  Break(slot);
  mReceive.Remove(slot);
  if (PlayerChat* local = FindByID(slot)) {
    if (mSlot >= 0) {
      local->mAccepted.Remove(mSlot);
      local->Break(mSlot);
    }
  } else if (NetworkEnabled() && mSlot >= 0) {
    // Sent at once, not scheduled: the talker stops sending whether or not it answers.
    Chat::Config(mSlot, slot, 0, Chat::Config::kStopListening, mHeadsetConnected, -1).SendConfig(SendNetPacket);
  }
}

void PlayerChat::Stop() {
  // The nodes take their stops at their next update; what waits in the rings goes now.
  for (Snd::StreamNode* node : {&mCapture.node, &mAgc.node, &mVad.node, &mEncoder.node, &mMixer.node}) {
    node->Request(Snd::SourceTransport::kStopped);
  }
  for (Snd::StreamLPC10Decoder& d : mDecoders) d.node.Request(Snd::SourceTransport::kStopped);
  mEncoder.StreamSourceProducer::Flush();
  for (Snd::StreamSourceProducer& ring : mRings) ring.Flush();
  mEnded.RemoveAll();
  mFlowing.RemoveAll();
  mHeadsetWatch = false;
}

void PlayerChat::Break(int slot) {
  if (!ValidSlot(slot)) return;
  mMixer.Discontinuity(uint32_t(slot), false);
  // Remove reports whether the slot was flowing, so a break is counted once per stretch of voice,
  // however often the silence check in UpdateAll calls this.
  if (mFlowing.Remove(slot)) ++mBreaks[slot];
}

void PlayerChat::Forget(int slot) {
  mSendTargets.Remove(slot);
  mAccepted.Remove(slot);
  mReceive.Remove(slot);
  Break(slot);
}

uint32_t PlayerChat::GetMixerQueuedPackets() const {
  uint32_t n = 0;
  for (const Snd::StreamSourceProducer& ring : mRings) n += ring.GetNumQueuedPackets();
  return n;
}

// Takes over one reference to the packet and releases it on every path, so a caller that goes on
// using the packet must call AddRef first. The voice is copied into the talker's ring; when the
// ring has no free packet, the rest is dropped.
void PlayerChat::ReceivePacket(Snd::StreamPacket& packet, int source) {
  if (!ValidSlot(source)) {
    packet.Release();
    return;
  }
  if (packet.flags & Snd::StreamPacket::kEndOfSegment) mEnded.Add(source);
  if (packet.size > kDeliverBytes) {
    packet.Release();
    return;
  }
  Snd::StreamSourceProducer& ring = mRings[source];
  for (uint32_t offset = 0; offset < packet.size;) {
    Snd::StreamPacket* out = ring.GetReadPacket();
    if (!out) break;
    const uint32_t n = std::min(kDeliverBytes, packet.size - offset);
    std::memcpy(out->data, packet.data + offset, n);
    offset += n;
    const bool final = offset == packet.size;
    // The fourth value is the decoded length: four LPC-10 frames of 54 bits fill 27 bytes and
    // stand for 4 x 180 = 720 samples, so 54 bytes give 1440. The end marks go on the final piece
    // alone.
    ring.PacketComplete(out, n, n * 720 / 27, final && (packet.flags & Snd::StreamPacket::kLast),
                        final && (packet.flags & Snd::StreamPacket::kEndOfSegment), packet.position);
    mFlowing.Add(source);
    ++sFrame.delivered;
  }
  packet.Release();
}

void PlayerChat::Answer(int to, int sequence, Chat::Config::Msg type) const {
  Chat::Config(mSlot, to, sequence, type, mHeadsetConnected, mTeam).SendConfig(SendNetPacket);
}

// Being a target is not enough to be sent voice: Update also wants the slot in mAccepted. A local
// player's consent is read off directly; a remote one is asked with kTalk.
void PlayerChat::AddSendTarget(int slot) {
  mSendTargets.Add(slot);
  PlayerChat* local = FindByID(slot);
  if (!local) {
    mTransport.MsgSchedule(Chat::Config::kTalk, slot);
  } else if (local->ReceivePlayerEnabled(mSlot)) {
    mAccepted.Add(slot);
  }
}

// Brings the send and receive sets in line with the presets for one player. The two team presets
// both add and remove; kChosen and kNobody leave existing entries alone, so choices made by hand
// survive a team message.
void PlayerChat::ApplyPresets(int source, int sourceTeam) {
  // An unknown team (-1) is not the same team, even when mTeam is -1 too: such a player is wanted
  // by kOtherTeams and not by kOwnTeam.
  const bool sameTeam = sourceTeam >= 0 && sourceTeam == mTeam;
  auto wanted = [&](ChatPreset preset, bool already) {
    switch (preset) {
      case kEveryone: return true;
      case kOwnTeam: return sameTeam;
      case kOtherTeams: return !sameTeam;
      case kChosen: return already;
      case kNobody: break;
    }
    return false;
  };
  if (wanted(mSendPreset, mSendTargets.Exists(source))) {
    AddSendTarget(source);
  } else if (mSendPreset == kOwnTeam || mSendPreset == kOtherTeams) {
    mSendTargets.Remove(source);
  }
  if (wanted(mReceivePreset, mReceive.Exists(source))) {
    // The test for an existing entry keeps repeated team messages from scheduling a new kListen
    // each time.
    if (!mReceive.Exists(source)) ReceivePlayerAdd(source);
  } else if ((mReceivePreset == kOwnTeam || mReceivePreset == kOtherTeams) && mReceive.Exists(source)) {
    ReceivePlayerRemove(source);
  }
}

void PlayerChat::ReceiveConfigMsg(const Chat::Config& config) {
  const int source = config.GetSourcePlayerID();
  if (!ValidSlot(source)) return;
  const int sequence = config.GetSequenceNumber(mSlot);
  if (config.GetHeadsetConnected()) {
    sHasHeadset.Add(source);
  } else {
    sHasHeadset.Remove(source);
  }
  int team = config.GetSourceTeamID();
  bool teamChanged = false;
  // A slot is removed from all the team sets before it enters one, so a player who changes sides
  // is not counted in two teams.
  if (team >= 0 && team < Chat::kTeams && !sPlayerTeams[team].Exists(source)) {
    for (Chat::PlayerArray& set : sPlayerTeams) set.Remove(source);
    sPlayerTeams[team].Add(source);
    teamChanged = true;
  }
  // The sender did not state a team, so the one remembered from earlier messages is used; it stays
  // negative if there is none.
  if (team < 0) {
    for (int t = 0; t < Chat::kTeams; ++t) {
      if (sPlayerTeams[t].Exists(source)) team = t;
    }
  }
  const Chat::Config::Msg type = config.GetMessageType();
  // Comes before the switch, so that a kTalk is answered from mReceive as the presets have just
  // left it. The acknowledgement kTeamAck carries the answerer's team as well, so one exchange
  // teaches both sides.
  if (teamChanged || type == Chat::Config::kTeam || type == Chat::Config::kTeamAck) ApplyPresets(source, team);
  switch (type) {
    case Chat::Config::kTalk:
      Answer(source, sequence, mReceive.Exists(source) ? Chat::Config::kTalkYes : Chat::Config::kTalkNo);
      break;
    case Chat::Config::kListen:
      // This entry is what lets voice flow to a remote listener. A kTalkYes merely settles the
      // pending question and adds nothing to mAccepted.
      mAccepted.Add(source);
      Answer(source, sequence, Chat::Config::kListenAck);
      break;
    case Chat::Config::kTeam: Answer(source, sequence, Chat::Config::kTeamAck); break;
    case Chat::Config::kTalkYes: mTransport.MsgAck(Chat::Config::kTalk, source, sequence, false); break;
    case Chat::Config::kTalkNo:
      mTransport.MsgAck(Chat::Config::kTalk, source, sequence, false);
      mAccepted.Remove(source);
      break;
    case Chat::Config::kListenAck: mTransport.MsgAck(Chat::Config::kListen, source, sequence, false); break;
    case Chat::Config::kStopListening:
      mTransport.MsgAck(Chat::Config::kTalk, source, sequence, true);
      mAccepted.Remove(source);
      break;
    case Chat::Config::kTeamAck: mTransport.MsgAck(Chat::Config::kTeam, source, sequence, false); break;
    case Chat::Config::kNone: break;
  }
}

// Uses the capture node's state as the sign of a headset. While it is stopped, the microphone is
// tried about once a second; after kHeadsetGrace without it, the receive set and preset are put
// aside and listening ends. When the headset returns, the last block restores both. Without a
// watch the first part is skipped and resume stays true.
void PlayerChat::WatchHeadset(float dt) {
  bool resume = true;
  if (mHeadsetWatch) {
    if (mCapture.node.GetState() == Snd::SourceTransport::kStopped) {
      // Gone (or not yet started): try the microphone again now and then.
      mReopenTimer -= dt;
      if (mReopenTimer <= 0.0f) {
        mReopenTimer = 1.0f;
        if (OpenCapture(true)) mCapture.node.Request(Snd::SourceTransport::kPlaying);
      }
    }
    const bool connected = mCapture.node.GetState() != Snd::SourceTransport::kStopped;
    if (connected) {
      if (!mHeadsetConnected) {
        mHeadsetConnected = true;
        // Changes no team: the forced call schedules kTeam messages, and the transport sends them
        // with mHeadsetConnected now true.
        SetTeam(mTeam, -1, true);
        if (headsetConnected) headsetConnected();
      }
      mAgc.input.source = &mCapture;
    } else {
      mHeadsetConnected = false;
      resume = false;
      if (mListening) {
        if (mHeadsetMissing <= kHeadsetGrace) {
          mHeadsetMissing += dt;
        } else {
          // Nobody to hear with: stop listening until the headset is back.
          mSavedReceivePreset = mReceivePreset;
          mSavedReceive = mReceive;
          // Breaks every input before the set is emptied, as the loop needs the set to know which
          // inputs to break.
          ForEachSlot(mReceive, [&](int slot) { Break(slot); });
          mReceive.RemoveAll();
          mReceivePreset = kNobody;
          RebuildTeams();
          mListening = false;
        }
      }
    }
  }
  if (!mListening && resume) {
    // The saved slots go through the same two routes as in ReceivePlayerAdd, a direct entry for a
    // local talker and a kListen for a remote one, because a talker may have dropped this slot in
    // the meantime.
    ForEachSlot(mSavedReceive, [&](int slot) {
      mReceive.Add(slot);
      if (PlayerChat* local = FindByID(slot)) {
        if (mSlot >= 0) local->mAccepted.Add(mSlot);
      } else if (NetworkEnabled()) {
        mTransport.MsgSchedule(Chat::Config::kListen, slot);
      }
    });
    mSavedReceive.RemoveAll();
    mReceivePreset = mSavedReceivePreset;
    mHeadsetMissing = 0.0f;
    mListening = true;
  }
}

void PlayerChat::Playback(float dt) {
  if (!playVoice) return;  // nothing plays: the rings keep what arrived
  bool produced = false;
  // Asking the resampler is what drives the playback chain: it pulls from the mixer, which pulls
  // from the decoders, which empty the rings.
  while (Snd::StreamPacket* p = mResampler.GetPacket(0)) {
    const uint32_t count = p->size / 2;
    float out[2 * (kResampledBytes / 2)];
    for (uint32_t i = 0; i < count; ++i) {
      int16_t s;
      std::memcpy(&s, p->data + size_t(i) * 2, 2);
      // The mixer sums its inputs at half level (room for several talkers at once).
      const float v = std::clamp(float(s) / 16384.0f, -1.0f, 1.0f);
      // The one mixed channel is written to left and right. A sample of 8192 becomes 0.5, 16384
      // becomes 1.0, and louder sums are clamped there. The samples are read with memcpy because
      // the packet's data is a byte buffer.
      out[2 * i] = out[2 * i + 1] = v;
      mSpurtEnergy += double(v) * v;
    }
    p->Release();
    if (!count) continue;
    mSpurtSamples += count;
    produced = true;
    playVoice(out, count);
  }
  // Quiet time restarts with any sound, so pauses shorter than kSpurtEnd stay within one spurt.
  // The level logged at its end is the root of the mean square: a steady 0.5 adds 0.25 per sample
  // and gives 0.5 again.
  mQuietTime = produced ? 0.0f : mQuietTime + dt;
  if (mSpurtSamples && mQuietTime > kSpurtEnd) {
    // A talk spurt heard to its end.
    VEK_WARNING(VuvWarning::kInform, "voice chat: player %d heard %.2f s of voice (rms %.3f)", mSlot,
                double(mSpurtSamples) / kOutputRate, std::sqrt(mSpurtEnergy / double(mSpurtSamples)));
    mPlayedSamples += mSpurtSamples;
    mPlayedEnergy += mSpurtEnergy;
    mSpurtSamples = 0;
    mSpurtEnergy = 0.0;
  }
}

void PlayerChat::Update(float dt) {
  if (mSlot < 0 && mFollowLocalPlayer) {
    // The local player's slot is known once the session is joined.
    const int local = NetComm::GetLocalIndex(0);
    if (ValidSlot(local)) SetID(local);
  }
  // Without a slot there is no number to send under, so capture, headset watch and messages all
  // wait until the session has given one.
  if (mSlot < 0) return;
  if (mCaptureOnJoin) {
    // The microphone opens once the session is joined: inside the recorded frames, so that a
    // replay takes the recorded answer.
    mCaptureOnJoin = false;
    StartCapture();
  }
  if (characterTeam) {
    const int team = characterTeam(mSlot);
    // A negative answer leaves the last known team in place, for instance while the hook has no
    // team to give.
    if (team >= 0) SetTeam(team, -1, false);
  }
  WatchHeadset(dt);
  // The capture chain runs as the encoder pulls it.
  mCapture.Update();
  mAgc.Update();
  mVad.Update();
  mEncoder.Update();
  // The encoder's packets go to the players this one talks to who agreed to listen; to itself
  // only with local echo, or without network play.
  while (Snd::StreamPacket* packet = mEncoder.GetPacket(0)) {
    if (!JournalEncoded(*packet)) {
      packet->Release();
      continue;
    }
    Chat::PlayerArray targets;
    // Both sides must agree: with send targets 1, 2 and 3 and accepted slots 2, 3 and 5, the voice
    // goes to 2 and 3.
    ForEachSlot(mSendTargets, [&](int slot) {
      if (mAccepted.Exists(slot)) targets.Add(slot);
    });
    if (mLocalEcho || !NetworkEnabled()) {
      targets.Add(mSlot);
    } else {
      targets.Remove(mSlot);
    }
    SendStreamPacket(*packet, mSlot, targets);
    packet->Release();
  }
  // Runs last, so that messages scheduled earlier in this frame are already in the transport's
  // hands when it sends.
  mTransport.Update(dt, mSlot, mTeam, mHeadsetConnected, SendNetPacket);
}

// ---- the network ----

void PlayerChat::SendStreamPacket(Snd::StreamPacket& packet, int source, Chat::PlayerArray targets) {
  if (!ValidSlot(source)) return;
  sTimeSinceLastVoicePacket[source] = 0.0f;
  // Each local receiver gets a reference of its own, since ReceivePacket releases one. Removing
  // the current slot during the walk does no harm, because the walk goes by slot number and does
  // not return to it.
  ForEachSlot(targets, [&](int slot) {
    if (PlayerChat* local = FindByID(slot)) {
      packet.AddRef();
      local->ReceivePacket(packet, source);
      targets.Remove(slot);
    }
  });
  if (!NetworkEnabled() || targets.GetNumPlayers() == 0) return;
  const uint32_t room = uint32_t(NetPacket::kMaxPayload - Chat::kStreamHeaderSize);
  for (uint32_t offset = 0; offset < packet.size;) {
    NetPacket* out = NetPacket::Alloc();
    if (!out) return;  // no packet free: this voice is not sent
    uint8_t sequences[Chat::kPlayers] = {};
    // Numbers are drawn after the packet is allocated, so a failed allocation leaves no gap. They
    // are counted per target, so voice for others leaves none either, and wrap from 15 to 0.
    ForEachSlot(targets, [&](int slot) {
      sequences[slot] = sClientStatus[slot].nextSend;
      sClientStatus[slot].nextSend = uint8_t((sClientStatus[slot].nextSend + 1) % 16);
    });
    // With room for 1000 bytes, 2500 would go out as 1000, 1000 and 500, and the last piece alone
    // would carry the end marks.
    const uint32_t n = std::min(room, packet.size - offset);
    const bool final = offset + n == packet.size;
    const Chat::NetStreamPacketHeader header(source, targets, sequences, packet.position,
                                             final && (packet.flags & Snd::StreamPacket::kLast),
                                             final && (packet.flags & Snd::StreamPacket::kEndOfSegment));
    NetPacket::BeginWrite(out);
    header.Write(*out);
    out->Write(reinterpret_cast<const char*>(packet.data + offset), int(n));
    NetPacket::EndWrite(out);
    offset += n;
    ++sFrame.sent;
    SendNetPacketClients(out, kPktVoice, nullptr);
  }
}

// Takes ownership of the packet and frees it on every path. It serves as a template: each
// connected target gets a copy, and without a list of targets the packet's own header supplies
// them.
void PlayerChat::SendNetPacketClients(NetPacket* packet, int kind, const Chat::PlayerArray* targets) {
  if (!packet) return;
  NetPacket::BeginRead(packet);
  Chat::NetPacketHeader header;
  if (!header.Read(*packet)) {
    NetPacket::Free(packet);
    return;
  }
  const Chat::PlayerArray to = targets ? *targets : header.GetTargetPlayerArray();
  VekValues::Check(kValuesFull, int32_t(kind));
  VekValues::Check(kValuesFull, int32_t(to.GetNumPlayers()));
  int32_t copies = 0;
  ForEachSlot(to, [&](int slot) {
    if (!NetComm::IsConnected(slot)) return;
    NetPacket* copy = NetPacket::Copy(packet);
    if (!copy) return;
    ++copies;
    // The copy's header names this target alone, with its own number.
    copy->pos = copy->payloadStart;
    Chat::NetPacketHeader(header.GetSourcePlayerID(), slot, header.GetSequenceNumber(slot)).Write(*copy);
    copy->pos = copy->end;
    if (kind == kPktVoice) {
      NetComm::SendVoice(slot, kind, copy, 32);
    } else {
      NetComm::Send(slot, kind, copy);
    }
  });
  VekValues::Check(kValuesFull, copies);
  NetPacket::Free(packet);
}

// Owns the packet in both cases, which lets it be passed as the send function without the caller
// freeing anything.
void PlayerChat::SendNetPacket(NetPacket* packet, int kind) {
  if (NetworkEnabled()) {
    SendNetPacketClients(packet, kind, nullptr);
  } else {
    NetPacket::Free(packet);
  }
}

float PlayerChat::GetTimeSinceLastVoicePacket(int slot) {
  // An invalid slot reads as 0, the same as a talker heard just now.
  return ValidSlot(slot) ? sTimeSinceLastVoicePacket[slot] : 0.0f;
}

void PlayerChat::UpdateConnections() {
  // Nobody connected and nobody known: nothing can join or leave (a single-player turn).
  const uint8_t* known = sConnected.Bytes();
  const bool noneKnown = std::all_of(known, known + Chat::PlayerArray::kBytes, [](uint8_t b) { return b == 0; });
  if (noneKnown && !NetComm::AnyConnected(Chat::kPlayers)) return;
  for (int p = 0; p < Chat::kPlayers; ++p) {
    const bool connected = NetComm::IsConnected(p);
    if (connected && !sConnected.Exists(p)) {
      // A newcomer learns every participant's team.
      ForEachParticipant([&](PlayerChat* chat) { chat->SetTeam(chat->mTeam, p, true); });
      sConnected.Add(p);
    } else if (!connected && sConnected.Exists(p)) {
      ForEachParticipant([&](PlayerChat* chat) {
        // Both directions are cleared: the participant forgets the slot that left, and if that
        // slot belongs to a local participant, it forgets this one too.
        chat->Forget(p);
        if (PlayerChat* local = FindByID(p)) {
          local->Forget(chat->mSlot);
        } else if (NetworkEnabled() && chat->mSlot >= 0) {
          Chat::Config(chat->mSlot, p, 0, Chat::Config::kStopListening, chat->mHeadsetConnected, -1)
              .SendConfig(SendNetPacket);
        }
      });
      // Removed after all participants have been told, so that the next frame does not treat the
      // slot as leaving again.
      sConnected.Remove(p);
      // Whoever takes the slot next numbers his voice afresh.
      sClientStatus[p] = ClientStatus{};
    }
  }
}

void PlayerChat::ReceiveWarning(const char* format, ...) {
  va_list args;
  va_start(args, format);
  gReceiveLines.WarnV(sClock, "voice chat", "and %d voice chat lines not logged", format, args);
  va_end(args);
}

bool PlayerChat::IsNewVoice(int source, uint32_t position) {
  const ClientStatus& status = sClientStatus[source];
  // The search stops at recentCount, because unused entries hold no real position: without that
  // limit a first packet at position 0 could match a blank entry and pass for a duplicate.
  return std::find(status.recent, status.recent + status.recentCount, position) == status.recent + status.recentCount;
}

void PlayerChat::ReceiveConfig() {
  while (NetPacket* packet = NetComm::Recv(kPktVoiceConfig)) {
    ++sDrained;
    ++sFrame.drained;
    NetPacket::BeginRead(packet);
    Chat::Config config;
    const bool ok = config.Read(*packet);
    // The talker check and the peer number both need the packet, so they are taken before it is
    // freed; config holds its own values from here on.
    const bool own = ok && FromItsTalker(*packet, config.GetSourcePlayerID());
    const int peer = packet->GetPeer();
    NetPacket::Free(packet);
    if (!ok) {
      ++sRefused;
      ++sFrame.refused;
      ReceiveWarning("a configuration packet with a short header, a bad source, team or type; dropped");
      continue;
    }
    if (!own) {
      ++sRefused;
      ++sFrame.refused;
      ReceiveWarning("a configuration packet from destination %d speaks for player %d; dropped", peer,
                     config.GetSourcePlayerID());
      continue;
    }
    Chat::PlayerArray targets = config.GetTargetPlayerArray();
    for (int t = targets.GetPlayerID(true); t >= 0; t = targets.GetPlayerID(true)) {
      if (PlayerChat* local = FindByID(t)) local->ReceiveConfigMsg(config);
    }
  }
}

void PlayerChat::ReceiveVoice() {
  while (NetPacket* packet = NetComm::Recv(kPktVoice)) {
    ++sDrained;
    ++sFrame.drained;
    NetPacket::BeginRead(packet);
    Chat::NetStreamPacketHeader header;
    const bool ok = header.Read(*packet);
    // What remains after the header is the voice. The limit is the size ReceivePacket takes in one
    // delivery, so an oversized packet is refused and counted here and does not reach a ring.
    const int voiceBytes = packet->end - packet->pos;
    if (!ok || voiceBytes > int(kDeliverBytes)) {
      ++sRefused;
      ++sFrame.refused;
      if (ok) {
        ReceiveWarning("a voice packet of %d bytes from player %d where one delivery takes %u; dropped", voiceBytes,
                       header.GetSourcePlayerID(), kDeliverBytes);
      } else {
        ReceiveWarning("a voice packet with a short header, a bad source or bad flags; dropped");
      }
      NetPacket::Free(packet);
      continue;
    }
    const int source = header.GetSourcePlayerID();
    if (!FromItsTalker(*packet, source)) {
      ++sRefused;
      ++sFrame.refused;
      ReceiveWarning("a voice packet from destination %d speaks for player %d; dropped", int(packet->GetPeer()), source);
      NetPacket::Free(packet);
      continue;
    }
    const int number = header.GetSequenceNumber(-1);
    Chat::PlayerArray targets = header.GetTargetPlayerArray();
    for (int t = targets.GetPlayerID(true); t >= 0; t = targets.GetPlayerID(true)) {
      PlayerChat* local = FindByID(t);
      if (!local) continue;
      // A duplicate or a replay: heard already.
      if (!IsNewVoice(source, header.GetPosition())) continue;
      if (local->ReceivePlayerEnabled(source)) {
        ClientStatus& status = sClientStatus[source];
        // How far the number lies past the expected one, modulo 16. Expecting 14 and getting 1
        // gives 3 (14, 15 and 0 are missing); expecting 5 and getting 4 gives 15, a late packet.
        // The added 16 keeps the remainder from going negative.
        const int ahead = (number - status.expected + 16) % 16;
        // Once the wait has lasted kReorderTime, a packet of any number is taken, which lets a
        // stream with a wrong expected number start again.
        if (ahead == 0 || status.reorderTimer >= kReorderTime) {
          Snd::StreamPacket voice;
          header.BuildStreamPacket(voice, *packet);
          Deliver(*local, source, voice, number);
        } else {
          // Out of turn: dropped. Early by 1 to 7 (the packets before it lost), the number
          // expected moves past it; further off (late, or a stranger's), it moves nothing, and
          // the wait goes on until a packet is taken.
          if (ahead <= 7) status.expected = uint8_t((number + 1) % 16);
          // After an early packet the stream resumes quickly: expecting 5 and getting 7 drops 7
          // and expects 8, so an 8 that follows is played. The break tells the mixer that the
          // voice is not continuous there.
          local->Break(source);
          status.waiting = true;
        }
      }
      // Also reached for packets dropped out of turn or from a talker not listened to: it measures
      // whether the player is speaking, not whether he is heard. Duplicates do not get this far.
      sTimeSinceLastVoicePacket[source] = 0.0f;
    }
    NetPacket::Free(packet);
  }
}

// Marks the packet as taken before passing it on: the wait ends, the next number is expected and
// the position joins the recent ones, overwriting the oldest when the list is full.
void PlayerChat::Deliver(PlayerChat& target, int source, Snd::StreamPacket& voice, int number) {
  ClientStatus& status = sClientStatus[source];
  status.reorderTimer = 0.0f;
  status.waiting = false;
  status.expected = uint8_t((number + 1) % 16);
  status.recent[status.recentNext] = voice.position;
  status.recentNext = uint8_t((status.recentNext + 1) % kRecentPositions);
  status.recentCount = uint8_t(std::min(int(status.recentCount) + 1, kRecentPositions));
  // Pays for the release at the end of ReceivePacket. The voice is copied into the ring there, so
  // the network packet behind it may be freed afterwards.
  voice.AddRef();
  target.ReceivePacket(voice, source);
}

// While a talker's packet that came out of turn was the last one refused, the wait ages with
// time, once a frame, until the next packet of any sequence number is taken.
void PlayerChat::ReorderVoicePackets(float dt) {
  for (ClientStatus& status : sClientStatus) {
    if (status.waiting) status.reorderTimer += dt;
  }
}

void PlayerChat::UpdateAll(float dt) {
  // Cleared before anything else, because the receive functions, the deliveries and the sends all
  // add to these counts during the frame.
  sFrame = FrameCounts{};
  sClock += dt;
  UpdateConnections();
  const bool participants = Snd::FirstObject<PlayerChat>(GetList()) != nullptr;
  for (float& t : sTimeSinceLastVoicePacket) t += dt;
  // A silent talker's input breaks once (Break counts only an unbroken input).
  for (int p = 0; participants && p < Chat::kPlayers; ++p) {
    if (sTimeSinceLastVoicePacket[p] > kSilence) ForEachParticipant([&](PlayerChat* chat) { chat->Break(p); });
  }
  sNetGameEnabled = NetworkEnabled();
  if (sNetGameEnabled) {
    // Configuration comes before voice, so that a player accepted or moved to another team in this
    // frame is judged by the new state. Both come before the participants' updates, so voice that
    // has just arrived can be played in the same frame.
    ReceiveConfig();
    ReceiveVoice();
    ReorderVoicePackets(dt);
  }
  ForEachParticipant([&](PlayerChat* chat) {
    ++sFrame.participants;
    // Participants run one after another: voice for a local one later in the list can play in this
    // frame, while one already passed hears it in the next.
    chat->Update(dt);
    chat->Playback(dt);
  });
}

void PlayerChat::Destroy() {
  sNetGameEnabled = false;
  Chat::NetStreamPacket::FreeAll();
  // The next session numbers its voice afresh, hears nobody's silence yet and knows nobody's
  // team until it is told.
  for (ClientStatus& status : sClientStatus) status = ClientStatus{};
  for (Chat::PlayerArray& set : sPlayerTeams) set.RemoveAll();
  gReceiveLines.Reset();
  sClock = 0.0f;
  std::fill(std::begin(sTimeSinceLastVoicePacket), std::end(sTimeSinceLastVoicePacket), 0.0f);
}

// ---- the front ----

void GameChat::Create(bool) {
  // One participant at most is made here, and calling again is harmless. It is created without a
  // slot, which Update supplies once the session is joined. The pointer is not kept: the
  // constructor enters the object in the list, and Destroy deletes it from there.
  if (GetCount() > 0) return;
  if (!GameSoundHooks::networkActive || !GameSoundHooks::networkActive()) return;
  if (GameSoundHooks::isDedicated && GameSoundHooks::isDedicated()) return;
  // Without a sound output ("/nosound") nobody would hear, and no microphone is opened.
  if (!Snd::EngineBase::smOpened || Snd::Engine::GetMixConfig() == Snd::Engine::kMixNoOutput) return;
  auto* chat = new PlayerChat();
  chat->FollowLocalPlayer();
  chat->SetSendPreset(PlayerChat::kEveryone);
  chat->SetReceivePreset(PlayerChat::kEveryone);
}

void GameChat::Update(float dt) {
  PlayerChat::UpdateAll(dt);
  const PlayerChat::FrameCounts& f = PlayerChat::GetFrameCounts();
  // The frame's counts go through the value check after all the work is done, so a replay that
  // handled voice differently shows up in them.
  const std::array<uint32_t, 5> counts = {f.participants, f.drained, f.refused, f.delivered, f.sent};
  VekValues::Check(kValuesFull, counts);
}

// The participants go first, while the static state they use is still in place. A destructor
// unlinks its object, which is what brings the loop to its end.
void GameChat::Destroy() {
  while (PlayerChat* chat = Snd::FirstObject<PlayerChat>(PlayerChat::GetList())) delete chat;
  PlayerChat::Destroy();
}

uint32_t GameChat::GetCount() {
  uint32_t n = 0;
  ForEachParticipant([&](PlayerChat*) { ++n; });
  return n;
}

// Counts in list order, so an index holds until a participant is added or deleted. An index past
// the end gives null.
PlayerChat* GameChat::GetByIndex(uint32_t index) {
  PlayerChat* found = nullptr;
  uint32_t i = 0;
  ForEachParticipant([&](PlayerChat* chat) {
    if (i++ == index) found = chat;
  });
  return found;
}
