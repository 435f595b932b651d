/*
 * Runs a stream through a media object and queues the results in the packet ring inherited from
 * StreamSourceProducer. GetPacket calls Update when the ring is empty; Update asks Collect for
 * input, delivers a block once the object has finished the one before, then fetches output. The
 * memory behind mHeld and mCollect has to stay untouched until the object reports its input
 * complete. mEnd carries the end flags from the input side to the output packet that finishes the
 * block.
 */
#include "sound/snd/SndStreamDSDMO.h"

#include <cmath>
#include <cstring>

#include "sound/snd/SndSampleBankBase.h"

namespace Snd {

// The nine DirectSound effect classes: chorus, compressor, distortion, echo, flanger, gargle,
// I3DL2 reverb, parametric equaliser, Waves reverb. Compared by their first word.
const _GUID directSoundFXIDs[9] = {
    {0xEFE6629C, 0x81F7, 0x4281, {0xBD, 0x91, 0xC9, 0xD6, 0x04, 0xA9, 0x5A, 0xF6}},
    {0xEF011F79, 0x4000, 0x406D, {0x87, 0xAF, 0xBF, 0xFB, 0x3F, 0xC3, 0x9D, 0x57}},
    {0xEF114C90, 0xCD1D, 0x484E, {0x96, 0xE5, 0x09, 0xCF, 0xAF, 0x91, 0x2A, 0x21}},
    {0xEF3E932C, 0xD40B, 0x4F51, {0x8C, 0xCF, 0x3F, 0x98, 0xF1, 0xB2, 0x9D, 0x5D}},
    {0xEFCA3D92, 0xDFD8, 0x4672, {0xA6, 0x03, 0x74, 0x20, 0x89, 0x4B, 0xAD, 0x98}},
    {0xDAFD8210, 0x5711, 0x4B91, {0x9F, 0xE3, 0xF7, 0x5B, 0x7A, 0xE2, 0x79, 0xBF}},
    GUID_DSFX_STANDARD_I3DL2REVERB,
    {0x120CED89, 0x3BF4, 0x4173, {0xA1, 0x32, 0x3C, 0xB4, 0x06, 0xCF, 0x32, 0x31}},
    {0x87FC0268, 0x9A55, 0x4360, {0x95, 0xAA, 0x00, 0x4A, 0x1D, 0x9D, 0xE2, 0x6C}},
};

namespace {
bool IsDirectSoundEffect(const _GUID& id) {
  for (const _GUID& fx : directSoundFXIDs) {
    if (BXSameId(fx, id)) return true;
  }
  return false;
}

// At most this many packets' worth of work in one update, so that an input that never runs
// dry cannot hold the update thread.
constexpr int kMaxRounds = 64;
}  // namespace

bool StreamDSDMO::CreateDMO(const _GUID& classId, const StreamFormat& input, const StreamFormat& output) {
  mDMO.Destroy();
  if (!mDMO.Create(classId, &input, &output)) {
    mAlignment = mMinInput = mOutBlock = 0;
    return false;
  }
  mInBlock = input.channels * SampleInfo::GetFrameSize(input.format);
  mMinInput = 0;
  if (IsDirectSoundEffect(classId) && mInBlock) {
    // 160 ms of input in whole frames.
    const auto bytes = uint32_t(0.16 * double(mInBlock) * double(input.rate));
    // The cast cuts off fractions of a byte, so the size is rounded up to a whole frame: with
    // 4-byte frames at 11111 Hz, 7111 bytes become 7112.
    mMinInput = (bytes + mInBlock - 1) / mInBlock * mInBlock;
  }
  mAlignment = 1;
  mOutBlock = output.channels * SampleInfo::GetFrameSize(output.format);
  return true;
}

void StreamDSDMO::SetInputBuffer(void* buffer, uint32_t bytes) {
  Flush();
  if (buffer && bytes > 0 && mAlignment < 1) mAlignment = 1;
  mCollectSize = mAlignment ? mAlignment * (bytes / mAlignment) : 0;
  mCollect.SetBuffer(static_cast<uint8_t*>(buffer), mCollectSize);
}

// Drops the held input, the partly collected block and the queued output. Clearing mEnd matters as
// well: flags left from the old stream would end the next one early.
void StreamDSDMO::Flush() {
  mHeld.Flush();
  mCollect.Reset();
  mOut.Reset();
  StreamSourceProducer::Flush();
  mEnd = 0;
}

StreamPacket* StreamDSDMO::GetPacket(uint32_t) {
  StreamPacket* p = StreamSourceProducer::GetPacket(0);
  if (!p) {
    Update();
    p = StreamSourceProducer::GetPacket(0);
  }
  // The stop is requested only as the last packet leaves the ring. The next Update takes the
  // request and flushes, so an earlier one would lose queued output.
  if (p && (p->flags & StreamPacket::kLast)) node.Request(SourceTransport::kStopped);
  return p;
}

bool StreamDSDMO::Collect(bool& inputCame) {
  if (!mHeld.GetPacket()) mHeld.SetPacket(input.GetPacket());
  StreamPacket* p = mHeld.GetPacket();
  inputCame = p != nullptr;
  const uint16_t ends = p ? uint16_t(p->flags & StreamPacket::kSegmentFlags) : 0;
  const uint8_t endFlags = uint8_t(((ends & StreamPacket::kEndOfSegment) ? kEndSegment : 0) |
                                   ((ends & StreamPacket::kLast) ? kEndLast : 0));
  if (!mCollect.GetBuffer() || !mCollectSize) {
    // Without a collection buffer the packet goes over as it is, once.
    if (!p || mHeld.GetDataLeft(p->size) == 0) return false;
    mEnd |= endFlags;
    return true;
  }
  // A full block takes no more input until Update resets it, and what does not fit stays in mHeld:
  // two 600-byte packets fill a 1000-byte block and leave 200 bytes for the next.
  if (p && mCollect.GetOffset() < mCollectSize) {
    mHeld.UpdateOffset(p->size, mCollect.Write(mHeld.GetData(), mHeld.GetDataLeft(p->size)));
    if (mHeld.GetDataLeft(p->size) == 0) {
      if (ends) {
        // The stream's end: the block is completed with silence.
        const uint32_t rest = mCollect.GetDataLeft();
        std::memset(mCollect.GetData(), 0, rest);
        mCollect.UpdateOffset(rest);
        mEnd |= endFlags;
      }
      mHeld.Flush();
    }
  }
  return mCollect.GetOffset() >= mCollectSize;
}

void StreamDSDMO::Update() {
  if (node.UpdateNode(true)) Flush();
  const SourceTransport::PlayState state = node.GetState();
  // While pausing, work goes on until the ring has no free packet, and only then does the node
  // count as paused.
  if (state == SourceTransport::kPausing) {
    if (!GetReadPacket()) {
      node.SetState(SourceTransport::kPaused);
      return;
    }
  } else if (state != SourceTransport::kPlaying) {
    return;
  }
  for (int round = 0; round < kMaxRounds; ++round) {
    StreamPacket* out = GetReadPacket();
    if (!out) return;
    bool inputCame = false;
    const bool ready = Collect(inputCame);
    if (ready && mDMO.IsInputDataComplete()) {
      if (mCollect.GetBuffer() && mCollectSize) {
        mDMO.DeliverInputData(mCollect.GetBuffer(), mCollectSize);
      } else {
        StreamPacket* p = mHeld.GetPacket();
        const uint32_t left = mHeld.GetDataLeft(p->size);
        mDMO.DeliverInputData(mHeld.GetData(), left);
        mHeld.UpdateOffset(p->size, left);  // handed over; released once the object is done
      }
      // Notes that the block with the end has gone to the object, so that output of an earlier
      // block does not take the end flags.
      if (mEnd & (kEndSegment | kEndLast)) mEnd |= kEndDelivered;
    }
    const uint32_t room = GetPacketBufferSize() - mOut.GetOffset();
    const uint32_t produced = mDMO.GetOutputData(mOut.GetData(*out), room);
    const bool complete = mDMO.IsInputDataComplete();
    // Output closes the segment only if the object has also used up its input; otherwise more from
    // the same block may follow.
    const bool carriesEnd = produced && complete && (mEnd & kEndDelivered);
    if (complete) {
      if (mCollect.GetBuffer() && mCollect.GetOffset() >= mCollectSize) mCollect.Reset();
      if (StreamPacket* p = mHeld.GetPacket(); p && mHeld.GetDataLeft(p->size) == 0) mHeld.Flush();
    }
    if (produced) {
      mOut.UpdateOffset(GetPacketBufferSize(), produced);
      const uint32_t bytes = mOut.GetOffset();
      const uint32_t frames = mOutBlock ? bytes / mOutBlock : 0;
      PacketComplete(out, bytes, frames, carriesEnd && (mEnd & kEndLast), carriesEnd && (mEnd & kEndSegment),
                     node.transport.position);
      if (carriesEnd) mEnd = 0;
      node.transport.position += frames;
      mOut.Reset();
    } else if (!inputCame) {
      return;
    }
  }
}

}  // namespace Snd
