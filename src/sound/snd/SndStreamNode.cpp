/*
 * Implements what stream nodes share: reference-counted packets, state changes by request, the
 * producer's packet ring and two splitters. Data is pulled from the consumer's end: GetPacket
 * hands over a packet with a reference, and the consumer's Release lets the slot be filled again.
 * A producer fills what GetReadPacket gives and then queues it with PacketComplete. StreamSplitter
 * gives the same packet to each output, while SubstreamSplitter cuts an input packet into one
 * slice per output without copying samples.
 */
#include "sound/snd/SndStreamNode.h"

#include <cstring>

#include "sound/snd/SndStreamSplitter.h"

namespace Snd {

// --- Packets and cursors -----------------------------------------------------------------------

void StreamPacket::Release() {
  uint16_t count = refCount.load();
  // The loop never takes the count below 0. The local count keeps the value from before the
  // decrement, so 2 or more means that others still hold the packet. The callback runs before size
  // and flags are cleared and can still read them.
  while (count > 0 && !refCount.compare_exchange_weak(count, uint16_t(count - 1))) {
  }
  if (count > 1) return;
  if (callback) callback(this, user);
  size = 0;
  flags = 0;
}

uint32_t BufferIO::Write(const void* source, uint32_t count) {
  // Copies only what fits and returns that amount, so the caller can keep the rest: 600 bytes into
  // a 1000-byte buffer at offset 600 give 400.
  const uint32_t n = count < mSize - mOffset ? count : mSize - mOffset;
  if (n) std::memcpy(mBuffer + mOffset, source, n);
  mOffset += n;
  return n;
}

// --- Node state --------------------------------------------------------------------------------

SourceTransport::PlayState StreamNode::TakeRequest() {
  const SourceTransport::PlayState request = transport.QueryDesiredPlayState();
  transport.flags &= uint16_t(~SourceTransport::kRequestMask);
  return request;
}

// Returns true only for a stop, which tells the caller to flush. With keepPausing a pause goes
// through kPausing, so the node can finish its work and set kPaused itself.
bool StreamNode::UpdateNode(bool keepPausing) {
  switch (TakeRequest()) {
    case SourceTransport::kPaused:
      SetStarved(false);
      SetState(keepPausing ? SourceTransport::kPausing : SourceTransport::kPaused);
      return false;
    case SourceTransport::kPlaying:
      SetState(SourceTransport::kPlaying);
      return false;
    case SourceTransport::kStopped:
      SetStarved(false);
      transport.position = 0;
      SetState(SourceTransport::kStopped);
      return true;
    default:
      return false;
  }
}

// --- Producer ring -----------------------------------------------------------------------------

void StreamSourceProducer::SetPackets(uint32_t bufferSize, StreamPacket* packets, uint32_t count) {
  mWrite = mRead = 0;
  // A missing argument leaves a count of 0, and GetReadPacket and GetPacket then return null.
  if (bufferSize && packets && count) {
    mPackets = packets;
    mCount = count;
    mBufferSize = bufferSize;
    for (uint32_t i = 0; i < count; ++i) packets[i].size = 0;
  } else {
    mPackets = nullptr;
    mCount = 0;
    mBufferSize = 0;
  }
}

// Looks at the write slot without moving on, so repeated calls give the same packet until
// PacketComplete advances the index. Null means that the slot is still queued or in use.
StreamPacket* StreamSourceProducer::GetReadPacket() const {
  if (!mCount) return nullptr;
  StreamPacket& p = mPackets[mWrite];
  return p.IsFree() ? &p : nullptr;
}

void StreamSourceProducer::PacketComplete(StreamPacket* packet, uint32_t size, uint32_t, bool last,
                                          bool endOfSegment, uint32_t position) {
  packet->size = size;
  packet->position = position;
  packet->flags = uint16_t((last ? StreamPacket::kLast : 0) | (endOfSegment ? StreamPacket::kEndOfSegment : 0));
  mWrite = mWrite + 1 >= mCount ? 0 : mWrite + 1;
}

StreamPacket* StreamSourceProducer::GetPacket(uint32_t) {
  if (!mCount) return nullptr;
  StreamPacket& p = mPackets[mRead];
  if (!p.IsFilled()) return nullptr;
  p.AddRef();
  mRead = mRead + 1 >= mCount ? 0 : mRead + 1;
  return &p;
}

uint32_t StreamSourceProducer::GetNumQueuedPackets() const {
  uint32_t n = 0;
  for (uint32_t i = 0, r = mRead; i < mCount; ++i, r = r + 1 >= mCount ? 0 : r + 1) {
    if (!mPackets[r].IsFilled()) break;
    ++n;
  }
  return n;
}

// The qualified call avoids an overriding GetPacket, which could run Update and refill the ring
// while it is being drained.
void StreamSourceProducer::Flush() {
  while (StreamPacket* p = StreamSourceProducer::GetPacket(0)) p->Release();
}

// --- Splitter ----------------------------------------------------------------------------------

void StreamSplitter::Setup(StreamPacket** slots, uint16_t* taken, uint16_t slotCount, uint16_t* pending,
                           uint16_t outputCount) {
  if (slotCount && outputCount && slots && taken && pending) {
    mSlots = slots;
    mTaken = taken;
    mPending = pending;
    mSlotCount = slotCount;
    mOutputCount = outputCount;
    mWrite = 0;
    for (uint16_t i = 0; i < slotCount; ++i) {
      slots[i] = nullptr;
      taken[i] = 0;
    }
    for (uint16_t o = 0; o < outputCount; ++o) pending[o] = 0;
    return;
  }
  if (mSlots) {
    // mFlushing lets GetPacket serve a stopped node and keeps it from pulling new input during the
    // drain.
    mFlushing = 1;
    DrainOutputs();
    mFlushing = 0;
  }
  mSlots = nullptr;
  mTaken = mPending = nullptr;
  mSlotCount = mOutputCount = mWrite = 0;
}

void StreamSplitter::DrainOutputs() {
  for (uint16_t o = 0; o < mOutputCount; ++o) {
    while (StreamPacket* p = GetPacket(o)) p->Release();
  }
}

void StreamSplitter::Flush() {
  mFlushing = 1;
  DrainOutputs();
  mFlushing = 0;
  mWrite = 0;
}

StreamPacket* StreamSplitter::GetPacket(uint32_t output) {
  if (!mSlotCount || output >= mOutputCount) return nullptr;
  if (node.GetState() == SourceTransport::kStopped && !mFlushing) return nullptr;
  // A slot stays occupied until every output has taken its packet, so the slowest output holds
  // back the pull.
  if (!mSlots[mWrite] && !mFlushing) {
    if (StreamPacket* p = input.GetPacket()) {
      mSlots[mWrite] = p;
      mTaken[mWrite] = 0;
      mWrite = uint16_t(mWrite + 1 >= mSlotCount ? 0 : mWrite + 1);
      for (uint16_t o = 0; o < mOutputCount; ++o) ++mPending[o];
    }
  }
  const uint16_t pending = mPending[output];
  if (!pending) return nullptr;
  // Steps back from the write slot to the oldest packet this output has not had: with 4 slots,
  // mWrite 1 and 3 pending, 1 + 4 - 3 gives slot 2.
  const uint16_t slot = uint16_t(mWrite >= pending ? mWrite - pending : mWrite + mSlotCount - pending);
  StreamPacket* p = mSlots[slot];
  if (!p) return nullptr;
  --mPending[output];
  p->AddRef();
  if (++mTaken[slot] >= mOutputCount) {
    p->Release();  // the splitter's own reference, from its input
    mSlots[slot] = nullptr;
    mTaken[slot] = 0;
  }
  return p;
}

// --- Substream splitter ------------------------------------------------------------------------

void SubstreamSplitter::Setup(uint32_t substreams, uint32_t blockSize, StreamPacket* packets,
                              uint16_t* writeIndices, uint16_t* readIndices, uint32_t totalPackets) {
  mSubstreams = substreams;
  mBlockSize = blockSize;
  mPackets = packets;
  mWrite = writeIndices;
  mRead = readIndices;
  mTotal = totalPackets;
  // Ten packets for 4 substreams give 2 each, and the other 2 go unused.
  mPerSubstream = substreams ? totalPackets / substreams : 0;
  mInputPacketSize = blockSize * substreams;
  for (uint32_t s = 0; s < substreams && mWrite && mRead; ++s) mWrite[s] = mRead[s] = 0;
}

bool SubstreamSplitter::AnyWriteSlotFilled() const {
  for (uint32_t s = 0; s < mSubstreams; ++s) {
    if (!Slot(s, mWrite[s]).IsFree()) return true;
  }
  return false;
}

void SubstreamSplitter::Update() {
  const SourceTransport::PlayState request = node.TakeRequest();
  if (request == SourceTransport::kPaused) {
    // A pause waits until some write slot is filled; until then the loop below goes on cutting
    // input.
    if (!mPerSubstream || !AnyWriteSlotFilled()) {
      node.SetState(SourceTransport::kPausing);
      node.Request(SourceTransport::kPaused);  // checked again at the next update
    } else {
      node.SetState(SourceTransport::kPaused);
    }
  } else if (request == SourceTransport::kPlaying || request == SourceTransport::kStopped) {
    node.SetState(request);
  }
  if (!mPerSubstream) return;
  for (;;) {
    const SourceTransport::PlayState state = node.GetState();
    if (state != SourceTransport::kPlaying && state != SourceTransport::kPausing) return;
    // The substreams advance together, so one occupied slot holds back the next input packet for
    // all of them.
    if (AnyWriteSlotFilled()) return;
    StreamPacket* in = input.GetPacket();
    if (!in) return;
    const uint32_t shortBy = in->size < mInputPacketSize ? (mInputPacketSize - in->size) / mSubstreams : 0;
    for (uint32_t s = 0; s < mSubstreams; ++s) {
      StreamPacket& slice = Slot(s, mWrite[s]);
      slice.data = in->data + s * mBlockSize;
      slice.size = mBlockSize - shortBy;
      slice.flags = in->flags;
      slice.position = in->position / mSubstreams;
      slice.callback = &PacketCompleteCallback;
      slice.user = in;
      // Each slice keeps the input packet alive through one reference, which its callback gives
      // back. The pulled reference is dropped after the loop, so the last slice released frees the
      // input.
      in->AddRef();
      mWrite[s] = uint16_t(mWrite[s] + 1u >= mPerSubstream ? 0 : mWrite[s] + 1);
    }
    in->Release();
  }
}

void SubstreamSplitter::PacketCompleteCallback(StreamPacket* packet, void* input) {
  // Cleared so that a later release of the same slice cannot give the reference back twice.
  packet->callback = nullptr;
  packet->user = nullptr;
  static_cast<StreamPacket*>(input)->Release();
}

StreamPacket* SubstreamSplitter::GetPacket(uint32_t output) {
  Update();
  if (node.GetState() != SourceTransport::kPlaying || !mPerSubstream || output >= mSubstreams) return nullptr;
  StreamPacket& p = Slot(output, mRead[output]);
  if (!p.IsFilled()) return nullptr;
  mRead[output] = uint16_t(mRead[output] + 1u >= mPerSubstream ? 0 : mRead[output] + 1);
  p.AddRef();
  return &p;
}

void SubstreamSplitter::Flush() {
  // Drains the slices already made without pulling more input.
  for (uint32_t s = 0; s < mSubstreams && mPerSubstream; ++s) {
    for (;;) {
      StreamPacket& p = Slot(s, mRead[s]);
      if (!p.IsFilled()) break;
      mRead[s] = uint16_t(mRead[s] + 1u >= mPerSubstream ? 0 : mRead[s] + 1);
      // Raising the count and releasing it again runs the callback, which returns the slice's hold
      // on the input packet.
      p.AddRef();
      p.Release();
    }
  }
}

}  // namespace Snd
