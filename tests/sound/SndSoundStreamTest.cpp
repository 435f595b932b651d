// Stream sounds: queued requests played strongest first as the slot comes free, the queue's
// limit with and without dropping the new request, play only on a stopped slot, inheritance of
// entries, the handle of a stream set, the slot GetOpenStream picks, no stream after the match,
// a queued 3D request that can no longer be heard, a trigger region that does not restart its
// playing stream, and a set's Doppler flag on its slot and object beside their centre peak.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include <vector>

#include "StreamFixture.h"
#include "sound/GameSound.h"
#include "sound/GameSoundControllable.h"
#include "sound/GameSoundEngine.h"
#include "sound/TriggerSoundRegion.h"
#include "sound/TriggerSoundRegionFactory.h"
#include "sound/snd/SndGlobals.h"
#include "sound/snd/SndListener.h"
#include "tools/sound/TriggerSoundWriter.h"

namespace {

using Snd::SoundStream;

class SndSoundStream : public StreamFixture {};

}  // namespace

TEST_F(SndSoundStream, SndSoundStreamQueuedRequestsPlayStrongestFirstOneAfterAnother) {
  WriteStream("voices", {"high", "low", "middle"}, 0.2f);
  Snd::Stream* slot = OpenSlot();
  ASSERT_NE(slot, nullptr);
  LoadSets({{"set_high", "voices", {"high"}, 0.9f},
            {"set_low", "voices", {"low"}, 0.5f},
            {"set_middle", "voices", {"middle"}, 0.7f}});
  for (const char* name : {"set_high", "set_low", "set_middle"}) SoundStream::Play(Set(name), true);
  EXPECT_EQ(SoundStream::GetQueuedCount(0), 3u);
  std::vector<uint32_t> heard;
  for (int frame = 0; frame < 120; ++frame) {
    out.Frame();
    const uint32_t now = Playing(slot);
    if (now != 0 && (heard.empty() || heard.back() != now)) heard.push_back(now);
  }
  EXPECT_EQ(heard, (std::vector<uint32_t>{Id("high"), Id("middle"), Id("low")}));
  EXPECT_EQ(SoundStream::GetQueuedCount(0), 0u);
}

TEST_F(SndSoundStream, SndSoundStreamAFifthWeakerRequestIsDroppedOrDropsTheWeakest) {
  struct Case {
    const char* what;
    bool is3D;  // a 3D set's request drops itself when it is the weakest
    std::vector<uint32_t> kept;
  };
  const Case cases[] = {
      {"drop self", true, {Id("a"), Id("b"), Id("c"), Id("d")}},
      {"drop the weakest earlier", false, {Id("a"), Id("b"), Id("c"), Id("e")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteStream("queue", {"a", "b", "c", "d", "e"}, 0.1f);
    Snd::Stream* slot = OpenSlot();
    ASSERT_NE(slot, nullptr);
    LoadSets({{"qa", "queue", {"a"}, 0.9f, c.is3D},
              {"qb", "queue", {"b"}, 0.8f, c.is3D},
              {"qc", "queue", {"c"}, 0.7f, c.is3D},
              {"qd", "queue", {"d"}, 0.6f, c.is3D},
              {"qe", "queue", {"e"}, 0.5f, c.is3D}});
    for (const char* name : {"qa", "qb", "qc", "qd", "qe"}) SoundStream::Play(Set(name), true);
    EXPECT_EQ(SoundStream::GetQueuedCount(0), 4u);
    std::vector<uint32_t> kept;
    while (SoundStream::FireForget* r = SoundStream::GetFireForget(0)) kept.push_back(r->entry);
    EXPECT_EQ(kept, c.kept);
    slot->Close();
    Snd::SoundStream::Properties::DestroyAll();
  }
}

TEST_F(SndSoundStream, SndSoundStreamPlaysOnlyOnAStoppedSlot) {
  WriteStream("single", {"first", "second"}, 1.0f);
  Snd::Stream* slot = OpenSlot();
  ASSERT_NE(slot, nullptr);
  LoadSets({{"one", "single", {"first"}}, {"two", "single", {"second"}}});
  SoundStream::Play(Set("one"), false);
  out.Frames(3);
  ASSERT_EQ(Playing(slot), Id("first"));
  SoundStream::Play(Set("two"), false);
  SoundStream::Play(Set("two"), true);
  out.Frames(3);
  EXPECT_EQ(Playing(slot), Id("first"));
  EXPECT_EQ(SoundStream::GetQueuedCount(0), 0u);
}

TEST_F(SndSoundStream, SndSoundStreamInheritingFromAnInheritingSetGivesNoEntries) {
  WriteStream("base_stream", {"seg"}, 0.2f);
  ASSERT_NE(OpenSlot(), nullptr);
  LoadSets({{"base", "base_stream", {"seg"}},
            {"child", nullptr, {}, 1.0f, false, false, "base"},
            {"grandchild", nullptr, {}, 1.0f, false, false, "child"}});
  EXPECT_EQ(Set("child")->entriesInUse->GetCount(), 1u);
  EXPECT_EQ(Set("child")->stream, Id("base_stream"));
  EXPECT_TRUE(Set("grandchild")->entriesInUse->IsEmpty());
  SoundStream::Play(Set("grandchild"), true);
  EXPECT_EQ(SoundStream::GetQueuedCount(0), 0u);
}

TEST_F(SndSoundStream, SndSoundStreamAHandleNamesAStreamSetAndStartsNothingAfterTheMatch) {
  WriteStream("handled", {"seg"}, 0.2f);
  ASSERT_NE(OpenSlot(), nullptr);
  LoadSets({{"stream_only", "handled", {"seg"}}});
  GameSound sound;
  sound.SetID("stream_only");
  EXPECT_EQ(sound.GetPropertiesType(), GameSound::kStream);
  EXPECT_EQ(sound.GetPropertiesHashID(), Id("stream_only"));
  GameSoundEngine::gSoundEnabled = true;
  GameSoundHooks::isGameOver = [] { return true; };
  sound.Play(nullptr, nullptr, false, false);
  EXPECT_EQ(SoundStream::GetQueuedCount(0), 0u);
  GameSoundHooks::Reset();
  sound.Play(nullptr, nullptr, false, true);
  EXPECT_EQ(SoundStream::GetQueuedCount(0), 1u);
  GameSoundEngine::gSoundEnabled = false;
}

// A handle's play and a controllable's: with the fire-and-forget flag the request waits in the
// slot's queue, without it the slot starts at once. Either way the slot keeps copies of the
// caller's vectors, which are often its locals (the address checks catch a read after they
// went); a set that is not positional takes none.
TEST_F(SndSoundStream, SndSoundStreamAHandlesPlayHonoursItsFlagAndKeepsCopiesOfTheVectors) {
  WriteStream("placed", {"seg"}, 1.0f);
  Snd::Stream* slot = OpenSlot();
  ASSERT_NE(slot, nullptr);
  LoadSets({{.name = "placed_set", .stream = "placed", .segments = {"seg"}, .is3D = true, .muteDistance = 100.0f},
            {.name = "flat_set", .stream = "placed", .segments = {"seg"}}});
  GameSoundEngine::gSoundEnabled = true;
  struct Case {
    const char* what;
    const char* set;
    bool fireForget;
    bool controllable;
    bool queued;      // else started at once
    bool positioned;  // the slot sits where the caller said
  };
  const Case cases[] = {
      {"a handle, fire-and-forget", "placed_set", true, false, true, true},
      {"a handle, at once", "placed_set", false, false, false, true},
      {"a handle, not positional", "flat_set", false, false, false, false},
      {"a controllable, fire-and-forget", "placed_set", true, true, true, true},
      {"a controllable, at once", "placed_set", false, true, false, true},
      // Resolved only as it plays, a deferred handle plays fire-and-forget whatever was asked.
      {"a deferred handle", "placed_set defer", false, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameSound sound;
    sound.SetID(c.set);
    ASSERT_EQ(sound.GetPropertiesType(),
              std::strchr(c.set, ' ') ? GameSound::kDeferred : GameSound::kStream);
    GameSoundControllable controllable;
    {
      auto at = std::make_unique<VekVector3>(3.0f, 0.0f, 4.0f);
      if (c.controllable) {
        controllable.Play(&sound, at.get(), nullptr, c.fireForget);
      } else {
        sound.Play(at.get(), nullptr, false, c.fireForget);
      }
    }  // the caller's vector is gone
    EXPECT_EQ(SoundStream::GetQueuedCount(0), c.queued ? 1u : 0u);
    out.Frames(3);
    ASSERT_EQ(Playing(slot), Id("seg"));
    EXPECT_EQ(*slot->source3D.position, c.positioned ? VekVector3(3.0f, 0.0f, 4.0f) : VekVector3(0.0f, 0.0f, 0.0f));
    SoundStream::StopAll();
    slot->bus.Stop(slot->transport);
    slot->transport.RequestPlayState(Snd::SourceTransport::kStopped);
    out.Frames(3);
    ASSERT_EQ(Playing(slot), 0u);
  }
  GameSoundEngine::gSoundEnabled = false;
}

TEST_F(SndSoundStream, SndSoundStreamGetOpenStreamPrefersAStoppedSlotElseTheLaterPlaying) {
  WriteStream("twice", {"seg"}, 1.0f);
  Snd::Stream* first = OpenSlot();
  Snd::Stream* second = OpenSlot();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->GetMainInfo(), second->GetMainInfo());
  LoadSets({{"twice_set", "twice", {"seg"}}});
  SoundStream::Play(Set("twice_set"), false);  // the first stopped slot
  out.Frames(2);
  ASSERT_EQ(Playing(first), Id("seg"));
  EXPECT_EQ(Snd::EngineBase::GetOpenStream(Id("twice")), second);
  SoundStream::Play(Set("twice_set"), false);
  out.Frames(2);
  ASSERT_EQ(Playing(second), Id("seg"));
  EXPECT_EQ(Snd::EngineBase::GetOpenStream(Id("twice")), second);
  EXPECT_EQ(Snd::EngineBase::GetOpenStream(Id("nothing")), nullptr);
}

TEST_F(SndSoundStream, SndSoundStreamAQueuedRequestThatCanNoLongerBeHeardLeavesAtTheNextQueueing) {
  WriteStream("far", {"near_seg", "other"}, 0.2f);
  ASSERT_NE(OpenSlot(), nullptr);
  StreamSetDesc placed{"placed", "far", {"near_seg"}, 0.0f, true};
  placed.weight = 0.0f;  // the priority is the distance gain alone
  placed.muteDistance = 10.0f;
  LoadSets({placed, {"flat", "far", {"other"}, 0.5f}});
  Snd::Listener& listener = Snd::EngineBase::smListeners[0];
  VekVector3 ear{0.0f, 0.0f, 0.0f}, still{0.0f, 0.0f, 0.0f}, at{5.0f, 0.0f, 0.0f};
  listener.SetInUse(true);
  listener.position = &ear;
  listener.velocity = &still;
  Snd::Source3D source;
  source.position = &at;
  source.velocity = &still;
  SoundStream::Play(Set("placed"), &source, true);
  ASSERT_EQ(SoundStream::GetQueuedCount(0), 1u);
  ear = {100.0f, 0.0f, 0.0f};  // the request now lies beyond its mute distance
  SoundStream::Play(Set("flat"), true);
  EXPECT_EQ(SoundStream::GetQueuedCount(0), 1u);
  SoundStream::FireForget* left = SoundStream::GetFireForget(0);
  ASSERT_NE(left, nullptr);
  EXPECT_EQ(left->entry, Id("other"));
  listener.SetInUse(false);
  listener.position = &Snd::Globals::smNullVector;
  listener.velocity = &Snd::Globals::smNullVector;
}

// A trigger region whose group names a stream set starts the stream once, leaves it alone while a
// slot of its stream plays, and starts it again once the slot has stopped.
TEST_F(SndSoundStream, SndSoundStreamATriggerRegionDoesNotRestartItsPlayingStream) {
  WriteStream("trig", {"seg"}, 0.5f);
  Snd::Stream* slot = OpenSlot();
  ASSERT_NE(slot, nullptr);
  LoadSets({{"trig_set", "trig", {"seg"}}});
  ChunkWriter w;
  WriteTriggerSounds(w, {{"all", 0.0f, {{1, "trig_set"}}}}, {{"streamed", {"all"}}});
  WithChunk(w, [](VekFileChunk& c) { TriggerSoundRegion::Properties::Load(c); });
  VuvRegionDesc desc;
  desc.size = {5.0f, 5.0f, 5.0f, 8.66f};
  desc.matrix.SetTranslation({100.0f, 0.0f, 0.0f});
  ASSERT_EQ(TriggerSoundRegionFactory::Instance().Create(desc, "soundtrigger streamed"), 1);
  GameSoundEngine::gSoundEnabled = true;
  static int sPlays;
  sPlays = 0;
  GameSound::sPlayObserver = [](const GameSound&, const VekVector3*, const VekVector3*, const Snd::VoiceVirtual*) {
    ++sPlays;
  };
  const VekVector3 inside{101.0f, 0.0f, 0.0f};
  TriggerSoundRegion::Update(1, 0.5f, &inside);
  out.Frames(3);
  EXPECT_EQ(Playing(slot), Id("seg"));
  for (int i = 0; i < 10; ++i) {
    TriggerSoundRegion::Update(1, 0.5f, &inside);
    out.Frame();
  }
  EXPECT_EQ(sPlays, 1);
  EXPECT_EQ(SoundStream::GetQueuedCount(0), 0u);
  for (int i = 0; i < 120 && Playing(slot) != 0; ++i) out.Frame();
  EXPECT_EQ(Playing(slot), 0u);
  TriggerSoundRegion::Update(1, 0.5f, &inside);
  EXPECT_EQ(sPlays, 2);
  GameSound::sPlayObserver = nullptr;
  GameSoundEngine::gSoundEnabled = false;
  TriggerSoundRegion::DestroyAll();
}

// An owner going away stops the stream that follows its position, and the slot follows nothing
// from then on (the engine's next mix would read the owner's freed memory); a slot following
// another vector plays on.
TEST_F(SndSoundStream, SndSoundStreamStopFollowingReleasesTheOwnersPosition) {
  WriteStream("ambience", {"wind", "rain"}, 1.0f);
  Snd::Stream* first = OpenSlot();
  Snd::Stream* second = OpenSlot();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  LoadSets({{"wind_set", "ambience", {"wind"}}, {"rain_set", "ambience", {"rain"}}});
  const VekVector3 owner{5.0f, 0.0f, 0.0f}, elsewhere{-5.0f, 0.0f, 0.0f};
  Snd::Source3D at, there;
  at.position = &owner;
  there.position = &elsewhere;
  SoundStream::Play(Set("wind_set"), &at, false);
  SoundStream::Play(Set("rain_set"), &there, false);
  out.Frames(3);
  Snd::Stream* mine = first->source3D.position == &owner ? first : second;
  Snd::Stream* theirs = mine == first ? second : first;
  ASSERT_EQ(mine->source3D.position, &owner);
  ASSERT_EQ(Playing(mine), Id("wind"));
  ASSERT_EQ(Playing(theirs), Id("rain"));

  SoundStream::StopFollowing(&owner);
  EXPECT_EQ(mine->source3D.position, &Snd::Globals::smNullVector);
  out.Frames(3);
  EXPECT_EQ(Playing(mine), 0u);
  EXPECT_EQ(Playing(theirs), Id("rain"));
  EXPECT_EQ(theirs->source3D.position, &elsewhere);
}

// At a state's end the engine lets every slot follow nothing before its last update: an owner
// already freed with the state's heap is never read (the address checks catch a read).
TEST_F(SndSoundStream, SndSoundStreamStopFollowingAllForgetsOwnersFreedBeforeTheStop) {
  WriteStream("ambience", {"wind"}, 1.0f);
  Snd::Stream* slot = OpenSlot();
  ASSERT_NE(slot, nullptr);
  LoadSets({{"wind_set", "ambience", {"wind"}}});
  auto owner = std::make_unique<VekVector3>(5.0f, 0.0f, 0.0f);
  Snd::Source3D at;
  at.position = owner.get();
  SoundStream::Play(Set("wind_set"), &at, false);
  out.Frames(3);
  ASSERT_EQ(slot->source3D.position, owner.get());
  ASSERT_EQ(Playing(slot), Id("wind"));

  owner.reset();
  SoundStream::StopFollowingAll();
  EXPECT_EQ(slot->source3D.position, &Snd::Globals::smNullVector);
  for (uint32_t c = 0; c < Snd::Stream::kMaxSubstreams; ++c) {
    EXPECT_EQ(slot->GetRenderer(c).source3D.position, &Snd::Globals::smNullVector) << c;
  }
  out.Frames(3);
  EXPECT_EQ(Playing(slot), Id("wind"));  // the slot plays on, at the origin
}

// Stream sound objects are virtual voices ranked by their header's manager, whose real voices
// are the slots holding the header: with one slot the stronger is heard and the weaker plays on
// silently (its clock runs), and takes the slot once the stronger stops.
TEST_F(SndSoundStream, SndSoundStreamObjectsShareTheHeadersSlotsByPriority) {
  WriteStream("amb", {"strong_seg", "weak_seg"}, 0.5f);
  Snd::Stream* slot = OpenSlot();
  ASSERT_NE(slot, nullptr);
  LoadSets({{.name = "weak", .stream = "amb", .segments = {"weak_seg"}, .priority = 0.5f, .looping = true},
            {.name = "strong", .stream = "amb", .segments = {"strong_seg"}, .priority = 0.9f, .looping = true}});
  SoundStream weak, strong;
  Set("weak")->SetupSoundStream(&weak);
  Set("strong")->SetupSoundStream(&strong);
  const Snd::VoiceVirtualManager* manager = &slot->GetMainInfo()->manager;
  EXPECT_EQ(weak.voice.GetVirtualManager(), manager);
  EXPECT_EQ(manager->GetRealVoiceCount(), 1u);
  weak.Play(true);
  strong.Play(true);
  out.Frames(3);
  EXPECT_EQ(Playing(slot), Id("strong_seg"));
  EXPECT_EQ(strong.voice.GetVoice(), slot);
  EXPECT_EQ(weak.voice.GetVoice(), nullptr);
  ASSERT_TRUE(weak.voice.IsActive());
  const uint32_t silentPosition = weak.voice.transport.position;
  out.Frames(3);
  EXPECT_GT(weak.voice.transport.position, silentPosition);

  strong.voice.Stop();
  out.Frames(3);
  EXPECT_EQ(weak.voice.GetVoice(), slot);
  EXPECT_EQ(Playing(slot), Id("weak_seg"));
  // The slot belongs to the object: a direct play does not take it from under it.
  SoundStream::Play(Set("strong"), false);
  out.Frames(2);
  EXPECT_EQ(Playing(slot), Id("weak_seg"));
}

// A segment that does not loop ends: its voice leaves the active set and hands the slot back;
// closing the header hands its voices back to the engine's manager, stopped and without a
// segment (the address checks catch a voice left on the freed header), and once the stream is
// opened again the object follows it there.
TEST_F(SndSoundStream, SndSoundStreamAnObjectEndsWithItsSegmentAndOutlivesItsHeader) {
  WriteStream("short", {"blip"}, 0.1f);
  Snd::Stream* slot = OpenSlot();
  ASSERT_NE(slot, nullptr);
  LoadSets({{.name = "blip_set", .stream = "short", .segments = {"blip"}}});
  SoundStream object;
  Set("blip_set")->SetupSoundStream(&object);
  object.Play(true);
  out.Frames(3);
  ASSERT_EQ(Playing(slot), Id("blip"));
  out.Frames(30);
  EXPECT_FALSE(object.voice.IsActive());
  EXPECT_EQ(object.voice.GetVoice(), nullptr);
  EXPECT_FALSE(slot->IsLocked());
  EXPECT_EQ(Playing(slot), 0u);

  object.Play(true);
  out.Frames(2);
  ASSERT_EQ(object.voice.GetVoice(), slot);
  slot->Close();
  EXPECT_EQ(object.voice.GetVirtualManager(), &Snd::EngineBase::smVoiceVirtualManager);
  EXPECT_FALSE(object.voice.IsActive());
  EXPECT_EQ(object.voice.GetSample(), nullptr);
  object.Play(true);  // no header: nothing
  out.Frames(2);
  EXPECT_FALSE(object.voice.IsActive());

  slot = OpenSlot();
  ASSERT_NE(slot, nullptr);
  object.Play(true);
  out.Frames(3);
  EXPECT_EQ(object.voice.GetVirtualManager(), &slot->GetMainInfo()->manager);
  EXPECT_EQ(Playing(slot), Id("blip"));
}

// A stream set passes its Doppler flag on to the slot it plays on and to its object's voice, and
// each keeps the centre-peak shaping the engine gave it (the output's centre-peak mode marks the
// real voices, slots among them; a set's play must not undo it).
TEST_F(SndSoundStream, SndSoundStreamASetsDopplerFlagReachesItsSlotAndObjectBesideTheirCentrePeak) {
  using P = Snd::Source3D::Properties;
  WriteStream("amb", {"seg"}, 0.5f);
  Snd::Stream* slot = OpenSlot();
  ASSERT_NE(slot, nullptr);
  LoadSets({{.name = "amb_set", .stream = "amb", .segments = {"seg"}}});
  struct Case {
    bool onSlot;  // else on an object
    bool doppler;
  };
  for (const Case c : {Case{true, false}, Case{true, true}, Case{false, false}, Case{false, true}}) {
    SCOPED_TRACE(std::string(c.onSlot ? "slot" : "object") + (c.doppler ? ", Doppler" : ", no Doppler"));
    uint8_t& setFlags = SoundStream::Properties::FindByHashID(Id("amb_set"))->values.properties3D.flags;
    setFlags = uint8_t(c.doppler ? setFlags | P::kDoppler : setFlags & ~P::kDoppler);
    SoundStream object;
    uint8_t& flags = c.onSlot ? slot->values.properties3D.flags : object.voice.values.properties3D.flags;
    flags = uint8_t((c.doppler ? flags & ~P::kDoppler : flags | P::kDoppler) | P::kCentrePeak);
    if (c.onSlot) {
      SoundStream::Play(Set("amb_set"), false);
      out.Frames(2);
      ASSERT_EQ(Playing(slot), Id("seg"));
    } else {
      Set("amb_set")->SetupSoundStream(&object);
    }
    EXPECT_EQ((flags & P::kDoppler) != 0, c.doppler);
    EXPECT_NE(flags & P::kCentrePeak, 0);
    EXPECT_EQ(flags & 0x3F, 0x3F);  // the six distance values marked changed
    if (c.onSlot) {
      slot->bus.Stop(slot->transport);
      slot->transport.RequestPlayState(Snd::SourceTransport::kStopped);
      out.Frames(3);
      ASSERT_EQ(Playing(slot), 0u);
    }
  }
}
