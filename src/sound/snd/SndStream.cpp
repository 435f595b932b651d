/*
 * Loads stream headers, shares them between slots and plays one segment at a time through a graph
 * of nodes. StreamBase parses the chunks into counted Info objects on a global list and tracks the
 * current segment. Stream adds the file and the chain: reader, splitter for several substreams,
 * decoder for ADPCM, then renderers. Callers leave requests and flags in the transport, and Update
 * turns them into node requests. The update thread runs beside this, so AppendSegments and Close
 * pause it while they work, and Open holds Update off with mOpening.
 */
#include "sound/snd/SndStream.h"

#include <algorithm>
#include <cmath>

#include "core/VekError.h"
#include "core/VekFileChunk.h"
#include "sound/snd/SndEngine.h"
#include "sound/snd/SndGlobals.h"
#include "sound/snd/SndNestGuard.h"
#include "sound/snd/SndSampleBankBase.h"

namespace Snd {

namespace {

using PS = SourceTransport::PlayState;

// Chunk ids (hashes of lower-case names).
constexpr uint32_t kChunkInfo = 0x0FB40705u;
constexpr uint32_t kChunkData = 0xD872E2A5u;
constexpr uint32_t kChunkStream = 0x5F6F6D65u;
constexpr uint32_t kChunkStreamOther = 0x5BB97F21u;

// Header keys.
constexpr uint32_t kKeyName = 0x8D39BDE6u;
constexpr uint32_t kKeySize = 0x23A0D95Cu;
constexpr uint32_t kKeyFormat = 0xB99D8552u;
constexpr uint32_t kKeyChannels = 0x7816084Bu;
constexpr uint32_t kKeySubstreams = 0x7AAF1A1Cu;
constexpr uint32_t kKeyInterleave = 0x740FDB0Cu;
constexpr uint32_t kKeySegmentCount = 0x40FBDEBDu;
constexpr uint32_t kKey182 = 0x182FD58Du;
constexpr uint32_t kKeySegmentTable = 0xB969BE96u;

// Segment keys.
constexpr uint32_t kKeySample = 0x96E382A7u;
constexpr uint32_t kKeyId = 0x37386AE0u;
constexpr uint32_t kKeyFrequency = 0x2FB31C01u;
constexpr uint32_t kKeyFrames = 0x1D48FEEFu;
constexpr uint32_t kKeyPadding = 0x809608B6u;
constexpr uint32_t kKeyShared = 0x7D268157u;
constexpr uint32_t kKeyEnd = 0x2E789FB4u;

// Indexed by substream and used only when several stereo substreams play together; the masks share
// no bit.
constexpr uint32_t kSpeakerMasks[StreamBase::kMaxSubstreams] = {3, 48, 12};

// The words of an "info" chunk, counted against its size.
struct Words {
  VekFileChunk& chunk;
  uint32_t left;  // bytes
  // Gives false at the end of the chunk or on a failed read. One to three trailing bytes count as
  // the end, and w is then left as it was. Counting down before reading makes loops over this end
  // even when reads fail.
  bool Next(uint32_t& w) {
    if (left < 4) return false;
    left -= 4;
    w = chunk.Read32();
    return !chunk.Failed();
  }
};

// Fills the table in record order. Offsets are worked out here rather than read, and are relative
// to the start of the data chunk until Open adds its position. A chunk that ends early leaves the
// remaining entries at their defaults.
bool LoadSegmentWords(Words& in, StreamBase::Segment* table, uint32_t count, bool noPadding) {
  uint32_t running = 0;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t word = 0;
    if (!in.Next(word)) break;
    if (word != kKeySample) continue;  // skipped, and counted
    StreamBase::Segment s;
    bool shared = false;
    uint32_t key = 0;
    // The end key or the end of the chunk closes the record; one cut short is still stored with
    // what was read.
    while (in.Next(key) && key != kKeyEnd) {
      uint32_t v = 0;
      switch (key) {
        case kKeyId: in.Next(s.id); break;
        case kKeyFrequency: in.Next(s.frequency); break;
        case kKeySize: in.Next(s.size); break;
        case kKeyFrames: in.Next(s.frameCount); break;
        case kKeyPadding: in.Next(s.padding); break;
        case kKeyShared:
          if (in.Next(v)) {
            // Only earlier entries can be shared, because later ones have no offset yet. The
            // sharer takes over size, frame count and offset but keeps its own id, frequency and
            // padding. An id that is not found leaves the segment with data of its own.
            for (uint32_t j = 0; j < i; ++j) {
              if (table[j].id == v) {
                s.size = table[j].size;
                s.frameCount = table[j].frameCount;
                s.offset = table[j].offset;
                shared = true;
                break;
              }
            }
          }
          break;
        default: break;  // a key without a value
      }
    }
    if (!shared) {
      s.offset = running;
      // A first segment of 100 bytes with 28 of padding puts the next at 128, or at 100 with
      // noPadding. Shared segments do not advance the position, as they add no data.
      running += s.size + (noPadding ? 0u : s.padding);
    }
    table[i] = s;
  }
  return true;
}

}  // namespace

// --- StreamBase ---------------------------------------------------------------------------------

ListSingle StreamBase::Info::smInfoList;

const StreamBase::Segment* StreamBase::Info::FindSegment(uint32_t id) const {
  for (uint32_t i = 0; i < segmentCount; ++i) {
    // Id 0 marks an entry with no segment, so asking for 0 finds nothing.
    if (segments[i].id == id && id != 0) return &segments[i];
  }
  return nullptr;
}

StreamBase::Info::~Info() {
  // The voices on the manager's lists point at this header's manager and samples, both of which
  // die with it, so they must let go first.
  const auto release = [](VoiceVirtual* v) {
    v->SetVoiceVirtualManager(nullptr);
    v->SetSample(nullptr);
  };
  VoiceVirtualManager::ForEach(manager.GetActiveList(), release);
  VoiceVirtualManager::ForEach(manager.GetInactiveList(), release);
}

// Builds one sample per segment at the same index, which SampleOf and SegmentOf rely on to
// translate between the two. Calling it again destroys the earlier samples, so pointers to them
// must not be kept across the load.
void StreamBase::Info::MakeSamples() {
  samples.clear();
  samples.reserve(segmentCount);
  for (uint32_t i = 0; i < segmentCount; ++i) {
    const Segment& s = segments[i];
    samples.push_back(std::make_unique<Sample>(s.id, nullptr, s.size, s.frameCount, float(s.frequency), format, nullptr));
  }
}

const Sample* StreamBase::Info::SampleOf(const Segment* segment) const {
  // The range test turns away a segment of another header, and any pointer at all when this header
  // has no segments.
  if (!segment || segment < &segments[0] || segment >= &segments[0] + segmentCount) return nullptr;
  const size_t i = size_t(segment - &segments[0]);
  return i < samples.size() ? samples[i].get() : nullptr;
}

const StreamBase::Segment* StreamBase::Info::SegmentOf(const Sample* sample) const {
  for (size_t i = 0; sample && i < samples.size() && i < segmentCount; ++i) {
    if (samples[i].get() == sample) return segments[i].id != 0 ? &segments[i] : nullptr;
  }
  return nullptr;
}

void StreamBase::Info::UpdateManagers(float dt) {
  ForEachObject<Info>(smInfoList, [dt](Info* info) { info->manager.Update(dt); });
}

StreamBase::Info* StreamBase::Info::FindByName(uint32_t name) {
  Info* found = nullptr;
  ForEachObject<Info>(smInfoList, [&](Info* info) {
    if (!found && info->name == name) found = info;
  });
  return found;
}

StreamBase::StreamBase() = default;

StreamBase::~StreamBase() { StreamBase::Close(); }

bool StreamBase::LoadSegments(VekFileChunk& chunk, Segment* table, uint32_t count, bool noPadding) {
  Words in{chunk, chunk.GetSize()};
  return LoadSegmentWords(in, table, count, noPadding);
}

// Takes one hold for this slot, which Close gives back; the last hold given back deletes the
// header.
void StreamBase::Hold(Info* info) {
  // A header the slot holds already is not held again: each header of the list is one of the
  // distinct headers loaded, so a script that appends one stream over and over grows nothing.
  if (std::find(mInfos.begin(), mInfos.end(), info) != mInfos.end()) return;
  mInfos.push_back(info);
  ++info->holders;
  // A slot serves the stream sounds of the first header it holds.
  if (!mManager) info->manager.AddRealVoice(this);
}

bool StreamBase::Open(VekFileChunk& chunk, uint32_t name, const char* fileName, bool noPadding) {
  Info* last = nullptr;
  Info* fresh = nullptr;  // a header read in this pass whose data chunk is still to come
  // An info chunk makes or finds a header, and a data chunk completes the header read just before
  // it. `last` decides the result and the current segment; `fresh` is set only between a new
  // header and its data.
  while (chunk.HasNextChild()) {
    VekFileChunk child = chunk.ReadNextChild();
    if (!child.IsValid()) break;
    const uint32_t id = child.GetId();
    if (id == kChunkStream || id == kChunkStreamOther) {
      NestGuard nest("stream");
      // Nested stream chunks are read by recursion, which the guard can refuse. The first one that
      // opens ends the search, leaving its later siblings unread.
      if (nest.Entered() && Open(child, name, fileName, noPadding)) return true;
      continue;
    }
    if (id == kChunkData) {
      // Data after a shared or refused header is skipped: a shared header was completed when it
      // was first loaded, and adding the data start again would move its offsets.
      if (!fresh) continue;
      const uint32_t size = child.GetSize();
      for (uint32_t i = 0; i < fresh->segmentCount; ++i) {
        Segment& s = fresh->segments[i];
        if (s.id == 0) continue;
        // Several substreams read a segment's padding with it (and drop it when decoding): a
        // read past the chunk would fail and be asked again for good.
        const uint32_t padding = fresh->substreams > 1 ? s.padding : 0;
        // Summed in 64 bits because the values come from the file: an offset of 0xFFFFFFF0 plus a
        // size of 0x20 would wrap to 0x10 in 32 bits and pass.
        if (uint64_t(s.offset) + s.size + padding > size) {
          VEK_WARN("stream %s: segment 0x%08X (%u bytes and %u of padding at %u) passes its %u-byte "
                   "data chunk; refused", fileName ? fileName : "", s.id, s.size, padding, s.offset, size);
          // The entry is emptied rather than removed, so the other segments keep their indices and
          // their matching samples.
          s = Segment{};
          continue;
        }
        // Turns a chunk offset into a file position: 128 in a chunk whose data starts at 2048
        // becomes 2176.
        s.offset += child.GetDataStart();
      }
      // The samples made with the header may describe segments refused just now, so they are built
      // again from the final table.
      fresh->MakeSamples();
      fresh = nullptr;
      continue;
    }
    if (id != kChunkInfo) continue;

    Words in{child, child.GetSize()};
    uint32_t header = 0, format = 0, channels = 0, substreams = 1, interleave = 0, count = 0, v182 = 0;
    bool table = false;
    uint32_t key = 0;
    // Stops right after the table key, leaving `in` at the first segment record for
    // LoadSegmentWords. The segment count must therefore come before the table key.
    while (!table && in.Next(key)) {
      switch (key) {
        case kKeyName:
          in.Next(header);
          // A name of 0 accepts any header. A mismatch fails the whole call, and headers held up
          // to then stay held until Close.
          if (name != 0 && header != name) return false;
          break;
        case kKeySize: {
          uint32_t unused = 0;
          in.Next(unused);
          break;
        }
        case kKeyFormat: in.Next(format); break;
        case kKeyChannels: in.Next(channels); break;
        case kKeySubstreams: in.Next(substreams); break;
        case kKeyInterleave: in.Next(interleave); break;
        case kKeySegmentCount: in.Next(count); break;
        case kKey182: in.Next(v182); break;
        case kKeySegmentTable: table = true; break;
        default: break;
      }
    }
    if (!table) continue;
    // A header already loaded by any slot is reused as it stands; the rest of this chunk is not
    // read.
    if (Info* shared = Info::FindByName(header)) {
      Hold(shared);
      last = shared;
      fresh = nullptr;
      continue;
    }
    const char* file = fileName ? fileName : "";
    if (substreams < 1 || substreams > kMaxSubstreams) {
      VEK_WARN("stream %s: header 0x%08X has %u substreams (1 to 3); refused", file, header, substreams);
      continue;
    }
    if (channels < 1 || channels > 2) {
      VEK_WARN("stream %s: header 0x%08X has %u channels (1 or 2); refused", file, header, channels);
      continue;
    }
    if (substreams > 1 && interleave == 0) {
      VEK_WARN("stream %s: header 0x%08X interleaves %u substreams in blocks of 0 bytes; refused",
               file, header, substreams);
      continue;
    }
    // The reader takes one block of every substream in a single read, so a full round has to fit.
    // The 64-bit product keeps large file values from wrapping.
    if (uint64_t(substreams) * interleave > kReadPacketBytes) {
      VEK_WARN("stream %s: header 0x%08X interleaves %u substreams in blocks of %u bytes, past a %u-byte "
               "read; refused", file, header, substreams, interleave, kReadPacketBytes);
      continue;
    }
    // This bounds the allocation below by the real chunk size: with 64 bytes left, at most 8
    // segments are accepted.
    if (count > in.left / 8) {  // a record is at least its "Sample" word and its end key
      VEK_WARN("stream %s: header 0x%08X names %u segments, its chunk holds at most %u; refused",
               file, header, count, in.left / 8);
      continue;
    }
    auto* info = new Info;
    info->name = header;
    // At least one entry is allocated so that segments[0] exists even for an empty table.
    info->segments.reset(new Segment[std::max<uint32_t>(count, 1)]);
    info->segmentCount = count;
    info->value182 = v182;
    info->channels = channels;
    info->format = format;
    info->substreams = substreams;
    info->interleave = interleave;
    info->link.object = info;
    Info::smInfoList.AddTail(info->link);
    LoadSegmentWords(in, info->segments.get(), count, noPadding);
    info->MakeSamples();
    Hold(info);
    last = fresh = info;
  }
  if (!last) return false;
  // The last header read supplies the current segment; with no segments it is null, which
  // Stream::Open treats as a failure.
  mCurrent = last->segmentCount ? &last->segments[0] : nullptr;
  return true;
}

// Parses into a temporary slot so that a failed read leaves this slot's headers alone. This slot
// takes its hold before the temporary gives up its own: a new header goes from 1 holder to 2 and
// back to 1, and is not deleted in between.
bool StreamBase::AppendSegments(VekFileChunk& chunk, uint32_t name, const char* fileName, bool noPadding) {
  StreamBase temporary;
  if (!temporary.Open(chunk, name, fileName, noPadding)) return false;
  Info* info = name ? Info::FindByName(name) : temporary.mInfos.back();
  if (info) Hold(info);
  temporary.Close();
  if (!mCurrent && HasHeader() && mInfos[0]->segmentCount) mCurrent = &mInfos[0]->segments[0];
  return true;
}

void StreamBase::Close() {
  // The manager link, the sample and mCurrent all refer into the headers, so the first two are
  // dropped before any header is deleted. A second Close finds an empty list and does no harm.
  RemoveFromManager();
  SetSample(nullptr);
  mSampleTaken = nullptr;
  for (Info* info : mInfos) {
    if (--info->holders == 0) {
      info->link.Remove();
      delete info;
    }
  }
  mInfos.clear();
  mCurrent = nullptr;
}

bool StreamBase::HoldsStream(uint32_t name) const {
  for (const Info* info : mInfos) {
    if (info->name == name) return true;
  }
  return false;
}

const StreamBase::Segment* StreamBase::FindSegment(uint32_t id) const {
  for (const Info* info : mInfos) {
    if (const Segment* s = info->FindSegment(id)) return s;
  }
  return nullptr;
}

void StreamBase::Update(float) {
  bus.Update(values.source, transport);
  // A stream sound's virtual voice bound this slot and gave it a segment's sample: the slot
  // plays that segment.
  if (!mSample) mSampleTaken = nullptr;
  // Each assigned sample is acted on once; without mSampleTaken, every pass would pull mCurrent
  // back to the same segment.
  if (!mSample || mSample == mSampleTaken) return;
  mSampleTaken = mSample;
  const Segment* segment = nullptr;
  for (size_t i = 0; i < mInfos.size() && !segment; ++i) segment = mInfos[i]->SegmentOf(mSample);
  if (!segment || segment == mCurrent) return;
  mCurrent = segment;
  // A slot that is already playing is started afresh on the new segment, from 0 unless the caller
  // has set a position. One that is not playing just keeps the new segment for its next start.
  if (transport.GetPlayState() == SourceTransport::kPlaying) {
    bus.Play(transport);
    transport.RequestPlayState(SourceTransport::kPlaying);
    if (!(transport.flags & SourceTransport::kPositionSet)) transport.SetPosition(0);
  }
}

// --- Stream --------------------------------------------------------------------------------------

bool Stream::smFileOpening = false;

// All packet buffers are cut from this one block. The two loops below must hand out exactly as
// many packets as the size counts, so a change to one needs the other.
Stream::Stream() : mMemory(new uint8_t[kPacketBytes * (kSourcePackets + kMaxSubstreams * kDecoderPackets)]) {
  // A slot plays in 2D until a stream sound sets it up; its 3D links point at the origin.
  values.mode3D = 0;
  source3D.position = &Globals::smNullVector;
  source3D.velocity = &Globals::smNullVector;
  uint8_t* p = mMemory.get();
  for (StreamPacket& packet : mSourcePackets) {
    packet.data = p;
    p += kPacketBytes;
  }
  for (auto& packets : mDecoderPackets) {
    for (StreamPacket& packet : packets) {
      packet.data = p;
      p += kPacketBytes;
    }
  }
}

Stream::~Stream() {
  // Inputs are cut first so that no node can draw on another during teardown. Flushing then runs
  // from the decoders back to the reader, and the reader closes last.
  for (StreamRenderer& r : mRenderers) r.input = {};
  for (StreamIMAADPCMDecoder& d : mDecoders) d.input = {};
  mSplitter.input = {};
  for (StreamIMAADPCMDecoder& d : mDecoders) d.Flush();
  mSplitter.Flush();
  mReader.Flush();
  mReader.Close();
  StreamBase::Close();
}

// `user` points at a local of OpenFile, which is valid only because the open completes before
// OpenFile returns.
void Stream::FileOpenCallback(File*, void* user, bool ok) {
  *static_cast<bool*>(user) = ok;
  smFileOpening = false;
}

bool Stream::OpenFile(const char* fileName, IdleCallback idle, void* user) {
  bool ok = false;
  File file(&FileOpenCallback, &ok);
  smFileOpening = true;
  file.Open(fileName, FilePlatformBase::kRead, 2048, 2048, 1);
  // The open completes on this thread before Open returns: the idle callback runs once.
  if (idle) idle(this, user);
  smFileOpening = false;
  if (!ok || !file.IsOpen()) return false;
  Open(file);
  return true;
}

bool Stream::Open(VekFileChunk& chunk, uint32_t name, const char* fileName, IdleCallback idle, void* user,
                  uint32_t) {
  ThreadUpdate& thread = Engine::GetThreadUpdate();
  // Pausing waits for a pass in flight. After the resume, any Update sees mOpening and returns, so
  // the headers can change without holding the thread up during the file open.
  thread.Pause(false);
  mOpening = true;
  thread.Resume();
  bool ok = StreamBase::Open(chunk, name, fileName, false);
  if (ok && !mCurrent) {
    VEK_WARN("stream %s: the stream has no segment to play", fileName ? fileName : "");
    ok = false;
  }
  if (ok) ok = OpenFile(fileName, idle, user);
  if (!ok) {
    if (fileName && HasHeader()) VEK_WARN("stream %s: the file does not open", fileName);
    // Gives back the headers taken by the parse, so a failed open leaves the slot empty.
    StreamBase::Close();
  }
  mOpening = false;
  return ok;
}

bool Stream::AppendSegments(VekFileChunk& chunk, uint32_t name, const char* fileName, IdleCallback idle,
                            void* user) {
  // An empty slot has no graph to append to, so it goes through the full open. Otherwise the
  // thread stays paused throughout, because holding a header changes the list that Update walks.
  if (!HasHeader()) return Open(chunk, name, fileName, idle, user, 0);
  ThreadUpdate& thread = Engine::GetThreadUpdate();
  thread.Pause(false);
  const bool ok = StreamBase::AppendSegments(chunk, name, fileName, false);
  thread.Resume();
  return ok;
}

void Stream::Open(File& file) {
  // The update thread writes into the renderers' buffers, which a new format replaces: the
  // renderers made by an earlier open sit out its passes (the pause and resume wait for a
  // pass in flight) until the graph is made anew.
  ThreadUpdate& thread = Engine::GetThreadUpdate();
  for (StreamRenderer& r : mRenderers) {
    if (DSBufferRenderer* renderer = r.GetRenderer()) renderer->SetSkip(true);
  }
  thread.Pause(false);
  thread.Resume();
  const Info& h = *mInfos[0];
  const Segment& s = *mCurrent;
  const uint32_t n = h.substreams;
  // With several substreams, one read is one whole round of blocks: 3 substreams of 4096 bytes
  // give 12288. A single substream is read in plain 32768-byte pieces.
  const uint32_t readSize = n > 1 ? n * h.interleave : 32768u;
  mReader.Open(file, readSize, kSourcePackets, mSourcePackets, 2048);
  mReader.SetFrameSize(n == 1 ? SampleInfo::GetFrameSize(h.format) * h.channels : 1);
  // Interleaved padding lies among the data and has to be read with it, so it is part of the
  // length and is also passed separately.
  if (n > 1) {
    mReader.SetSegmentOffsetLength(s.offset, s.size + s.padding, s.padding);
  } else {
    mReader.SetSegmentOffsetLength(s.offset, s.size, 0);
  }
  const bool adpcm = h.format == SampleInfo::kIMAADPCM;
  const bool pcm = h.format == SampleInfo::kPCM16 || h.format == SampleInfo::kPCM8;
  // Clears the links of all possible substreams, since an earlier open may have used more of them
  // than this one.
  for (uint32_t c = 0; c < kMaxSubstreams; ++c) {
    mRenderers[c].input = {};
    mDecoders[c].input = {};
  }
  mSplitter.input = {};
  // PCM goes straight to the renderers and ADPCM passes through a decoder first. Any other format
  // leaves them unconnected.
  for (uint32_t c = 0; c < n && (adpcm || pcm); ++c) {
    const StreamNodeConnection substream =
        n == 1 ? StreamNodeConnection{&mReader, 0} : StreamNodeConnection{&mSplitter, c};
    if (adpcm) {
      mDecoders[c].input = substream;
      mRenderers[c].input = {&mDecoders[c], 0};
    } else {
      mRenderers[c].input = substream;
    }
  }
  if (n > 1) mSplitter.input = {&mReader, 0};
  for (StreamPacket& p : mSubstreamPackets) p.size = 0;
  // The packet count is rounded down to a multiple of n so that the substreams share it evenly:
  // for 3 substreams, a pool of 8 would be used as 6.
  mSplitter.Setup(n, h.interleave, mSubstreamPackets, mSplitWrite, mSplitRead,
                  kSubstreamPackets - kSubstreamPackets % n);
  for (uint32_t c = 0; c < n; ++c) {
    mDecoders[c].SetPackets(kPacketBytes, mDecoderPackets[c], kDecoderPackets, h.channels);
    if (!adpcm && !pcm) continue;
    const uint32_t mask = n == 1 || h.channels == 1 ? 0u : kSpeakerMasks[c];
    mRenderers[c].SetFormat(adpcm ? SampleInfo::kPCM16 : h.format, h.channels, s.frequency, values.Is3D(),
                            mask, 200.0f);
  }
  // The renderers rejoin the thread's passes only now that their buffers have the new format.
  for (StreamRenderer& r : mRenderers) {
    if (DSBufferRenderer* renderer = r.GetRenderer()) renderer->SetSkip(false);
  }
  mGraphOpen = true;
}

// A request still waiting outranks the actual state, so a renderer told to play but not yet
// started is not mistaken for one that has finished.
PS Stream::RendererState() {
  const PS pending = mRenderers[0].node.transport.QueryDesiredPlayState();
  if (pending != SourceTransport::kNone) return pending;
  DSBufferRenderer* r = mRenderers[0].GetRenderer();
  return r ? r->node.transport.GetPlayState() : SourceTransport::kStopped;
}

void Stream::ForEachNode(PS state) {
  const uint32_t n = HasHeader() ? mInfos[0]->substreams : 0;
  mReader.node.Request(state);
  mSplitter.node.Request(state);
  for (uint32_t c = 0; c < n; ++c) {
    mDecoders[c].node.Request(state);
    mRenderers[c].node.Request(state);
  }
}

void Stream::Update(float dt) {
  if (!HasHeader() || mOpening || !mGraphOpen) return;
  const Info& h = *mInfos[0];
  const uint32_t n = h.substreams;
  mReader.SetLooping(values.source.IsLooping());
  // This may switch the current segment and set a position, so it must run before the position
  // flag is looked at below.
  StreamBase::Update(dt);

  Source& src = values.source;
  // The change flags are read once, passed to every renderer in use and cleared after the loop;
  // clearing them inside it would leave the second and third substreams with old values.
  const bool gain = src.flags & Source::kGainChanged;
  const bool reverb = src.flags & Source::kReverbGainChanged;
  const bool pan = values.source2D.flags & Source2D::kPanChanged;
  for (uint32_t c = 0; c < n; ++c) {
    StreamRenderer& r = mRenderers[c];
    if (gain) {
      r.values.source.gain = src.gain;
      r.values.source.flags |= Source::kGainChanged;
    }
    if (reverb) {
      r.values.source.reverbGain = src.reverbGain;
      r.values.source.flags |= Source::kReverbGainChanged;
    }
    if (pan) {
      r.values.source2D.pan = values.source2D.pan;
      r.values.source2D.flags |= Source2D::kPanChanged;
    }
    r.values.source.pitch = src.pitch;
    if (mCurrent) r.rate = mCurrent->frequency;
    // Switching a mono renderer between 2D and 3D needs a new format, so it is set again only when
    // the mode really changes.
    if (r.IsFormatted() && r.channels == 1 && r.values.Is3D() != values.Is3D()) {
      r.SetFormat(r.format, r.channels, r.rate, values.Is3D(), r.channelMask, 200.0f);
    }
    if (values.Is3D()) {
      r.source3D.CopyParameters(source3D);
      r.values.Set3D(true);
    }
  }
  src.flags &= uint8_t(~(Source::kGainChanged | Source::kReverbGainChanged));
  values.source2D.flags &= uint8_t(~Source2D::kPanChanged);

  if (transport.flags & SourceTransport::kPositionSet) {
    transport.flags &= uint16_t(~SourceTransport::kPositionSet);
    if (mCurrent) {
      // Interleaved streams restart at the beginning whatever position was asked for, since one
      // byte position does not apply to all substreams.
      if (n > 1) {
        mReader.SetSegmentOffsetLength(mCurrent->offset, mCurrent->size + mCurrent->padding, mCurrent->padding);
        mStartByte = 0;
      } else {
        mReader.SetSegmentOffsetLength(mCurrent->offset, mCurrent->size, 0);
        const uint32_t frame = std::max<uint32_t>(SampleInfo::GetFrameSize(h.format) * h.channels, 1);
        // Clamped to the segment and rounded down to a whole frame, so that channels and samples
        // stay aligned: with 4-byte frames, 1003 becomes 1000. The minimum of 1 above keeps the
        // division valid.
        mStartByte = std::min(transport.position, mCurrent->size) / frame * frame;
      }
      mReader.RequestPosition(mStartByte);
    }
    // Packets already read or decoded belong to the old position and are dropped.
    Flush(true, false);
  }

  const PS request = transport.QueryDesiredPlayState();
  // The request was copied out just before, so clearing it here makes this the one pass that
  // handles it.
  transport.flags &= uint16_t(~SourceTransport::kRequestMask);
  if (request == SourceTransport::kPaused || request == SourceTransport::kPausing) {
    ForEachNode(SourceTransport::kPaused);
    transport.SetPlayState(SourceTransport::kPaused);
  } else if (request == SourceTransport::kPlaying) {
    mReader.node.Request(SourceTransport::kPlaying);
    mSplitter.node.transport.position = 0;
    mSplitter.node.Request(SourceTransport::kPlaying);
    for (uint32_t c = 0; c < n; ++c) {
      // The stop needs its own Update to take effect; otherwise the play request below would
      // replace it and the renderer would carry on from its old state.
      mRenderers[c].node.Request(SourceTransport::kStopped);
      mRenderers[c].Update();
      mDecoders[c].node.transport.position = 0;
      mDecoders[c].node.Request(SourceTransport::kPlaying);
      mRenderers[c].node.transport.SetPosition(0);
      mRenderers[c].node.Request(SourceTransport::kPlaying);
    }
    transport.SetPlayState(SourceTransport::kPlaying);
    mClock = 0.0f;
  } else if (request == SourceTransport::kStopped) {
    Flush(true, true);
    ForEachNode(SourceTransport::kStopped);
    transport.SetPlayState(SourceTransport::kStopped);
  }
  // Without an output nothing is heard: the segment plays on the clock below, and its data is
  // neither read nor decoded.
  if (request != SourceTransport::kNone && Engine::GetMixConfig() != Engine::kMixNoOutput) {
    // Runs from source to output, so the first data can pass through the whole chain before the
    // renderers update.
    mReader.Update();
    if (n > 1) mSplitter.Update();
    for (uint32_t c = 0; c < n; ++c) mDecoders[c].Update();
  }
  for (uint32_t c = 0; c < n; ++c) mRenderers[c].Update();

  if (transport.GetCurrentPlayState() != SourceTransport::kPlaying) return;
  if (mCurrent && (mCurrent->size == 0 || mCurrent->frequency == 0)) {
    // A segment of no bytes (empty, or refused for data past its chunk) gives the reader
    // nothing to read and the renderer no end to reach, and one without a rate never moves: it
    // has played out as it starts.
    Flush(true, true);
    ForEachNode(SourceTransport::kStopped);
    bus.Stop(transport);
    transport.SetPlayState(SourceTransport::kStopped);
    return;
  }
  DSBufferRenderer* r0 = mRenderers[0].GetRenderer();
  if (!r0) {
    // No output: the segment plays on the clock so that it ends when it would be heard ending.
    if (!mCurrent || mCurrent->frequency == 0) return;
    // Pitch scales the clock: 44100 frames at 22050 Hz last 2 seconds, or 1 second at pitch 2.
    mClock += dt * src.pitch;
    const float length = float(mCurrent->frameCount) / float(mCurrent->frequency);
    if (mClock < length) return;
    if (src.IsLooping() && length > 0.0f) {
      // Keeps the overshoot so that loops do not drift: a clock of 2.3 over a length of 2 carries
      // on from 0.3.
      mClock = std::fmod(mClock, length);
      return;
    }
  } else {
    transport.position = r0->node.transport.position;
    // The end is not tested in the pass that starts playback, because the renderer may not be
    // running yet and would look finished.
    if (request == SourceTransport::kPlaying || RendererState() != SourceTransport::kStopped) return;
  }
  bus.Stop(transport);
  transport.SetPlayState(SourceTransport::kStopped);
}

void Stream::Flush(bool threadAlreadyPaused, bool flushRenderers) {
  ThreadUpdate& thread = Engine::GetThreadUpdate();
  if (!threadAlreadyPaused) thread.Pause(false);
  // Remembered because the reader has to be stopped for the flush; it is put back to playing or
  // paused at the end.
  const PS state = transport.GetCurrentPlayState();
  mReader.node.Request(SourceTransport::kStopped);
  mReader.Update();
  // Covers every possible substream and works from the output back to the reader, so that packets
  // are given up by their users before their source is flushed.
  for (uint32_t c = 0; c < kMaxSubstreams; ++c) {
    if (flushRenderers) mRenderers[c].Flush();
    mDecoders[c].Flush();
  }
  mSplitter.Flush();
  mReader.Flush();
  if (state == SourceTransport::kPlaying) {
    mReader.node.Request(SourceTransport::kPlaying);
  } else if (state == SourceTransport::kPaused) {
    mReader.node.Request(SourceTransport::kPaused);
  }
  if (!threadAlreadyPaused) thread.Resume();
}

void Stream::Close() {
  ThreadUpdate& thread = Engine::GetThreadUpdate();
  thread.Pause(false);
  // The stop goes through a normal Update with no time passing, so the nodes get their requests
  // while the graph and headers still exist.
  if (mGraphOpen && transport.GetCurrentPlayState() != SourceTransport::kStopped) {
    bus.Stop(transport);
    transport.RequestPlayState(SourceTransport::kStopped);
    Update(0.0f);
  }
  transport.SetPlayState(SourceTransport::kStopped);
  // A request or position left over here would otherwise act on the next stream opened in this
  // slot.
  transport.flags &= uint16_t(~(SourceTransport::kRequestMask | SourceTransport::kPositionSet));
  if (mGraphOpen) {
    Flush(true, true);
    for (StreamRenderer& r : mRenderers) r.input = {};
    for (StreamIMAADPCMDecoder& d : mDecoders) d.input = {};
    mSplitter.input = {};
    mReader.Close();
  }
  mGraphOpen = false;
  // The headers go last, and with the thread still paused, because the steps above read them.
  StreamBase::Close();
  thread.Resume();
}

}  // namespace Snd
