// Voice virtualisation on recording real voices: ranking, binding, silent play, resume, pause
// and restart.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "sound/snd/SndSampleBankBase.h"
#include "sound/snd/SndVoiceVirtual.h"

namespace {

using PlayState = Snd::SourceTransport::PlayState;

// A real voice that records what the per-tick update asks of the output.
class RecordingVoice : public Snd::VoiceHardware {
 public:
  std::vector<PlayState> states;
  std::vector<float> pitches;
  int gains = 0;

 protected:
  void UpdatePlayState(PlayState s) override {
    states.push_back(s);
    VoiceHardware::UpdatePlayState(s);
  }
  void UpdateGain(const Snd::GainMatrix&, bool) override { ++gains; }
  void UpdatePitch(float p) override { pitches.push_back(p); }
};

class SndVoiceVirtualTest : public ::testing::Test {
 protected:
  // A 2D voice of the manager at `gain` with priority weight 0: its priority is its gain.
  std::unique_ptr<Snd::VoiceVirtual> Voice(float gain, bool resume = false) {
    auto v = std::make_unique<Snd::VoiceVirtual>(0, &manager, resume);
    v->Set3DMode(false);
    v->virtualValues.weight = 0.0f;
    v->values.source.gain = gain;
    v->SetSample(&sample);
    return v;
  }
  static void Count(const Snd::VoiceVirtual*, void* user) { ++*static_cast<int*>(user); }

  Snd::Sample sample{1, nullptr, 0, 44100, 22050.0f, 2, nullptr};
  Snd::VoiceVirtualManager manager;
};

TEST_F(SndVoiceVirtualTest, ARisingVoiceTakesTheRealVoiceOfTheWeakestInOneUpdate) {
  RecordingVoice r1, r2;
  manager.AddRealVoice(&r1);
  manager.AddRealVoice(&r2);
  auto a = Voice(0.9f), b = Voice(0.5f), c = Voice(0.2f);
  for (auto* v : {a.get(), b.get(), c.get()}) v->Play(true);
  manager.Update(0.01f);
  EXPECT_NE(a->GetVoice(), nullptr);
  EXPECT_NE(b->GetVoice(), nullptr);
  EXPECT_EQ(c->GetVoice(), nullptr);
  EXPECT_EQ(c->transport.GetPlayState(), PlayState::kPlaying);  // on silently

  c->values.source.gain = 0.7f;
  Snd::VoiceBase* freed = b->GetVoice();
  manager.Update(0.01f);
  EXPECT_EQ(b->GetVoice(), nullptr);
  EXPECT_EQ(c->GetVoice(), freed);
  EXPECT_NE(a->GetVoice(), nullptr);
}

TEST_F(SndVoiceVirtualTest, OfTwoEqualVoicesTheOneThatEnteredFirstKeepsTheLastRealVoice) {
  RecordingVoice r;
  manager.AddRealVoice(&r);
  auto first = Voice(0.5f), second = Voice(0.5f);
  first->Play(true);
  second->Play(true);
  for (int tick = 0; tick < 3; ++tick) {
    manager.Update(0.01f);
    EXPECT_EQ(first->GetVoice(), &r) << tick;
    EXPECT_EQ(second->GetVoice(), nullptr) << tick;
  }
}

TEST_F(SndVoiceVirtualTest, AVoiceWithoutARealVoiceAdvancesByItsClockAndEnds) {
  struct Case {
    float dt;
    int ticks;
  };
  for (const Case c : {Case{0.5f, 4}, Case{1.0f / 60.0f, 121}}) {
    auto v = Voice(1.0f);
    int calls = 0;
    v->SetInactiveCallback(&Count, &calls);
    v->Play(true);
    for (int tick = 1; tick < c.ticks; ++tick) manager.Update(c.dt);
    EXPECT_EQ(v->transport.GetPlayState(), PlayState::kPlaying) << c.ticks;
    if (c.ticks == 121) {
      EXPECT_EQ(v->transport.position, 120u * 367u);  // the fraction is dropped
    }
    manager.Update(c.dt);
    EXPECT_EQ(v->transport.GetPlayState(), PlayState::kStopped) << c.ticks;
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(v->IsActive());
    manager.Update(c.dt);
    EXPECT_EQ(calls, 1);
  }
}

TEST_F(SndVoiceVirtualTest, ALoopingVoiceWrapsAtTheEndOfItsSample) {
  Snd::Sample fast{2, nullptr, 0, 44100, 20000.0f, 2, nullptr};
  auto v = Voice(1.0f);
  v->SetSample(&fast);
  v->values.source.flags |= Snd::Source::kLooping;
  v->transport.position = 44000;
  v->Play(false);
  manager.Update(0.01f);  // 200 frames
  EXPECT_EQ(v->transport.position, 100u);
  EXPECT_EQ(v->transport.GetPlayState(), PlayState::kPlaying);
}

TEST_F(SndVoiceVirtualTest, AResumingVoiceStartsItsRealVoiceAtItsOwnPosition) {
  for (const bool resume : {true, false}) {
    RecordingVoice r;
    r.Lock(true);  // busy elsewhere: the voice plays silently first
    manager.AddRealVoice(&r);
    auto v = Voice(1.0f, resume);
    v->Play(true);
    manager.Update(0.5f);
    EXPECT_EQ(v->transport.position, 11025u);
    r.Lock(false);
    manager.Update(0.5f);
    ASSERT_EQ(v->GetVoice(), &r);
    EXPECT_EQ(r.transport.position, resume ? 11025u : 0u) << resume;
    EXPECT_EQ(r.GetSample(), &sample);
    v.reset();
    manager.RemoveRealVoice(&r);
  }
}

TEST_F(SndVoiceVirtualTest, PauseCallsTheInactiveCallbackOnceAndPlayReturnsTheVoice) {
  auto v = Voice(1.0f);
  int calls = 0;
  v->SetInactiveCallback(&Count, &calls);
  v->Play(true);
  v->Pause();
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(v->IsActive());
  v->Pause();
  EXPECT_EQ(calls, 1);
  v->Play(false);
  EXPECT_TRUE(v->IsActive());
  EXPECT_EQ(manager.GetActiveCount(), 1u);
}

// An idle inactive voice is left out of the manager's updates until a call of its own wakes it;
// what it then does, and what it reads meanwhile, is what a voice updated every tick would.
TEST_F(SndVoiceVirtualTest, AnIdleVoiceSitsOutTheUpdatesUntilACallOfItsOwnWakesIt) {
  struct Case {
    const char* name;
    void (*wake)(Snd::VoiceVirtual& v);
    PlayState state;     // after the next update
    uint32_t position;
  };
  const Case cases[] = {
      {"stop", [](Snd::VoiceVirtual& v) { v.Stop(); }, PlayState::kStopped, 0},
      {"pause", [](Snd::VoiceVirtual& v) { v.Pause(); }, PlayState::kPaused, 11025},
      {"mode", [](Snd::VoiceVirtual& v) { v.Set3DMode(false); }, PlayState::kPaused, 11025},
  };
  for (const Case& c : cases) {
    auto v = Voice(1.0f);
    v->Play(true);
    manager.Update(0.5f);
    v->Pause();  // paused half a second in
    for (int tick = 0; tick < 3; ++tick) manager.Update(0.5f);
    ASSERT_EQ(v->transport.GetPlayState(), PlayState::kPaused) << c.name;
    // Every sat-out tick marked the priority for a fresh look; asking for it takes the mark.
    EXPECT_NE(v->GetVirtualFlags() & Snd::VoiceVirtual::kRecalculate, 0u) << c.name;
    EXPECT_EQ(v->CalculatePriority(false), 0.0f) << c.name;  // not playing
    EXPECT_EQ(v->GetVirtualFlags() & Snd::VoiceVirtual::kRecalculate, 0u) << c.name;
    manager.Update(0.5f);
    EXPECT_NE(v->GetVirtualFlags() & Snd::VoiceVirtual::kRecalculate, 0u) << c.name;

    c.wake(*v);
    manager.Update(0.5f);
    EXPECT_EQ(v->transport.GetPlayState(), c.state) << c.name;
    EXPECT_EQ(v->transport.position, c.position) << c.name;
    EXPECT_EQ(v->values.mode3D & Snd::Source2D3D::k3DChanged, 0) << c.name;
    // Played again, it is ranked and plays on from where it was.
    v->Play(false);
    manager.Update(0.5f);
    EXPECT_TRUE(v->IsActive()) << c.name;
    EXPECT_EQ(v->transport.position, c.position + 11025u) << c.name;
  }
}

TEST_F(SndVoiceVirtualTest, WokenVoicesAreUpdatedInTheirInactiveListOrder) {
  std::vector<std::unique_ptr<Snd::VoiceVirtual>> voices;
  for (uintptr_t owner = 1; owner <= 3; ++owner) {
    voices.push_back(std::make_unique<Snd::VoiceVirtual>(owner, &manager, false));
    voices.back()->SetSample(&sample);
  }
  for (int tick = 0; tick < 2; ++tick) manager.Update(0.1f);
  // Woken last to first; the callback each gets after its stop fires in the update.
  std::vector<uintptr_t> order;
  const auto record = [](const Snd::VoiceVirtual* v, void* user) {
    static_cast<std::vector<uintptr_t>*>(user)->push_back(v->GetOwner());
  };
  for (size_t i = 3; i-- > 0;) {
    voices[i]->Stop();
    voices[i]->SetInactiveCallback(record, &order);
  }
  manager.Update(0.1f);
  EXPECT_EQ(order, (std::vector<uintptr_t>{1, 2, 3}));
  // The inactive list, which picks the pool's next voice, keeps its order.
  std::vector<uintptr_t> listed;
  Snd::VoiceVirtualManager::ForEach(manager.GetInactiveList(),
                                    [&](Snd::VoiceVirtual* v) { listed.push_back(v->GetOwner()); });
  EXPECT_EQ(listed, (std::vector<uintptr_t>{1, 2, 3}));
}

TEST_F(SndVoiceVirtualTest, PlayOnAPlayingRealVoiceRestartsIt) {
  RecordingVoice r;
  r.values.mode3D = 0;  // 2D
  r.SetSample(&sample);
  r.transport.RequestPlayState(PlayState::kPlaying);
  r.UpdateHardware();
  r.transport.RequestPlayState(PlayState::kPlaying);
  r.UpdateHardware();
  const std::vector<PlayState> expected = {PlayState::kPlaying, PlayState::kStopped, PlayState::kPlaying};
  EXPECT_EQ(r.states, expected);
  EXPECT_EQ(r.transport.GetCurrentPlayState(), PlayState::kPlaying);
  EXPECT_GT(r.gains, 0);  // the 2D gains went out with the first play
}

}  // namespace
