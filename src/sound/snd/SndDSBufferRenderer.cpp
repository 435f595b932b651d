/*
 * Keeps looping device buffers supplied with packet data and steers them by transport requests.
 * Control starts in StreamRenderer::Update, which hands requests and source values to its
 * DSBufferRenderer; UpdateObject then takes the request, changes state and refills the ring
 * through FillQueue and WriteData. Play and pause requests that cannot be met yet are issued
 * again, so later passes retry them while the buffer fills. The ring counters and the queue have
 * no lock of their own, so code outside the update thread's pass relies on that thread being held
 * still.
 */
#include "sound/snd/SndDSBufferRenderer.h"

#include <algorithm>
#include <cstring>

#include "port/BXDirectSound.h"
#include "sound/snd/SndGlobals.h"
#include "sound/snd/SndEngine.h"
#include "sound/snd/SndListener.h"
#include "sound/snd/SndSampleBankBase.h"
#include "sound/snd/SndSpace.h"

namespace Snd {

std::vector<DSBufferRenderer*> DSBufferRenderer::smRendererList;

namespace {
constexpr const char* kRendererFile = "snddsbufferrenderer";

// Frame size and samples per frame of the formats a renderer plays (PCM only).
uint32_t FrameBytes(uint32_t format) { return std::max<uint32_t>(SampleInfo::GetFrameSize(format), 1); }
// The floor of 1 matters because this value is a divisor in SetFormat, and FrameBytes goes into
// the block size that later divides lengths and offsets.
uint32_t FrameSamples(uint32_t format) {
  return std::max<uint32_t>(SampleInfo::GetSamplesPerFrame(format), 1);
}

// Pause bracket of the engine's update thread.
struct Paused {
  Paused() { Engine::GetThreadUpdate().Pause(false); }
  ~Paused() { Engine::GetThreadUpdate().Resume(); }
  Paused(const Paused&) = delete;
  Paused& operator=(const Paused&) = delete;
};

// The same bracket where the caller does not hold the thread still already (the engine's
// update holds it while it re-formats a voice; a nested pause would wait on itself). The
// update thread walks the device's buffers: none may come or go during its pass.
struct PausedUnlessStill {
  // Remembers whether this bracket did the pausing, so that the destructor resumes just what it
  // paused and an outer bracket stays in force.
  PausedUnlessStill() : mPaused(!Engine::GetThreadUpdate().IsStill()) {
    if (mPaused) Engine::GetThreadUpdate().Pause(false);
  }
  ~PausedUnlessStill() {
    if (mPaused) Engine::GetThreadUpdate().Resume();
  }
  PausedUnlessStill(const PausedUnlessStill&) = delete;
  PausedUnlessStill& operator=(const PausedUnlessStill&) = delete;

 private:
  bool mPaused;
};
}  // namespace

DSBufferRenderer::DSBufferRenderer() {
  Engine::GetThreadUpdate().AddObject(*this);
  Paused paused;
  smRendererList.push_back(this);
}

DSBufferRenderer::~DSBufferRenderer() {
  SetSkip(true);
  {
    Paused paused;
    std::erase(smRendererList, this);
    // Flush issues a play or pause request again according to the state, so the state becomes
    // stopped and pending requests are cleared first.
    node.SetState(SourceTransport::kStopped);
    node.transport.flags &= uint16_t(~SourceTransport::kRequestMask);
    Flush();
    mBuffer.Destroy();
  }
  ReleaseQueue();
  if (GetThreadUpdate()) GetThreadUpdate()->RemoveObject(*this);
}

// Tears the old buffer down before it tries the new one, so a failure leaves no buffer and zeroed
// format fields. A caller that wants to go back must have saved the old values, as
// Engine::SetBassManagement does. A 3D source with more than one channel gets a pan buffer, and
// its 3D values then act through gain and frequency.
bool DSBufferRenderer::SetFormat(uint32_t f, uint32_t c, uint32_t r, bool is3D, float ms, bool,
                                 IDirectSound8* device, uint32_t mask, bool preferSoftware) {
  const bool mono3D = is3D && c == 1;
  if (Engine::GetDSCaps()->dwMaxHwMixingAllBuffers == 0) ms = std::max(ms, 500.0f);
  ms = std::max(ms, Engine::GetMinStreamBufferSizeMs());
  PausedUnlessStill paused;
  Flush();
  mBuffer.Destroy();
  mWrite = mAhead = mAhead2 = 0;
  bool made = false;
  // The output plays no buffer faster than its top rate: a rate from data beyond it (a stream
  // segment or a sample saying billions of frames a second) would size a buffer of gigabytes
  // that plays no differently.
  const uint32_t top = uint32_t(Engine::smSecBufSampleRateMax);
  if (top >= 100 && r > top) r = top;
  if (f && c && r) {
    const uint32_t block = c * FrameBytes(f);
    // A length from the command line or data: whole blocks, never past what a size can hold.
    uint32_t bytes = FloatToUnsigned(ms / 1000.0f * (float(r) / float(FrameSamples(f))) *
                                     float(FrameBytes(f)) * float(c));
    // The sum is made in 64 bits so that rounding up cannot wrap. With 4-byte blocks 17641 becomes
    // 17644, and the cap is 4294967292, the largest multiple of 4 that fits.
    bytes = uint32_t(std::min<uint64_t>((uint64_t(bytes) + block - 1) / block * block, UINT32_MAX / block * block));
    const bool hardware = Engine::GetMixConfig() == Engine::kMixHardware &&
                          ((!preferSoftware && mono3D) || mask != 0);
    const uint32_t flags = (mono3D ? uint32_t(DSBuffer::kCtrl3D) : uint32_t(DSBuffer::kCtrlPan)) | 0x100A0u |
                           (hardware ? uint32_t(DSBuffer::kLocHardware) : uint32_t(DSBuffer::kLocSoftware));
    made = mBuffer.Create(mPreConverted, f, c, r, bytes, mono3D,
                          Engine::smHardwareEffectsAvailable && mono3D, flags, false, true,
                          device, mask, true);
    if (made) {
      // Read back from the buffer, because block size and length must describe what was created
      // rather than what was asked for.
      mBuffer.GetFormat(format, channels, rate);
      mBufferSize = mBuffer.GetSize();
      mBlockSize = channels * FrameBytes(format);
      // Five milliseconds of data: 44100 Hz with 4-byte blocks gives 882 bytes. If that exceeds a
      // third of a short buffer, the threshold becomes 0 and UpdateObject no longer waits for an
      // advance.
      mMinAdvance = uint32_t(float(rate) * 0.005f * float(mBlockSize));
      if (mMinAdvance > mBufferSize / 3) mMinAdvance = 0;
      values.Set3D(is3D);
      Flush();
    }
  }
  if (!made) {
    format = channels = rate = 0;
    mBufferSize = 0;
  }
  return made;
}

bool DSBufferRenderer::Set3DMode(bool is3D, uint32_t) {
  return SetFormat(format, channels, rate, is3D, GetBufferSizeMs(), false, nullptr, 0, false);
}

// Playing time at the current pitch: 17640 bytes in 4-byte blocks of one sample at 44100 Hz last
// 100 ms, or 50 ms at pitch 2. A pitch of zero or less counts as 1.
float DSBufferRenderer::GetBufferSizeMs() const {
  if (!mBlockSize || !rate) return 0.0f;
  const float pitch = values.source.pitch > 0.0f ? values.source.pitch : 1.0f;
  return 1000.0f * (float(mBufferSize) / float(mBlockSize) * float(FrameSamples(format))) /
         (float(rate) * pitch);
}

void DSBufferRenderer::RequestPlay() {
  if (!(node.transport.flags & SourceTransport::kPositionSet)) node.transport.position = 0;
  node.Request(SourceTransport::kPlaying);
}

void DSBufferRenderer::FillQueue() {
  // A full queue stops the filling: a packet taken from the input is never dropped.
  while (mQueued < kQueueSlots) {
    StreamPacket* p = input.GetPacket();
    if (!p) break;
    // The queue is a ring: with the head at slot 3 and two packets held, the next goes to slot (3
    // + 2) % 4 = 1.
    mQueue[(mHead + mQueued) % kQueueSlots] = p;
    ++mQueued;
  }
}

void DSBufferRenderer::ReleaseQueue() {
  while (mQueued > 0) {
    ReleasePacket(mQueue[mHead]);
    mQueue[mHead] = nullptr;
    mHead = (mHead + 1) % kQueueSlots;
    --mQueued;
  }
  mHead = 0;
  mReadOffset = 0;
}

// One pass on the update thread: the pending request is turned into a state change, then the ring
// is topped up. Topping up also runs while a start is pending, which is how the buffer reaches the
// level that the start waits for.
void DSBufferRenderer::UpdateObject() {
  const SourceTransport::PlayState request = node.TakeRequest();
  const auto stopDevice = [this] {
    if (mBuffer.IsPlaying()) {
      mBuffer.Stop();
      mBuffer.SetPosition(0);
    }
  };
  if (request == SourceTransport::kStopped) {
    node.transport.position = 0;
    node.SetState(SourceTransport::kStopped);
    Flush();
    node.TakeRequest();  // the flush re-issues nothing for a stopped renderer
    stopDevice();
    node.SetStarved(false);
  } else if (request == SourceTransport::kPaused) {
    stopDevice();
    // A pause completes only with a full buffer or the stream's end written. Until then the state
    // is pausing and the request is issued again, while the refill below goes on.
    if (mAhead >= mBufferSize || (mEndFlags & (kEndSegment | kEndLast))) {
      node.SetState(SourceTransport::kPaused);
      node.SetStarved(false);
    } else {
      node.SetState(SourceTransport::kPausing);
      node.Request(SourceTransport::kPaused);
    }
  } else if (request == SourceTransport::kPlaying) {
    // Half a buffer must be ready, 8820 of 17640 bytes for example; a stream shorter than that
    // gets through by its end flag.
    if (mBuffer.Exists() && (mAhead >= mBufferSize / 2 || (mEndFlags & (kEndSegment | kEndLast)))) {
      if (values.Is3D() && source3D.position) {
        // The room the buffer starts in, and its send to the effect slot before it sounds: the
        // device routes it by the send it has when it starts.
        room.current.flags |= SourceI3DL2::kReevaluate;
        const Space* space = source3D.listener ? source3D.listener->space : &Space::smDefaultSpace;
        room.Update(space, *source3D.position, false);
      }
      Engine::SetupDirectSoundEffects(room.current, mBuffer);
      // Not deferred, because the buffer may sound at once and deferred settings wait for the
      // engine's commit.
      UpdateBufferParameters(false);
      mBuffer.ResetGainInterpolation();
      mBuffer.ResetFrequencyInterpolation();
      bool playing = mBuffer.IsPlaying();
      if (!playing) playing = mBuffer.Play(mPreConverted, true, 0xFFFFFFFFu, true, true);
      if (playing) {
        node.SetState(SourceTransport::kPlaying);
        mEndFlags &= uint8_t(~kEndReached);
      } else {
        RequestPlay();
      }
    } else {
      RequestPlay();
    }
  }

  const SourceTransport::PlayState state = node.GetState();
  const bool wanted = state == SourceTransport::kPlaying || state == SourceTransport::kPausing ||
                      node.transport.QueryDesiredPlayState() == SourceTransport::kPlaying;
  if (!mBuffer.Exists() || !wanted || !mBufferSize) return;

  const bool devicePlays = mBuffer.IsPlaying();
  const uint32_t cursor = mBuffer.GetPosition() % mBufferSize;
  // Bytes played since the last refill, with the wrap folded in: size 17640, last cursor 17000 and
  // cursor 1000 give 1640. Passes must come more often than the buffer plays once around, or a
  // whole lap goes unseen.
  const uint32_t advance = (cursor + mBufferSize - mLastPlay) % mBufferSize;
  // Returns without storing the cursor, so small advances add up until the threshold is reached.
  if (devicePlays && advance < mMinAdvance) return;
  FillQueue();
  mAhead = mAhead > advance ? mAhead - advance : 0;
  mAhead2 = mAhead2 > advance ? mAhead2 - advance : 0;
  mLastPlay = cursor;
  // Nothing is pending and the device stands still, so writing restarts at the point from which it
  // will play.
  if (mAhead == 0 && mAhead2 == 0 && !devicePlays) mWrite = cursor;
  uint32_t distance = (cursor + mBufferSize - mWrite) % mBufferSize;
  // Equal positions mean either a full or an empty ring; mAhead tells which in the next step.
  if (distance == 0) distance = mBufferSize;
  // Silence moves the write position but is not counted in mAhead, so the distance to the cursor
  // must limit the write as well. With size 17640, cursor 1000, write position 5000 and mAhead
  // 2000, the smaller of 15640 and 13640 is used; the larger would run 2000 bytes past the cursor.
  const uint32_t space = std::min(mBufferSize - std::min(mAhead, mBufferSize), distance);
  if (space > 0) {
    if (mBuffer.Second()) {
      WriteSplit(space);
    } else if (BXCoreAudioBuffer* b = mBuffer.First()) {
      void* p1 = nullptr;
      void* p2 = nullptr;
      uint32_t n1 = 0, n2 = 0;
      if (!Engine::Failed(b->Lock(mWrite, space, &p1, &n1, &p2, &n2), kRendererFile, 360)) {
        // The locked range can wrap into two pieces. The second is filled only when the first is
        // full, and the write position advances by the bytes written, not by those locked.
        uint32_t written = WriteData(static_cast<uint8_t*>(p1), n1, state);
        if (written == n1 && p2) written += WriteData(static_cast<uint8_t*>(p2), n2, state);
        mWrite = (mWrite + written) % mBufferSize;
        b->Unlock(p1, n1, p2, n2);
      }
    }
  }
  if (devicePlays && (mEndFlags & kStopAtEnd)) {
    if ((node.IsStarving() || (mEndFlags & kEndReached)) &&
        node.transport.QueryDesiredPlayState() != SourceTransport::kStopped) {
      // The nested call carries the stop out at once, finds the device stopped and does not nest
      // further. The play request after it lets the renderer start again when enough new data has
      // arrived.
      node.Request(SourceTransport::kStopped);
      UpdateObject();
      RequestPlay();
    }
  }
}

void DSBufferRenderer::WriteSplit(uint32_t bytes) {
  // Interleaved frames are written into a block, then each channel onto its own bus.
  BXCoreAudioBuffer* halves[2] = {mBuffer.First(), mBuffer.Second()};
  // The frame is cut in two, so offsets halve for each bus. With 4-byte frames, write position 400
  // is byte 200 of either half, and the second channel of frame 3 moves from byte 14 of the block
  // to byte 6 of its locked range.
  const uint32_t sampleBytes = mBlockSize / 2;
  if (!sampleBytes) return;
  bytes -= bytes % mBlockSize;
  if (mSplit.size() < bytes) mSplit.resize(bytes);
  const uint32_t written = WriteData(mSplit.data(), bytes, node.GetState());
  const uint32_t frames = written / mBlockSize;
  for (uint32_t c = 0; c < 2; ++c) {
    void* p1 = nullptr;
    void* p2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    if (Engine::Failed(halves[c]->Lock(mWrite / 2, frames * sampleBytes, &p1, &n1, &p2, &n2), kRendererFile, 420)) {
      continue;
    }
    for (uint32_t i = 0; i < frames; ++i) {
      const uint32_t at = i * sampleBytes;
      uint8_t* to = at < n1 ? static_cast<uint8_t*>(p1) + at : static_cast<uint8_t*>(p2) + (at - n1);
      std::memcpy(to, mSplit.data() + size_t(i) * mBlockSize + c * sampleBytes, sampleBytes);
    }
    halves[c]->Unlock(p1, n1, p2, n2);
  }
  mWrite = (mWrite + frames * mBlockSize) % mBufferSize;
}

// Returns fewer bytes than asked in one case: a playing renderer still has data ahead and its
// stream has not ended. Otherwise the remainder becomes silence, which counts as written but not
// in mAhead.
uint32_t DSBufferRenderer::WriteData(uint8_t* destination, uint32_t bytes,
                                     SourceTransport::PlayState state) {
  uint32_t written = 0;
  while (written < bytes) {
    if (mQueued == 0) FillQueue();
    if (mQueued > 0) {
      StreamPacket* p = mQueue[mHead];
      // A packet with no bytes left copies nothing but still reaches the end handling below, so
      // its flags take effect and the loop moves on.
      const uint32_t n = std::min(p->size > mReadOffset ? p->size - mReadOffset : 0, bytes - written);
      std::memcpy(destination + written, p->data + mReadOffset, n);
      node.SetStarved(false);
      written += n;
      mAhead += n;
      mAhead2 += n;
      mReadOffset += n;
      if (mReadOffset >= p->size) {
        // The end flags describe the packet finished last: a later one without them clears them
        // again.
        mEndFlags = uint8_t((mEndFlags & ~(kEndSegment | kEndLast)) |
                            ((p->flags & StreamPacket::kEndOfSegment) ? kEndSegment : 0) |
                            ((p->flags & StreamPacket::kLast) ? kEndLast : 0));
        node.transport.position = p->position;
        mQueue[mHead] = nullptr;
        mHead = (mHead + 1) % kQueueSlots;
        --mQueued;
        p->Release();
        mReadOffset = 0;
      }
      continue;
    }
    if (state == SourceTransport::kPlaying) {
      // Written data still ahead of the cursor: wait for more rather than fill with silence.
      if (mAhead > 0 && !(mEndFlags & (kEndSegment | kEndLast))) break;
      // Reached once the real data has been played. After an end mark the end is recorded, and a
      // last packet also requests the stop; without a mark this is an underrun and the node is
      // marked starved.
      if (mAhead2 == 0 && (mEndFlags & kStopAtEnd)) {
        if (mEndFlags & (kEndSegment | kEndLast)) {
          mEndFlags |= kEndReached;
          if (mEndFlags & kEndLast) node.Request(SourceTransport::kStopped);
          mEndFlags &= uint8_t(~(kEndSegment | kEndLast));
        } else if (!(mEndFlags & kEndReached)) {
          node.SetStarved(true);
        }
      }
    }
    std::memset(destination + written, 0, bytes - written);
    written = bytes;
  }
  return written;
}

// Leaves an empty, silent ring and keeps just the stop-at-end flag. Because the written data is
// lost, a playing or paused renderer asks for its state again and refills first; a stopped one
// asks for nothing.
void DSBufferRenderer::Flush() {
  if (mBuffer.IsPlaying()) {
    mBuffer.Stop();
    mBuffer.SetPosition(0);
  }
  for (BXCoreAudioBuffer* b : {mBuffer.First(), mBuffer.Second()}) {
    if (!b) continue;
    void* p = nullptr;
    uint32_t n = 0;
    if (!Engine::Failed(b->Lock(0, b->description.bufferSize, &p, &n, nullptr, nullptr), kRendererFile, 520)) {
      std::memset(p, 0, n);
      b->Unlock(p, n, nullptr, 0);
    }
  }
  ReleaseQueue();
  mLastPlay = mWrite = mAhead = mAhead2 = 0;
  mEndFlags &= kStopAtEnd;
  switch (node.GetState()) {
    case SourceTransport::kPlaying:
      RequestPlay();
      break;
    case SourceTransport::kPaused:
    case SourceTransport::kPausing:
      node.Request(SourceTransport::kPaused);
      break;
    default:
      break;
  }
}

void DSBufferRenderer::UpdateGain(float gain) {
  mBuffer.SetGain(gain * values.source.gain);
  mBuffer.SetPan(values.source2D.pan);
}

// For a 3D source the volume is a product of its 3D gain, the room's estimate and the source gain.
// Pitch is set as a frequency: 44100 Hz at pitch 1.5 gives 66150, before the 3D pitch factor.
void DSBufferRenderer::UpdateBufferParameters(bool deferred) {
  values.source.flags &= uint8_t(~Source::kPitchChanged);
  const float pitch = values.source.pitch;
  if (!values.Is3D()) {
    mBuffer.SetFrequency(mPreConverted, FloatToUnsigned(float(rate) * pitch));
    UpdateGain(1.0f);
    return;
  }
  if (!source3D.listener) {
    source3D.flags |= Source3D::kSearchListener;
    source3D.DetermineClosestListener();
  }
  if (source3D.listener && source3D.listener->space) {
    room.Update(source3D.listener->space, *source3D.position,
                node.GetState() == SourceTransport::kPlaying);
  }
  if (mBuffer.Has3D()) {
    _DS3DBUFFER parameters{};
    Engine::Calculate3DParams(source3D, parameters);
    mBuffer.Set3DParams(parameters, deferred);
  }
  float g = 0.0f;
  source3D.CalculateGain(g);
  if (mBuffer.GetPropertySet() && channels == 1) {
    // The room's send goes to the device through the buffer's property set.
    const uint16_t changed = room.current.flags & SourceI3DL2::kAllChanged;
    // The change bits are cleared as they are taken, so an unchanged room causes no property calls
    // on later frames.
    room.current.flags &= uint16_t(~SourceI3DL2::kAllChanged);
    if (changed) Engine::SetupDirectSoundEffects(room.current, mBuffer);
  }
  // The device's rooms do not dull the direct path: obstruction and occlusion stay in the gain.
  g *= room.current.CalculateGainEstimate();
  mBuffer.SetGain(g * values.source.gain);
  mBuffer.SetFrequency(mPreConverted, FloatToUnsigned(float(rate) * pitch * source3D.CalculatePitch()));
}

void DSBufferRenderer::UpdateParameters() {
  for (DSBufferRenderer* r : smRendererList) {
    if (r->mBuffer.Exists() && r->node.GetState() == SourceTransport::kPlaying) {
      r->UpdateBufferParameters(true);
    }
  }
}

// ---- StreamRenderer ----

StreamRenderer::~StreamRenderer() { mRenderer.reset(); }

// The buffer renderer pulls from this object, whose GetPacket passes the pull on to its own input.
// It survives a refused format, so a later call can try again. If no renderer is made, the format
// is merely stored and reported as accepted.
bool StreamRenderer::SetFormat(uint32_t f, uint32_t c, uint32_t r, bool is3D, uint32_t mask,
                               float ms) {
  channelMask = mask;
  const uint32_t mix = Engine::GetMixConfig();
  if (!mRenderer && mix >= Engine::kMixSoftware && mix <= Engine::kMixSoftwareBuffers &&
      Engine::HasOutput()) {
    mRenderer.emplace();
    mRenderer->input = {this, 0};
  }
  if (mRenderer && !mRenderer->SetFormat(f, c, r, is3D, ms, false, nullptr, mask, false)) {
    format = channels = rate = 0;
    return false;
  }
  format = f;
  channels = c;
  rate = r;
  values.Set3D(is3D);
  return true;
}

void StreamRenderer::Flush() {
  if (mRenderer) mRenderer->Flush();
}

void StreamRenderer::Update() {
  const SourceTransport::PlayState request = node.TakeRequest();
  DSBufferRenderer* r = GetRenderer();
  if (r) {
    if (request == SourceTransport::kPlaying) {
      if (node.transport.flags & SourceTransport::kPositionSet) {
        r->node.transport.SetPosition(node.transport.position);
      } else {
        r->node.transport.position = 0;
      }
      r->node.Request(SourceTransport::kPlaying);
    } else if (request != SourceTransport::kNone) {
      r->node.Request(request);
    }
  }
  // The position serves one request; a later play request without a new position starts at 0.
  node.transport.flags &= uint16_t(~SourceTransport::kPositionSet);
  if (values.Is3D()) {
    source3D.flags |= Source3D::kSearchListener;
    source3D.DetermineClosestListener();
  }
  if (!r) return;
  // 3D control is fixed when a buffer is created, so a change of mode needs a new buffer.
  if (r->Is3D() != values.Is3D()) r->Set3DMode(values.Is3D(), channelMask);
  r->source3D.CopyParameters(source3D);
  r->values.source2D.pan = values.source2D.pan;
  r->values.source2D.flags |= Source2D::kPanChanged;
  r->values.source.gain = values.source.gain;
  r->values.source.flags |= Source::kGainChanged;
  // Just the Doppler bit is taken over; the renderer keeps its other property flags.
  r->values.properties3D.flags = uint8_t((r->values.properties3D.flags & ~Source3D::Properties::kDoppler) |
                                         (values.properties3D.flags & Source3D::Properties::kDoppler));
  // UpdateBufferParameters derives the frequency from this, so a new rate changes the playing
  // speed without a new buffer.
  r->rate = rate;
  r->values.source.pitch = values.source.pitch;
  r->values.source.flags |= Source::kPitchChanged;
}

}  // namespace Snd
