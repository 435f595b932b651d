#pragma once
// Stream slots for tests of what plays on them: the engine rendered offline, a stream file of
// short 16-bit PCM tone segments opened on slots, and stream-sound sets loaded from a sound
// configuration built with the writers.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "OfflineSound.h"
#include "SoundFixture.h"
#include "core/VekFile.h"
#include "core/VekFileChunk.h"
#include "core/VekHash.h"
#include "sound/snd/SndEngineBase.h"
#include "sound/snd/SndKeys.h"
#include "sound/snd/SndSoundStream.h"
#include "sound/snd/SndStream.h"
#include "support/TempFile.h"
#include "tools/sound/SoundConfigWriter.h"
#include "tools/sound/StreamWriter.h"
#include "tools/sound/Waveform.h"

// A stream-sound set as the configuration gives it.
struct StreamSetDesc {
  const char* name;
  const char* stream;
  std::vector<const char*> segments;  // entries, weight 1 each
  float priority = 1.0f;              // base priority, weight 1: the request's priority
  bool is3D = false;
  bool looping = false;
  const char* inherit = nullptr;
  float weight = 1.0f;        // 1: the priority is the base priority alone
  float muteDistance = 0.0f;  // above 0: min distance 1, mute and max distance this
};

class StreamFixture : public ::testing::Test {
 protected:
  static uint32_t Id(const char* name) { return VekHash(name).Get(); }

  void SetUp() override { ASSERT_TRUE(out.Open()); }
  void TearDown() override { Snd::SoundStream::Properties::DestroyAll(); }

  // A stream of tone segments of `seconds` each (16-bit PCM mono at 22050 Hz, 300 Hz up by
  // 100 Hz per segment), saved to the fixture's file.
  void WriteStream(const char* name, const std::vector<const char*>& segments, float seconds) {
    StreamDesc s;
    s.name = Id(name);
    float hz = 300.0f;
    for (const char* seg : segments) {
      s.segments.push_back(PcmSegment(Id(seg), 22050, Waveform::Sine(22050, hz, uint32_t(22050 * seconds), 0.4f)));
      hz += 100.0f;
    }
    const std::vector<uint8_t> bytes = StreamFile({s});
    std::FILE* f = std::fopen(file.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  // Opens the fixture's file on the first free slot.
  Snd::Stream* OpenSlot() {
    Snd::Stream* slot = Snd::EngineBase::GetFreeStream();
    if (!slot) return nullptr;
    VekFile vf;
    if (!vf.Open(file.c_str())) return nullptr;
    VekFileChunk chunk(&vf);
    return slot->Open(chunk, 0, file.c_str(), nullptr, nullptr, 0) ? slot : nullptr;
  }
  void LoadSets(const std::vector<StreamSetDesc>& sets) {
    ChunkWriter w;
    SoundConfigWriter c(w);
    c.BeginConfig();
    for (const StreamSetDesc& s : sets) {
      c.BeginObject(Snd::Key::kTypeSoundStream);
      c.Word(Snd::Key::kName, Id(s.name));
      if (s.inherit) c.Word(Snd::Key::kInherit, Id(s.inherit));
      if (s.stream) c.Word(0x5F6F6D65u, Id(s.stream));
      c.Float(Snd::Key::kPriority, s.priority);
      c.Float(Snd::Key::kPriorityWeight, s.weight);
      if (s.muteDistance > 0.0f) {
        c.Float(Snd::Key::kMinDistance, 1.0f);
        c.Float(Snd::Key::kMuteDistance, s.muteDistance);
        c.Float(Snd::Key::kMaxDistance, s.muteDistance);
      }
      if (s.is3D) c.Float(Snd::Key::kMode3D, 1.0f);
      if (s.looping) c.Float(Snd::Key::kLoop, 1.0f);
      if (!s.segments.empty()) {
        c.Word(0x0A8325F2u, 0);
        ChunkWriter& raw = c.Raw();
        raw.Begin("PROP");
        for (const char* seg : s.segments) {
          raw.Begin("PROP");
          raw.U32(0xF3C342E6u);
          raw.U8(2);
          raw.U32(Id(seg));
          raw.F32(1.0f);
          raw.End();
        }
        raw.End();
      }
      c.EndObject();
    }
    c.EndConfig();
    WithChunk(w, [](VekFileChunk& chunk) { Snd::EngineBase::LoadConfiguration(chunk, "test", false, nullptr, 0); });
  }
  static const Snd::SoundStream::Properties* Set(const char* name) {
    return Snd::SoundStream::Properties::FindByHashID(Id(name));
  }
  // The id of the segment the slot holds while it plays, else 0.
  static uint32_t Playing(const Snd::Stream* slot) {
    return slot->transport.GetCurrentPlayState() == Snd::SourceTransport::kPlaying && slot->GetCurrentSegment()
               ? slot->GetCurrentSegment()->id
               : 0u;
  }

  OfflineSound out;
  TempFile file{"snd_stream_set"};
};
