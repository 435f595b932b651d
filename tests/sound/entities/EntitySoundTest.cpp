// Entity and region sounds: "soundstatic" regions sized by their W and ratio, a derived class
// that keeps its base's sound but not its distances, a static sound that deletes itself when its
// name names nothing and restarts when its voice is stolen, streamed sounds that PlayAll starts
// (none after the match in a mission) on a slot of their stream at their own position and stop
// with it, "soundspace" regions that give a reverb space its box, and full pools that make
// nothing.

#include <gtest/gtest.h>

#include <string>

#include "core/Thread.h"
#include "core/VekHash.h"
#include "entity/EntityDesc.h"
#include "render/VuvRegionFactory.h"
#include "sound/GameSound.h"
#include "sound/GameSoundEngine.h"
#include "sound/SoundSpaceRegionFactory.h"
#include "sound/entities/EntitySound.h"
#include "sound/entities/EntitySoundClass.h"
#include "sound/entities/SoundStaticRegionFactory.h"
#include "sound/entities/SoundStreamRegionFactory.h"
#include "sound/snd/SndEngineBase.h"
#include "sound/snd/SndGlobals.h"
#include "sound/snd/SndKeys.h"
#include "sound/snd/SndListener.h"
#include "sound/snd/SndSound.h"
#include "sound/snd/SndSpace.h"
#include "support/LogCapture.h"
#include "tests/sound/SoundFixture.h"
#include "tests/sound/StreamFixture.h"
#include "tools/sound/SoundConfigWriter.h"

namespace {

// Drives region factories, entity classes and entities against a sound engine set up by a fixture,
// then checks the entity list, the voice or the reverb space that results. A factory's Create or a
// class's Build puts an entity in EntitySound::List(); after that Thread::UpdateAll starts the
// static ones and EntitySound::PlayAll the streamed ones. The entity list, the pools, the hooks
// and these two flags are static, so they outlast a single test and SetUp and TearDown have to put
// them back. A test changes the game state by assigning a flag, which the hooks read at the moment
// they are called.
bool gEntitySoundShell = false, gEntitySoundOver = false;

class EntitySoundTest : public SoundEngineFixture {
 protected:
  void SetUp() override {
    SoundEngineFixture::SetUp();
    Snd::EngineBase::Open();
    gEntitySoundShell = gEntitySoundOver = false;
    GameSoundHooks::isShell = [] { return gEntitySoundShell; };
    GameSoundHooks::isGameOver = [] { return gEntitySoundOver; };
    GameSoundEngine::gSoundEnabled = true;
    // "hum" (looping), the stream set "wind" and the space "hall".
    ChunkWriter out;
    SoundConfigWriter w(out);
    w.BeginConfig();
    w.BeginObject(Snd::Key::kTypeSound);
    w.Word(Snd::Key::kName, VekHash("hum").Get());
    // Looping keeps the voice from ending by itself, so the restart test sees it go only when
    // StopAll stops it.
    w.Float(Snd::Key::kLoop, 1.0f);
    w.Float(Snd::Key::kMode3D, 1.0f);
    w.Float(Snd::Key::kMinDistance, 1.0f);
    // The 100 differs from the 25 that the restart test sets on its entity, so the mute distance
    // found on the voice tells which of the two was used.
    w.Float(Snd::Key::kMuteDistance, 100.0f);
    w.Float(Snd::Key::kMaxDistance, 100.0f);
    w.EndObject();
    w.BeginObject(Snd::Key::kTypeSoundStream);
    w.Word(Snd::Key::kName, VekHash("wind").Get());
    w.EndObject();
    w.BeginObject(Snd::Key::kTypeSpace);
    w.Word(Snd::Key::kName, VekHash("hall").Get());
    w.EndObject();
    w.EndConfig();
    WithChunk(out, [](VekFileChunk& c) { Snd::EngineBase::LoadConfiguration(c, nullptr, true, nullptr, 0); });
    Snd::Sound::Properties* hum = Snd::Sound::Properties::FindByHashID(VekHash("hum").Get());
    ASSERT_NE(hum, nullptr);
    // The configuration gives "hum" no sample, so one is attached by hand. Its address is stored
    // as an integer and nothing keeps it alive but the fixture, whose member lasts until after
    // Close in TearDown.
    hum->samples.Add(reinterpret_cast<uintptr_t>(&sample), 1.0f, 0, 0);
    hum->samples.Finish();
    // A listener at the origin, and room for a mission's worth of sounds.
    Snd::Listener& ear = Snd::EngineBase::smListeners[0];
    ear.SetInUse(true);
    // The listener keeps a pointer, not a copy. kOrigin has static storage, so the address stays
    // good for as long as the listener is in use.
    ear.position = &kOrigin;
    ear.velocity = &kOrigin;
    // The full-pool test relies on this 8: it makes eight of a kind and expects the ninth to be
    // refused. Change the two together.
    for (MemoryPool* pool : {&EntitySoundStatic::sMemoryPool, &EntitySoundStream::sMemoryPool,
                             &SoundSpaceRegion::sMemoryPool}) {
      pool->SetCount(8);
    }
    // The fourth number is the W that becomes a region sound's max and mute distance. The first
    // three give the box that the sound space test looks points up in.
    region.size = {2.0f, 2.0f, 2.0f, 8.0f};
    region.matrix.SetTranslation({10.0f, 0.0f, 0.0f});
  }
  void TearDown() override {
    // Entities and regions go first, while the pools that hold them and the engine that plays them
    // still exist; the pools follow, and the engine closes last.
    EntitySound::DestroyAll();
    SoundSpaceRegion::DestroyAll();
    MemoryPool::DestroyAll();
    Snd::EngineBase::smListeners[0].SetInUse(false);
    GameSoundEngine::gSoundEnabled = false;
    GameSoundHooks::Reset();
    Snd::EngineBase::Close();
    SoundEngineFixture::TearDown();
  }
  Snd::Sample sample{1, nullptr, 0, 220500, 22050.0f, 2, nullptr};
  VuvRegionDesc region;
  static constexpr VekVector3 kOrigin{0.0f, 0.0f, 0.0f};
};

}  // namespace

// The number after the name divides W to give the min distance: with W 8, "hum 4" gives 8 / 4 = 2.
// With no usable ratio the min distance stays 1 and its override flag stays clear, while max and
// mute still come from W.
TEST_F(EntitySoundTest, EntitySoundASoundStaticRegionIsSizedByItsWAndRatio) {
  struct Case {
    const char* type;
    bool made;
    float minDistance;  // max and mute are the region's W (8)
    uint8_t flags;
  };
  // A name of 100 letters must be refused outright, not cut short. The string is a named local
  // because the table below keeps only its c_str() pointer.
  const std::string tooLong = "soundstatic " + std::string(100, 'h');
  const Case cases[] = {
      {"soundstatic hum 4", true, 2.0f, EntitySound::kMinDistance | EntitySound::kMaxDistance | EntitySound::kMuteDistance},
      {"soundstatic hum 0", true, 1.0f, EntitySound::kMaxDistance | EntitySound::kMuteDistance},
      {"soundstatic hum", true, 1.0f, EntitySound::kMaxDistance | EntitySound::kMuteDistance},
      // A ratio that is not a finite number is no ratio.
      {"soundstatic hum inf", true, 1.0f, EntitySound::kMaxDistance | EntitySound::kMuteDistance},
      {"soundstatic hum 1e39", true, 1.0f, EntitySound::kMaxDistance | EntitySound::kMuteDistance},
      {"soundstatic", false, 0.0f, 0},
      {tooLong.c_str(), false, 0.0f, 0},
  };
  for (const Case& c : cases) {
    LogCapture log;
    // Made sounds stay in the list from case to case, so each case compares with the size it
    // started from. The five that are made fit in the pool of 8.
    const size_t before = EntitySound::List().size();
    EXPECT_EQ(SoundStaticRegionFactory::Instance().Create(region, c.type), c.made ? 1 : 0) << c.type;
    ASSERT_EQ(EntitySound::List().size(), before + (c.made ? 1 : 0)) << c.type;
    if (!c.made) {
      EXPECT_TRUE(log.Contains("refused")) << c.type;
      continue;
    }
    const EntitySound* s = EntitySound::List().back();
    EXPECT_EQ(s->GetDerivedRtti(), EntitySoundStatic::rttiHashEntitySoundStatic);
    EXPECT_EQ(s->GetSound(), VekHash("hum").Get()) << c.type;
    EXPECT_FLOAT_EQ(s->GetMinDistance(), c.minDistance) << c.type;
    EXPECT_FLOAT_EQ(s->GetMaxDistance(), 8.0f) << c.type;
    EXPECT_FLOAT_EQ(s->GetMuteDistance(), 8.0f) << c.type;
    // The flags tell a min distance that was set from one that was left alone, which the value 1
    // by itself could not.
    EXPECT_EQ(s->GetOverrideFlags(), c.flags) << c.type;
    EXPECT_EQ(s->GetPosition().x, 10.0f);
  }
  // Streamed regions use the same division: W 8 with ratio 2 gives a min distance of 4.
  EXPECT_EQ(SoundStreamRegionFactory::Instance().Create(region, "soundstream wind 2"), 1);
  EXPECT_EQ(EntitySound::List().back()->GetDerivedRtti(), EntitySoundStream::rttiHashEntitySoundStream);
  EXPECT_FLOAT_EQ(EntitySound::List().back()->GetMinDistance(), 4.0f);
}

TEST_F(EntitySoundTest, EntitySoundADerivedClassKeepsTheSoundButNotTheDistances) {
  EntitySoundStaticClass root(VekHash("SoundAmbienceStatic").Get());
  root.SetProperty(EntitySound::kKeySound, "hum");
  root.SetProperty(EntitySound::kKeyMinDistance, "3");
  root.SetProperty(EntitySound::kKeyMaxDistance, "30");
  // Two distances were set but three flags are up: setting the max distance sets the mute distance
  // with it, here to 30.
  EXPECT_EQ(root.GetOverrideFlags(), EntitySound::kMinDistance | EntitySound::kMaxDistance | EntitySound::kMuteDistance);
  EXPECT_FLOAT_EQ(root.GetMuteDistance(), 30.0f);
  EntityClass* derived = root.Derive(VekHash("my_hum").Get());
  ASSERT_NE(derived, nullptr);
  auto* d = static_cast<EntitySoundStaticClass*>(derived);
  EXPECT_EQ(d->GetSound(), VekHash("hum").Get());
  // With no flags inherited, the derived class reads the defaults 1 and 10 and not its base's 3
  // and 30.
  EXPECT_EQ(d->GetOverrideFlags(), 0);
  EXPECT_FLOAT_EQ(d->GetMinDistance(), 1.0f);
  EXPECT_FLOAT_EQ(d->GetMaxDistance(), 10.0f);
  // An instance takes only the distances its class set.
  EntityDesc desc;
  auto* s = static_cast<EntitySound*>(root.Build(desc));
  ASSERT_NE(s, nullptr);
  EXPECT_FLOAT_EQ(s->GetMinDistance(), 3.0f);
  auto* t = static_cast<EntitySound*>(d->Build(desc));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetOverrideFlags(), 0);
  EXPECT_TRUE(t->IsRtti(VekHash("Entity").Get()));
  // Derive handed the test a new class, and the test deletes it.
  delete derived;
}

TEST_F(EntitySoundTest, EntitySoundADistanceThatIsNotAFiniteNumberLeavesTheDistance) {
  struct Case {
    const char* value;
    float distance;
  };
  // 1e39 is a well-formed number but larger than a float can hold (about 3.4e38), so it counts as
  // not finite, like "-inf".
  const Case cases[] = {{"5", 5.0f}, {"nan", 3.0f}, {"-inf", 3.0f}, {"1e39", 3.0f}, {"word", 3.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EntitySoundStaticClass cls(VekHash("SoundAmbienceStatic").Get());
    cls.SetProperty(EntitySound::kKeySound, "hum");
    // Both distances start at 3, which is neither the default min of 1 nor the default max of 10,
    // so a rejected value that reset them to a default would show.
    cls.SetProperty(EntitySound::kKeyMinDistance, "3");
    cls.SetProperty(EntitySound::kKeyMaxDistance, "3");
    cls.SetProperty(EntitySound::kKeyMinDistance, c.value);
    cls.SetProperty(EntitySound::kKeyMaxDistance, c.value);
    EXPECT_FLOAT_EQ(cls.GetMinDistance(), c.distance);
    EXPECT_FLOAT_EQ(cls.GetMaxDistance(), c.distance);
    EXPECT_FLOAT_EQ(cls.GetMuteDistance(), c.distance);
    // An instance's own property reads the same way.
    EntityDesc desc;
    auto* s = static_cast<EntitySound*>(cls.Build(desc));
    ASSERT_NE(s, nullptr);
    // The instance starts from 2 while its class holds 3 or 5, so a rejected value must leave the
    // instance's own distance and not fall back to the class's.
    s->SetProperty(EntitySound::kKeyMinDistance, "2");
    s->SetProperty(EntitySound::kKeyMinDistance, c.value);
    EXPECT_FLOAT_EQ(s->GetMinDistance(), c.value == std::string("5") ? 5.0f : 2.0f);
  }
}

TEST_F(EntitySoundTest, EntitySoundAStaticSoundOfNoNameGoesAndOneThatLosesItsVoiceRestarts) {
  EntitySoundStaticClass cls(VekHash("SoundAmbienceStatic").Get());
  EntityDesc desc;
  auto* nothing = static_cast<EntitySoundStatic*>(cls.Build(desc));
  ASSERT_NE(nothing, nullptr);
  nothing->SetSound(VekHash("no_such_sound").Get());
  auto* hum = static_cast<EntitySoundStatic*>(cls.Build(desc));
  ASSERT_NE(hum, nullptr);
  hum->SetSound(VekHash("hum").Get());
  hum->SetMaxMuteDistance(25.0f);
  ASSERT_EQ(EntitySound::List().size(), 2u);
  // One update does both jobs: it deletes the entity whose name finds no sound and starts "hum".
  // The pointer `nothing` dangles from here on and must not be used.
  Thread::UpdateAll(0.016f, true, false);
  ASSERT_EQ(EntitySound::List().size(), 1u);  // the nameless one deleted itself
  ASSERT_EQ(EntitySound::List()[0], hum);
  ASSERT_NE(hum->GetControllable().GetHandle(), 0);
  // SetMaxMuteDistance(25) reaches the playing voice in place of the configured 100.
  EXPECT_FLOAT_EQ(hum->GetControllable().GetVoiceVirtual()->values.properties3D.muteDistance, 25.0f);

  // The voice is lost (stopped under it): the next update starts it again.
  Snd::Sound::StopAll();
  // The handle reads 0 as soon as the voice is stopped, before any update; that is the state the
  // next update has to recover from.
  EXPECT_EQ(hum->GetControllable().GetHandle(), 0);
  Thread::UpdateAll(0.016f, true, false);
  EXPECT_NE(hum->GetControllable().GetHandle(), 0);
}

TEST_F(EntitySoundTest, EntitySoundPlayAllStartsStreamedSoundsButNoneAfterTheMatchInAMission) {
  EntitySoundStreamClass cls(VekHash("SoundAmbienceStreaming").Get());
  cls.SetProperty(EntitySound::kKeySoundStream, "wind");
  EntityDesc desc;
  // Both instances get "wind" from the class; the second is then given a name that no stream set
  // has, so PlayAll must leave its count at 0.
  auto* wind = static_cast<EntitySoundStream*>(cls.Build(desc));
  auto* none = static_cast<EntitySoundStream*>(cls.Build(desc));
  ASSERT_NE(wind, nullptr);
  ASSERT_NE(none, nullptr);
  none->SetSound(VekHash("no_such_stream").Get());
  EntitySound::PlayAll();
  EXPECT_EQ(wind->GetPlayCount(), 1u);
  EXPECT_EQ(none->GetPlayCount(), 0u);
  // Over and not in the shell: PlayAll starts nothing and the count stays at 1.
  gEntitySoundOver = true;
  EntitySound::PlayAll();
  EXPECT_EQ(wind->GetPlayCount(), 1u);
  // Still over, but now in the shell, so the sound starts again and the count goes to 2. Only the
  // two flags together hold a sound back or let it go.
  gEntitySoundShell = true;
  EntitySound::PlayAll();
  EXPECT_EQ(wind->GetPlayCount(), 2u);
}

TEST_F(EntitySoundTest, EntitySoundASoundSpaceRegionGivesItsSpaceABox) {
  // The region is centred at x = 10 with size 2, so 10.5 lies inside whether the size is read as a
  // full or a half width, and 20 lies well outside.
  const VekVector3 inside{10.5f, 0.0f, 0.0f}, outside{20.0f, 0.0f, 0.0f};
  ASSERT_EQ(Snd::Space::GetSpace(inside), &Snd::Space::smDefaultSpace);
  {
    LogCapture log;
    EXPECT_EQ(SoundSpaceRegionFactory::Instance().Create(region, "soundspace cellar"), 0);
    EXPECT_TRUE(log.Contains("no sound space"));
  }
  // The refused "cellar" region must not leave an entry behind.
  EXPECT_EQ(SoundSpaceRegion::GetCount(), 0u);
  EXPECT_EQ(SoundSpaceRegionFactory::Instance().Create(region, "soundspace hall"), 1);
  const Snd::Space* hall = Snd::Space::Find(VekHash("hall").Get());
  EXPECT_EQ(Snd::Space::GetSpace(inside), hall);
  EXPECT_EQ(Snd::Space::GetSpace(outside), &Snd::Space::smDefaultSpace);
  // The space itself stays configured; what goes with the region is its box, so the same point
  // falls back to the default space.
  SoundSpaceRegion::DestroyAll();
  EXPECT_EQ(Snd::Space::GetSpace(inside), &Snd::Space::smDefaultSpace);
}

TEST_F(EntitySoundTest, EntitySoundAFullPoolMakesNone) {
  LogCapture log;
  for (int i = 0; i < 8; ++i) {
    ASSERT_EQ(SoundStaticRegionFactory::Instance().Create(region, "soundstatic hum"), 1);
    ASSERT_EQ(SoundSpaceRegionFactory::Instance().Create(region, "soundspace hall"), 1);
  }
  EXPECT_EQ(SoundStaticRegionFactory::Instance().Create(region, "soundstatic hum"), 0);
  // The eight space regions made alongside are not in this list, which holds entity sounds only.
  EXPECT_EQ(EntitySound::List().size(), 8u);
  EXPECT_EQ(SoundSpaceRegionFactory::Instance().Create(region, "soundspace hall"), 0);
  EXPECT_TRUE(log.Contains("in use"));
}

namespace {

// A streamed entity sound on the offline engine, with a slot that holds its stream.
class EntitySoundStreamTest : public StreamFixture {
 protected:
  void TearDown() override {
    EntitySound::DestroyAll();
    MemoryPool::DestroyAll();
    StreamFixture::TearDown();
  }
};

}  // namespace

// The entity's stream sound takes the slot through its header's manager and sounds at the
// entity's position; the entity deleted, the slot stops and follows nothing (the address checks
// catch a read of the freed entity).
TEST_F(EntitySoundStreamTest, EntitySoundAStreamedSoundTakesASlotOfItsStreamAtItsPlace) {
  WriteStream("wind_stream", {"gust"}, 1.0f);
  Snd::Stream* slot = OpenSlot();
  ASSERT_NE(slot, nullptr);
  // The names form a chain: the set "wind" points to the stream "wind_stream", which holds the
  // segment "gust". The entity knows only the first name.
  LoadSets({{.name = "wind", .stream = "wind_stream", .segments = {"gust"}, .is3D = true, .looping = true,
             .muteDistance = 50.0f}});
  EntitySoundStream::sMemoryPool.SetCount(2);
  EntitySoundStreamClass cls(VekHash("SoundAmbienceStreaming").Get());
  cls.SetProperty(EntitySound::kKeySoundStream, "wind");
  EntityDesc desc;
  desc.matrix.SetTranslation({4.0f, 0.0f, 3.0f});
  auto* wind = static_cast<EntitySoundStream*>(cls.Build(desc));
  ASSERT_NE(wind, nullptr);
  ASSERT_FALSE(slot->IsLocked());  // nothing plays before the mission starts
  EntitySound::PlayAll();
  out.Frames(3);
  EXPECT_EQ(wind->GetStreamSound().voice.GetVoice(), slot);
  EXPECT_EQ(Playing(slot), Id("gust"));
  // The addresses are compared, not just the values: the slot reads the entity's own position,
  // which is why deleting the entity must also detach the slot.
  ASSERT_EQ(slot->source3D.position, &wind->GetPosition());
  EXPECT_EQ(*slot->source3D.position, VekVector3(4.0f, 0.0f, 3.0f));
  EXPECT_TRUE(slot->values.Is3D());

  EntitySound::DestroyAll();
  // Checked before any further frame runs, because the pointer has to be replaced by the time the
  // entity is gone. The stop and the unlock are checked only after more frames.
  EXPECT_EQ(slot->source3D.position, &Snd::Globals::smNullVector);
  out.Frames(3);
  EXPECT_EQ(Playing(slot), 0u);
  EXPECT_FALSE(slot->IsLocked());
}
