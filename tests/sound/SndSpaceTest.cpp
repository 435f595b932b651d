// Listeners, spaces and reverb: the closest listener, boxes, which space holds a point, the
// "default" record, the global reverb hand-over and a source's room parameters.

#include <gtest/gtest.h>

#include "SoundFixture.h"
#include "core/VekHash.h"
#include "sound/snd/SndEngine.h"
#include "sound/snd/SndKeys.h"
#include "sound/snd/SndListener.h"
#include "sound/snd/SndSpace.h"
#include "tools/sound/SoundConfigWriter.h"

namespace {

namespace K = Snd::Key;

// Checks how listeners, spaces and the global reverb depend on each other, using a small
// configuration built in memory. A test that needs spaces calls LoadSpaces first, then finds them
// by name hash and gives them boxes, since the records written here carry none. Listeners, the
// default space and the global reverb are static state shared by the tests, so they are put back
// between one test and the next. In the params arrays index 5 is obstruction and index 7 is
// occlusion.
class SndSpaceTest : public SoundEngineFixture {
 protected:
  void SetUp() override {
    SoundEngineFixture::SetUp();
    Snd::Space::Open();
    Snd::Engine::SetGlobalReverb(nullptr);
  }
  void TearDown() override {
    // Tests point listeners at vectors on their own stack, which are gone by now, so both position
    // pointers go back to a static vector before the next test can read them.
    for (Snd::Listener& l : Snd::EngineBase::smListeners) {
      l.SetInUse(false);
      l.position = l.spacePosition = &Snd::Globals::smNullVector;
      l.space = &Snd::Space::smDefaultSpace;
      l.reverb = nullptr;
    }
    Snd::Space::smDefaultSpace.CopyParameters(Snd::SourceI3DL2{});
    Snd::Engine::SetGlobalReverb(nullptr);
    SoundEngineFixture::TearDown();
  }
  // A preset "hall", then spaces "a" (obstruction 0.5, reverb "hall") and "b".
  void LoadSpaces(float defaultObstruction = -1.0f) {
    ChunkWriter out;
    SoundConfigWriter w(out);
    w.BeginConfig();
    w.BeginObject(K::kTypeReverbPreset);
    w.Word(K::kName, VekHash("hall").Get());
    w.Float(K::kReverbKeys[3], 2.5f);  // decay time
    w.EndObject();
    // Record order matters: "a" is written before "b", and GetSpace settles an overlap in favour
    // of the space loaded first.
    w.BeginObject(K::kTypeSpace);
    w.Word(K::kName, VekHash("a").Get());
    w.Word(K::kTypeReverbPreset, VekHash("hall").Get());
    w.Float(K::kObstruction, 0.5f);
    w.Float(K::kOcclusion, 0.25f);
    w.EndObject();
    w.BeginObject(K::kTypeSpace);
    w.Word(K::kName, VekHash("b").Get());
    w.EndObject();
    // A negative value, the default argument, writes no "default" record; 0 still writes one.
    if (defaultObstruction >= 0.0f) {
      w.BeginObject(K::kTypeSpace);
      w.Word(K::kName, VekHash("default").Get());
      w.Word(K::kTypeReverbPreset, VekHash("hall").Get());
      w.Float(K::kObstruction, defaultObstruction);
      w.EndObject();
    }
    w.EndConfig();
    WithChunk(out, [](VekFileChunk& chunk) { Snd::EngineBase::LoadConfiguration(chunk, nullptr, true, nullptr, 0); });
  }
  // Makes `box` one of half extents 2 around `centre`.
  static void Place(Snd::Space::BoundingBox& box, VekVector3 centre) {
    box.transform = gMatrixIdentity;
    box.transform.SetTranslation(centre);
    box.halfExtents = {2.0f, 2.0f, 2.0f, 0.0f};
  }
  static Snd::Space* Find(const char* name) { return Snd::Space::Find(VekHash(name).Get()); }
};

TEST_F(SndSpaceTest, OfTwoListenersAtEqualDistanceTheLowerSlotIsClosest) {
  VekVector3 left{-5, 0, 0}, right{5, 0, 0}, source{0, 0, 0};
  Snd::Listener* l = Snd::EngineBase::smListeners;
  l[0].position = &left;
  l[1].position = &right;
  l[0].SetInUse(true);
  l[1].SetInUse(true);
  float d = 0.0f;
  VekVector3 relative;
  EXPECT_EQ(Snd::ListenerBase::GetClosestListener(&source, &relative, &d), &l[0]);
  EXPECT_FLOAT_EQ(d, 5.0f);
  // This point is 9 from the left listener and 1 from the right, so the higher slot wins when it
  // is really closer. The relative vector is an optional output, null here.
  VekVector3 nearer{4, 0, 0};
  EXPECT_EQ(Snd::ListenerBase::GetClosestListener(&nearer, nullptr, &d), &l[1]);
  l[0].SetInUse(false);
  l[1].SetInUse(false);
  EXPECT_EQ(Snd::ListenerBase::GetClosestListener(&source, &relative, &d), nullptr);
  // With no listener in use the distance is the largest finite float, not the last result.
  EXPECT_EQ(d, 3.4028235e38f);
}

TEST_F(SndSpaceTest, APointOnABoxFaceIsOutsideAndAPointInTwoSpacesBelongsToTheFirstLoaded) {
  Snd::Space::BoundingBox box;
  Place(box, {0, 0, 0});
  EXPECT_TRUE(box.IsPointInside({1.9f, 0, 0}));
  EXPECT_FALSE(box.IsPointInside({2.0f, 0, 0}));
  EXPECT_FALSE(box.IsPointInside({0, 0, -2.0f}));

  LoadSpaces();
  ASSERT_TRUE(Find("a") && Find("b"));
  Snd::Space::BoundingBox inB, inA;
  Place(inB, {0, 0, 0});
  // inA spans x from -1 to 3 and inB from -2 to 2, so 0.5 lies in both and -1.5 in inB alone. "b"
  // gets its box first, which shows that load order decides, not the order of AddBox calls.
  Place(inA, {1, 0, 0});
  Find("b")->AddBox(inB);
  Find("a")->AddBox(inA);
  EXPECT_EQ(Snd::Space::GetSpace({0.5f, 0, 0}), Find("a"));   // in both: "a" loaded first
  EXPECT_EQ(Snd::Space::GetSpace({-1.5f, 0, 0}), Find("b"));  // only in "b"
  EXPECT_EQ(Snd::Space::GetSpace({9, 0, 0}), &Snd::Space::smDefaultSpace);
  EXPECT_TRUE(Snd::Space::smDefaultSpace.IsPointInside({9, 0, 0}));
  EXPECT_FALSE(Snd::Space::smDefaultSpace.IsPointInside({0, 0, 0}));
}

TEST_F(SndSpaceTest, ADefaultRecordChangesTheDefaultSpaceAndAddsNone) {
  LoadSpaces(0.3f);
  EXPECT_EQ(Snd::Space::GetCount(), 2u);
  EXPECT_FLOAT_EQ(Snd::Space::smDefaultSpace.params[5], 0.3f);
  ASSERT_NE(Snd::Space::smDefaultSpace.GetReverb(), nullptr);
  EXPECT_FLOAT_EQ(Snd::Space::smDefaultSpace.GetReverb()->reverb.params[Snd::I3DL2Reverb::kDecayTime], 2.5f);
}

TEST_F(SndSpaceTest, EnteringASpaceChangesTheGlobalReverbOnlyWithOneListener) {
  LoadSpaces();
  Snd::Space::BoundingBox box;
  Place(box, {0, 0, 0});
  Find("a")->AddBox(box);
  VekVector3 inside{0, 0, 0};
  for (const uint32_t listeners : {1u, 2u}) {
    Snd::Engine::SetGlobalReverb(nullptr);
    Snd::Listener* l = Snd::EngineBase::smListeners;
    // The second pass must enter "a" afresh: left there by the first, the listener would have no
    // change to report.
    l[0].space = &Snd::Space::smDefaultSpace;
    l[0].reverb = nullptr;
    l[0].position = l[0].spacePosition = &inside;
    l[0].SetInUse(true);
    l[1].SetInUse(listeners == 2);
    l[0].Update();
    EXPECT_EQ(l[0].space, Find("a"));
    EXPECT_EQ(l[0].flags & 6u, 6u);  // space and reverb changed
    // With two listeners the null set at the top of the pass stays, although l[0] still reports a
    // changed reverb.
    EXPECT_EQ(Snd::Engine::GetGlobalReverb(), listeners == 1 ? Find("a")->GetReverb() : nullptr) << listeners;
  }
}

TEST_F(SndSpaceTest, ASourceInTheListenersSpaceIsNeitherObstructedNorOccluded) {
  LoadSpaces();
  const Snd::Space* a = Find("a");
  ASSERT_NE(a, nullptr);
  Snd::SourceI3DL2 same, other;
  a->SetupSource(&same, true);
  a->SetupSource(&other, false);
  EXPECT_FLOAT_EQ(same.params[5], 1.0f);
  EXPECT_FLOAT_EQ(same.params[7], 1.0f);
  EXPECT_FLOAT_EQ(other.params[5], 0.5f);
  EXPECT_FLOAT_EQ(other.params[7], 0.25f);
  EXPECT_FLOAT_EQ(same.CalculateGainEstimate(), 1.0f);
  // 0.375 is the mean of 0.5 and 0.25; their product would be 0.125.
  EXPECT_FLOAT_EQ(other.CalculateGainEstimate(), 0.375f);
}

}  // namespace
