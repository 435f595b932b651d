// The demo mission heard: the program's start-up opens the sound engine (mix configuration 2)
// on the port layer's mixer without a device, and each frame of the program's own loop is
// followed by what the update thread and the audio callback would do: one update pass and
// 1/60 s rendered. Every shot's tone starts within the renderer's start latency of its firing
// and every grenade blast's at its explosion, louder on its side of the camera.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "DemoMissionFixture.h"
#include "ai/AIUtil.h"
#include "ai/ControllerManager.h"
#include "core/Thread.h"
#include "app/GameMain.h"
#include "app/GameStateSetup.h"
#include "app/PlayerProfile.h"
#include "ui/PauseMenu.h"
#include "app/detail/GameHooksSetup.h"
#include "core/VekHash.h"
#include "core/VuvCommandConsole.h"
#include "ai/ProcessedInputs.h"
#include "ai/UnitController.h"
#include "entity/EntitySoldier.h"
#include "entity/GameHooks.h"
#include "net/game/NetGame.h"
#include "platform/PlatformEvents.h"
#include "port/BXLimiter.h"
#include "rules/Character.h"
#include "rules/CommandPostManager.h"
#include "rules/SpawnManager.h"
#include "rules/Team.h"
#include "rules/TeamManager.h"
#include "sound/Music.h"
#include "rules/VoiceOverManager.h"
#include "sound/GameSound.h"
#include "sound/GameSoundControllable.h"
#include "sound/GameSoundEngine.h"
#include "sound/entities/EntitySound.h"
#include "sound/snd/SndBus.h"
#include "sound/snd/SndEngineBase.h"
#include "sound/snd/SndSoundLayered.h"
#include "sound/snd/SndStream.h"
#include "support/ScriptedController.h"
#include "tests/sound/OfflineSound.h"
#include "tools/sound/DemoSound.h"
#include "ui/SoundDebugDisplay.h"
#include "view/CameraHooks.h"
#include "view/CameraManager.h"
#include "view/FirstPersonHooks.h"
#include "vehicle/EntityFlyer.h"
#include "vehicle/EntityFlyerClass.h"
#include "vehicle/EntityGorvak.h"
#include "vehicle/EntityGorvakClass.h"
#include "vehicle/EntityHover.h"
#include "vehicle/EntityHoverClass.h"
#include "vehicle/EntityWalker.h"
#include "vehicle/EntityWalkerClass.h"

namespace {

// A sound the game asked for: which, when (in rendered frames) and on which side of the ear.
struct Heard {
  uint32_t id;
  size_t at;
  float side;  // metres to the listener's right (negative: left)
  float distance;  // metres from the listener
};
std::vector<Heard> gHeard;
const std::vector<float>* gRendered = nullptr;

void Note(uint32_t id, const VekVector3* position) {
  float side = 0.0f, distance = 0.0f;
  for (const Snd::Listener& l : Snd::EngineBase::smListeners) {
    if (l.IsInUse() && position && l.position) {
      side = DotProduct(*position - *l.position, l.right);
      distance = Length(*position - *l.position);
      break;
    }
  }
  gHeard.push_back({id, gRendered ? gRendered->size() : 0, side, distance});
}
// The soldiers' AI reaction lines: how many were asked for, and how many of them where a live
// soldier with an AI controller stands.
int gVoices = 0, gVoicesAtABot = 0;
bool SpokenByABot(const VekVector3& at) {
  SpawnManager* manager = SpawnManager::Instance();
  for (int side = 0; manager != nullptr && side < Team::kTeamCount; ++side) {
    Team* team = manager->GetTeamPtr(side);
    for (int i = 0; team != nullptr && i < team->GetCharacterCount(); ++i) {
      Controllable* unit = team->GetCharacter(i)->GetUnit();
      auto* soldier = unit ? dynamic_cast<EntitySoldier*>(unit->GetGameObject()) : nullptr;
      if (soldier == nullptr || !soldier->IsAlive()) continue;
      const VekVector3& p = soldier->GetPosition();
      const bool ai = dynamic_cast<UnitController*>(unit->GetController()) != nullptr;
      if (ai && p.x == at.x && p.y == at.y && p.z == at.z) return true;
    }
  }
  return false;
}
// Fire-and-forget sounds (the grenades' blasts) and the sounds weapons play in their slots.
void Observe(const GameSound& sound, const VekVector3* position, const VekVector3* velocity,
             const Snd::VoiceVirtual*) {
  Note(sound.GetID(), position);
  if (sound.GetID() == VekHash(demo_sound::kVoiceSet).Get()) {
    ++gVoices;
    gVoicesAtABot += position != nullptr && velocity == nullptr && SpokenByABot(*position);
  }
}
void ObserveSlot(const GameSoundControllable& voice) {
  Note(voice.GetPlayingID(), &voice.GetPosition());
}

class AppDemoSound : public DemoMissionTest {
 protected:
  void InstallProgramHooks() override {
    // The program's start-up step with sound on, the engine opened afresh for this run.
    GameSoundEngine::Close();
    gCommandLine.g_bNoSound = false;
    out = std::make_unique<OfflineSound>();
    for (const GameStateSetup::Step& s : GameStateSetup::OneTimeInitSteps()) {
      if (std::string(s.name) == "GameSoundEngine::Init") s.run(false);
    }
    gHeard.clear();
    gVoices = gVoicesAtABot = 0;
    gRendered = &out->left;
    GameSound::sPlayObserver = &Observe;
    GameSoundControllable::sPlayObserver = &ObserveSlot;
  }
  void ResetProgramHooks() override {
    GameSound::sPlayObserver = nullptr;
    GameSoundControllable::sPlayObserver = nullptr;
    gRendered = nullptr;
    GameSoundEngine::Close();
    GameSoundEngine::ResetForTest();  // the volumes a test set go with it
    out.reset();
    gCommandLine.g_bNoSound = true;
  }
  // One frame of the program's loop, then the audio threads' share of it.
  void Frame() {
    clock.Advance(16667);
    GameState::Update();
    out->Pass();
  }
  // One turn of the mission with the local player's stick set by the test: the frame loop's
  // input manager would set it from the (absent) devices, so the turns run as the loop runs
  // them, without it, and the audio threads take their share of the turn.
  void Turn() {
    clock.Advance(50000);
    ControllerManager::Update(0.05f);
    GameState::_TimeBase.AdvanceTime(0.05f);
    Thread::UpdateAll(0.05f, false, false);
    GameSoundEngine::Update(0.05f);
    for (int i = 0; i < 3; ++i) out->Pass();
  }
  void Press(int action) {
    NetGame::GetJoystick(0)->SetPressed(action, true);
    Turn();
    NetGame::GetJoystick(0)->SetPressed(action, false);
    Turn();
  }
  std::unique_ptr<OfflineSound> out;
};

}  // namespace

TEST_F(AppDemoSound, ShotsAndBlastsAreHeardInTimeAndFromTheirSide) {
  ASSERT_TRUE(GameSoundEngine::IsOpen());
  ASSERT_EQ(Snd::Engine::GetMixConfig(), Snd::Engine::kMixHardware);
  ASSERT_NO_FATAL_FAILURE(EnterDemo());
  for (int frame = 0; frame < 60 * 20; ++frame) Frame();

  const uint32_t shot = VekHash("demo_rifle_shot").Get(), blast = VekHash("demo_blast_sound").Get();
  // The start latency: the voice binds at the next engine update (at most 2 frames), its
  // renderer starts after its next pass with half its buffer queued: a frame and a pass more.
  const size_t latency = 4 * OfflineSound::kFrameSamples;
  const size_t window = 2048;
  // Beyond two fifths of the shots' mute distance (100 m) a sound is faint: its tone may sink
  // under the test's level where the mix is loud.
  constexpr float kFar = 40.0f;
  int shots = 0, blasts = 0, sided = 0, onItsSide = 0, measured = 0, inTime = 0, farMissed = 0;
  std::string late;
  for (const Heard& h : gHeard) {
    const bool isShot = h.id == shot;
    if (!isShot && h.id != blast) continue;
    const double hz = isShot ? demo_sound::kShotHz : demo_sound::kBlastHz;
    (isShot ? shots : blasts)++;
    if (h.at + latency + window > out->left.size()) continue;
    // Heard within the latency: the tone is there in the window that ends at it ...
    const double l = ToneLevel(out->left, h.at + latency, h.at + latency + window, hz);
    const double r = ToneLevel(out->right, h.at + latency, h.at + latency + window, hz);
    ++measured;
    if (l + r > 0.002) {
      ++inTime;
    } else {
      farMissed += h.distance >= kFar;
      late += std::string(isShot ? " shot" : " blast") + " at " + std::to_string(h.at) + ", " +
              std::to_string(h.distance) + " m off, level " + std::to_string(l + r) + ";";
    }
    if (std::fabs(h.side) > 3.0f) {
      ++sided;
      onItsSide += (h.side < 0.0f) == (l > r);
    }
  }
  EXPECT_GT(shots, 0);
  EXPECT_GT(blasts, 0);
  // Every one of them, but for a rare one masked (a voice stolen for a nearer sound, the bus's
  // limiter after a near blast) and a few faint far ones.
  EXPECT_GE(inTime * 50, (measured - farMissed) * 49) << inTime << " of " << measured << ":" << late;
  EXPECT_LE(farMissed * 10, measured) << farMissed << " far ones missed of " << measured << ":" << late;
  // The bots speak as they take targets and hear enemies, each from where he stands, and the
  // line is in the mix.
  EXPECT_GT(gVoices, 0);
  EXPECT_EQ(gVoicesAtABot, gVoices);
  int voicesInTheMix = 0, voicesHeard = 0;
  for (const Heard& h : gHeard) {
    if (h.id != VekHash(demo_sound::kVoiceSet).Get() || h.at + latency + window > out->left.size()) continue;
    ++voicesHeard;
    voicesInTheMix += ToneLevel(out->left, h.at + latency, h.at + latency + window, demo_sound::kVoiceHz) +
                          ToneLevel(out->right, h.at + latency, h.at + latency + window, demo_sound::kVoiceHz) >
                      0.002;
  }
  EXPECT_GE(voicesInTheMix * 10, voicesHeard * 8) << voicesInTheMix << " of " << voicesHeard;
  // ... and louder on its side (overlapping sounds from the other side may mask a few).
  EXPECT_GT(sided, 0);
  EXPECT_GE(onItsSide * 10, sided * 8) << onItsSide << " of " << sided;
}

// The same battle as a listener hears it through the output: the mix keeps its headroom, so
// that hardly a frame comes near full scale and the output's limiter seldom acts; no sample sits
// at full scale, and no waveform is flattened at its tops.
TEST_F(AppDemoSound, TheBattlesMixKeepsItsHeadroomAndItsWaveformsWhole) {
  ASSERT_NO_FATAL_FAILURE(EnterDemo());
  for (int frame = 0; frame < 60 * 20; ++frame) Frame();
  size_t nearFullScale = 0;
  float peak = 0.0f;
  for (size_t i = 0; i < out->left.size(); ++i) {
    const float frame = std::max(std::fabs(out->left[i]), std::fabs(out->right[i]));
    peak = std::max(peak, frame);
    nearFullScale += frame > 0.9f * BXLimiter::kThreshold;
  }
  EXPECT_GT(peak, 0.25f);  // the battle is loud
  EXPECT_LE(peak, 1.0f);
  EXPECT_LE(nearFullScale * 1000, out->left.size()) << nearFullScale << " frames near full scale";
  for (const std::vector<float>* side : {&out->left, &out->right}) {
    EXPECT_EQ(OfflineSound::AtFullScale(*side), 0u);
    EXPECT_LT(OfflineSound::LongestFlatTop(*side, 0.5f), 3u);
  }
}

// The mission script opens the music stream and sets the ambient music: the calm tune plays
// from the local player's first spawn, and the tense one once the first side is down to 30
// reinforcements, the calm one faded out first.
// A run without input: nobody spawns, and the mission's music plays from its start all the same,
// its side's calm tune heard within the first seconds.
TEST_F(AppDemoSound, TheMissionMusicPlaysFromTheStartWithoutASpawn) {
  ASSERT_NO_FATAL_FAILURE(EnterDemo());
  const Music* calm = Music::FindByID(demo_sound::kMusic[0].item);
  ASSERT_NE(calm, nullptr);
  int frames = 0;
  for (; frames < 60 * 5 && calm->GetState() != Music::kPlaying; ++frames) Frame();
  ASSERT_EQ(calm->GetState(), Music::kPlaying) << "after " << frames << " frames";
  for (int i = 0; i < 60; ++i) Frame();
  const size_t half = 22050, end = out->left.size();
  EXPECT_GT(ToneLevel(out->left, end - half, end, demo_sound::kCalmHz) +
                ToneLevel(out->right, end - half, end, demo_sound::kCalmHz),
            0.05);
  const VoiceOverManager* voice = VoiceOverManager::Get();
  ASSERT_NE(voice, nullptr);
  EXPECT_FALSE(voice->IsEnabled());  // the announcements still wait for a spawn
}

// The level's "soundstream" region plays the wind through its stream sound object: the manager
// of the stream's header lends it the slot the mission script opened the stream on, and the
// whistle is heard from the mission's first seconds.
TEST_F(AppDemoSound, TheWindsStreamSoundTakesItsSlotAndIsHeard) {
  ASSERT_NO_FATAL_FAILURE(EnterDemo());
  const EntitySoundStream* wind = nullptr;
  for (const EntitySound* s : EntitySound::List()) {
    if (s->GetSound() == VekHash(demo_sound::kWindSet).Get()) wind = dynamic_cast<const EntitySoundStream*>(s);
  }
  ASSERT_NE(wind, nullptr);
  for (int i = 0; i < 120; ++i) Frame();
  const auto* slot = dynamic_cast<const Snd::Stream*>(wind->GetStreamSound().voice.GetVoice());
  ASSERT_NE(slot, nullptr);
  ASSERT_NE(slot->GetCurrentSegment(), nullptr);
  EXPECT_EQ(slot->GetCurrentSegment()->id, VekHash(demo_sound::kWindSegment).Get());
  EXPECT_EQ(slot->transport.GetCurrentPlayState(), Snd::SourceTransport::kPlaying);
  const size_t half = 22050, end = out->left.size();
  const double level = ToneLevel(out->left, end - half, end, demo_sound::kWindHz) +
                       ToneLevel(out->right, end - half, end, demo_sound::kWindHz);
  EXPECT_GT(level, 0.01);
}

TEST_F(AppDemoSound, TheCalmTuneAndThenTheTenseOneFollowTheReinforcements) {
  ASSERT_NO_FATAL_FAILURE(EnterDemo());
  const Music* calm = Music::FindByID(demo_sound::kMusic[0].item);
  const Music* tense = Music::FindByID(demo_sound::kMusic[1].item);
  ASSERT_NE(calm, nullptr);
  ASSERT_NE(tense, nullptr);
  // The local player spawns at his side's post, as the spawn screen hands the rules his choice.
  Character* me = SpawnManager::Instance() ? SpawnManager::Instance()->FindPlayer(0) : nullptr;
  ASSERT_NE(me, nullptr);
  GameHooks::isInvincible = [] { return true; };
  me->SelectSpawn(1, 0, CommandPostManager::sInstance->FindPost("tam_post"));
  me->SetReady(true);
  *NetGame::GetJoystick(0) = ProcessedInputs{};
  int frames = 0;
  for (; frames < 60 * 20 && calm->GetState() != Music::kPlaying; ++frames) Frame();
  ASSERT_EQ(calm->GetState(), Music::kPlaying) << "after " << frames << " frames";
  for (int i = 0; i < 60; ++i) Frame();
  const size_t half = 22050;
  auto level = [&](float hz) {
    const size_t end = out->left.size();
    return ToneLevel(out->left, end - half, end, hz) + ToneLevel(out->right, end - half, end, hz);
  };
  EXPECT_GT(level(demo_sound::kCalmHz), 0.05);
  EXPECT_LT(level(demo_sound::kTenseHz), 0.01);

  TeamManager::GetTeam(1)->AddReinforcements(-5);  // 29 of 34 left, if none were lost yet
  for (frames = 0; frames < 60 * 10 && tense->GetState() != Music::kPlaying; ++frames) Frame();
  ASSERT_EQ(tense->GetState(), Music::kPlaying);
  // The calm tune faded out over its time before the tense one started.
  EXPECT_EQ(calm->GetState(), Music::kStopped);
  EXPECT_GE(frames, int(demo_sound::kMusicFadeOut * 60.0f) - 2);
  for (int i = 0; i < 90; ++i) Frame();
  EXPECT_GT(level(demo_sound::kTenseHz), 0.05);
  EXPECT_LT(level(demo_sound::kCalmHz), 0.01);
  GameHooks::isInvincible = nullptr;

  // The sound overlay the mission start made, switched on from the console: its music view lists
  // the items asked to play, the tense one playing.
  ASSERT_NE(SoundDebugDisplay::sInstance, nullptr);
  VuvCommandConsole::Process(nullptr, "snd.display music");
  Frame();
  char tenseLine[64];
  std::snprintf(tenseLine, sizeof tenseLine, "0x%08x, Playing, Playing", VekHash(demo_sound::kMusic[1].item).Get());
  bool listed = false;
  for (int i = 0; i < SoundDebugDisplay::sInstance->GetLineCount(); ++i) {
    const std::u16string& text = SoundDebugDisplay::sInstance->GetLine(i).GetText();
    listed |= std::string(text.begin(), text.end()).rfind(tenseLine, 0) == 0;
  }
  EXPECT_TRUE(listed);
  // The state's end takes the display with it; the next state's command finds no freed one.
  GameState::SetState(0);
  clock.Advance(16667);
  GameState::Update();
  EXPECT_EQ(SoundDebugDisplay::sInstance, nullptr);
  ASSERT_NO_FATAL_FAILURE(EnterDemo());
  VuvCommandConsole::Process(nullptr, "snd.display music");
  Frame();
  ASSERT_NE(SoundDebugDisplay::sInstance, nullptr);
  EXPECT_EQ(SoundDebugDisplay::sInstance->GetMode(), SoundDebugDisplay::kMusic);
  EXPECT_GE(SoundDebugDisplay::sInstance->GetLineCount(), 1);
}

// The local player's soldier, walked across the demo's ground, steps with the ground's foley:
// every step he makes plays the walking or running footstep of the ground's group, and its tone
// is in the mix where he stepped; the placed ambience is heard by his view's distance from it.
TEST_F(AppDemoSound, TheLocalSoldiersFootstepsOnTheGroundAreHeardAtEachStep) {
  ASSERT_NO_FATAL_FAILURE(EnterDemo());
  Character* me = SpawnManager::Instance() ? SpawnManager::Instance()->FindPlayer(0) : nullptr;
  ASSERT_NE(me, nullptr);
  GameHooks::isInvincible = [] { return true; };
  me->SelectSpawn(1, 0, CommandPostManager::sInstance->FindPost("tam_post"));
  me->SetReady(true);
  *NetGame::GetJoystick(0) = ProcessedInputs{};
  for (int i = 0; i < 20 * 20 && me->GetUnit() == nullptr; ++i) Turn();
  ASSERT_NE(me->GetUnit(), nullptr);
  auto* soldier = dynamic_cast<EntitySoldier*>(me->GetUnit()->GetGameObject());
  ASSERT_NE(soldier, nullptr);
  // On open floor clear of the bots, standing first.
  soldier->SetMatrix(VekMatrix(gVectorUnitX, gVectorUnitY, gVectorUnitZ, {-10.0f, 0.0f, -3.0f}));
  for (int i = 0; i < 10; ++i) Turn();
  // In his own first-person view, where his feet are not drawn, his stride counts the steps (a
  // drawn soldier steps with his animated feet, which a run without a window does not pose).
  if (!soldier->IsFirstPersonView()) Press(ProcessedInputs::kView);
  ASSERT_TRUE(soldier->IsFirstPersonView());
  const int before = soldier->GetFootstepCount();
  const size_t heardBefore = gHeard.size();
  NetGame::GetJoystick(0)->axes[1] = 1.0f;
  for (int i = 0; i < 20 * 3; ++i) Turn();
  NetGame::GetJoystick(0)->axes[1] = 0.0f;
  for (int i = 0; i < 10; ++i) Turn();
  const int steps = soldier->GetFootstepCount() - before;
  EXPECT_GE(steps, 3);

  const uint32_t walk = VekHash("demo_walk_step").Get(), run = VekHash("demo_run_step").Get();
  const size_t latency = 4 * OfflineSound::kFrameSamples;
  const size_t window = 2048;
  int heard = 0, inTheMix = 0;
  for (size_t i = heardBefore; i < gHeard.size(); ++i) {
    const Heard& h = gHeard[i];
    if (h.id != walk && h.id != run) continue;
    ++heard;
    if (h.at + latency + window > out->left.size()) continue;
    const double hz = h.id == walk ? demo_sound::kWalkHz : demo_sound::kRunHz;
    const double level = ToneLevel(out->left, h.at + latency, h.at + latency + window, hz) +
                         ToneLevel(out->right, h.at + latency, h.at + latency + window, hz);
    inTheMix += level > 0.002;
  }
  // Every step of his is a footstep of the ground (the bots, whose feet are not drawn, make none).
  EXPECT_EQ(heard, steps);
  EXPECT_GE(inTheMix * 10, heard * 8) << inTheMix << " of " << heard;

  // The ambience of the "soundstatic" region at the middle post, at the level the camera's
  // distance gives: the region's half sizes 20, 10, 20 (w = 30) with ratio 4 make it full
  // within 7.5 m, falling linearly to nothing at 30 m. The soldier stands beside the post, 20 m
  // and 45 m off; his view (the listener) settles, and its distance gives the level.
  const VekVector3 ambience{0.0f, 1.0f, -4.0f};
  const float minDistance = 30.0f / 4.0f, maxDistance = 30.0f;
  struct Heard {
    double level;
    float distance;
  };
  auto ambienceAt = [&](float x, float z) {
    // Put there from outside: the collision step does not sweep him over the way between.
    soldier->SetMatrix(VekMatrix(gVectorUnitX, gVectorUnitY, gVectorUnitZ, {x, 0.0f, z}));
    soldier->SetRememberedPositions({x, 0.0f, z});
    for (int i = 0; i < 60; ++i) Frame();
    float distance = -1.0f;
    for (const Snd::Listener& l : Snd::EngineBase::smListeners) {
      if (l.IsInUse() && l.position && distance < 0.0f) distance = Length(*l.position - ambience);
    }
    const size_t end = out->left.size(), window = 8192;
    // Both ears' power, which the pan toward one side does not change.
    const double l = ToneLevel(out->left, end - window, end, demo_sound::kAmbienceHz);
    const double r = ToneLevel(out->right, end - window, end, demo_sound::kAmbienceHz);
    return Heard{std::sqrt(l * l + r * r), distance};
  };
  const Heard near = ambienceAt(0.0f, -1.5f), mid = ambienceAt(-20.0f, -4.0f), far = ambienceAt(45.0f, -4.0f);
  ASSERT_GE(near.distance, 0.0f);
  ASSERT_LT(near.distance, minDistance);
  ASSERT_GT(mid.distance, minDistance + 2.0f);
  ASSERT_LT(mid.distance, maxDistance - 2.0f);
  ASSERT_GT(far.distance, maxDistance + 1.0f);
  EXPECT_GT(near.level, 0.05);
  EXPECT_NEAR(mid.level / near.level, (maxDistance - mid.distance) / (maxDistance - minDistance), 0.1)
      << "at " << mid.distance << " m";
  EXPECT_LT(far.level, 0.02 * near.level);
  GameHooks::isInvincible = nullptr;
}

// The hover waiting on its pad: a soldier boards it and the turn-on one-shot sounds; then the
// test's controller drives it, and its engine hum rises with its speed, in the layer's pitch and
// in the mix (the hum's tone at rest, the tone an octave up at full speed), and the boost fires
// once as it passes half speed. Every drivable kind names an engine of its own, and the sound
// overlay's chase view shows the hover's engine values.
TEST_F(AppDemoSound, TheHoversEngineTurnsOnAsAPilotBoardsAndItsToneRisesWithItsSpeed) {
  ASSERT_NO_FATAL_FAILURE(EnterDemo());
  // The music plays from the mission's start; its calm tune lies near the engine's raised
  // pitch, so the player turns the music down for this one.
  GameSoundEngine::UpdateBusGains(1.0f, 0.0f, 1.0f, 1.0f);
  EntityHover* hover = nullptr;
  EntitySoldier* soldier = nullptr;
  for (const Thread::Node* n = Thread::HostTurnList().GetFirstNode(); n != Thread::HostTurnList().GetSentinel();
       n = n->next) {
    if (auto* h = dynamic_cast<EntityHover*>(n->object); h && !hover &&
        Length(h->GetMatrix().GetTranslation() - VekVector3{150.0f, 0.0f, 0.0f}) < 3.0f) {
      hover = h;
    }
    if (auto* s = dynamic_cast<EntitySoldier*>(n->object);
        s && std::fabs(s->GetPosition().x + 10.0f) < 0.5f && std::fabs(s->GetPosition().z) < 0.5f) {
      soldier = s;
    }
  }
  ASSERT_NE(hover, nullptr);
  ASSERT_NE(soldier, nullptr);
  ASSERT_TRUE(hover->GetEngine().HasEngineSound());
  EXPECT_FALSE(hover->GetEngine().IsOn());
  // Every drivable kind of the demo names an engine of its own, loaded with its loop, and its
  // one-shots; the hover's tone is its alone.
  std::set<std::string> engines;
  auto engineOf = [&](const VehicleEngineClass& c, const VehicleEngine& e, const char* kind) {
    EXPECT_TRUE(e.HasEngineSound()) << kind;
    ASSERT_NE(c.engineSound.GetProperties(), nullptr) << kind;
    for (const demo_sound::DemoEngine& d : demo_sound::kEngines) {
      if (c.engineSound.GetProperties()->name != VekHash(d.sound).Get()) continue;
      engines.insert(d.sound);
      EXPECT_EQ(c.turnOnSound.GetID(), VekHash(d.on).Get()) << kind;
      EXPECT_EQ(c.turnOffSound.GetID(), VekHash(d.off).Get()) << kind;
      ASSERT_NE(c.GetFirstBoost(), nullptr) << kind;
      EXPECT_EQ(c.GetFirstBoost()->sound.GetID(), VekHash(d.boost).Get()) << kind;
    }
  };
  for (const Thread::Node* n = Thread::HostTurnList().GetFirstNode(); n != Thread::HostTurnList().GetSentinel();
       n = n->next) {
    if (auto* w = dynamic_cast<EntityWalker*>(n->object)) {
      engineOf(w->GetWalkerClass()->mVehicleEngineClass, w->GetEngine(), "walker");
    } else if (auto* f = dynamic_cast<EntityFlyer*>(n->object)) {
      engineOf(f->GetFlyerClass()->mVehicleEngineClass, f->GetEngine(), "flyer");
    } else if (auto* g = dynamic_cast<EntityGorvak*>(n->object)) {
      engineOf(g->GetGorvakClass()->mVehicleEngineClass, g->GetEngine(), "gorvak");
    } else if (auto* h = dynamic_cast<EntityHover*>(n->object)) {
      engineOf(h->GetHoverClass()->mVehicleEngineClass, h->GetEngine(), "hover");
    }
  }
  EXPECT_EQ(engines.size(), std::size(demo_sound::kEngines));

  Character driver;
  driver.SetPlayerIndex(-1);
  soldier->SetCharacter(&driver);
  const size_t boarded = gHeard.size();
  ASSERT_TRUE(soldier->EnterVehicle(hover));
  hover->ReleaseController();
  hover->AddController(new ScriptedController(hover, {{2.0f, {0, 0, 0, 0}}, {6.0f, {1, 0, 0, 0}}}), false);

  const uint32_t on = VekHash("demo_engine_on").Get(), boost = VekHash("demo_engine_boost").Get();
  float pitchAtRest = 0.0f, pitchAtSpeed = 0.0f;
  size_t restEnd = 0;
  auto humPitch = [&] {
    float pitch = 0.0f;
    hover->GetEngine().GetLoop().ForEachLayer([&](Snd::SoundLayered::SoundLayer* l) {
      if (l->voice.transport.GetPlayState() == Snd::SourceTransport::kPlaying) pitch = l->voice.values.source.pitch;
    });
    return pitch;
  };
  for (int turn = 0; turn < 20 * 6; ++turn) {
    Turn();
    if (turn == 20 * 2 - 2) {
      pitchAtRest = humPitch();
      restEnd = out->left.size();
    }
  }
  pitchAtSpeed = humPitch();
  const float speed = DotProduct(hover->GetVelocity(), hover->GetMatrix().GetZAxis());
  EXPECT_GT(speed, 15.0f);
  EXPECT_TRUE(hover->GetEngine().IsOn());
  EXPECT_NEAR(pitchAtRest, 1.0f, 0.05f);
  EXPECT_GT(pitchAtSpeed, 1.7f);

  // The turn-on one-shot once, as the pilot boarded, and its tone in the mix.
  int ons = 0, boosts = 0;
  size_t onAt = 0;
  for (size_t i = boarded; i < gHeard.size(); ++i) {
    if (gHeard[i].id == on && ons++ == 0) onAt = gHeard[i].at;
    boosts += gHeard[i].id == boost;
  }
  EXPECT_EQ(ons, 1);
  EXPECT_EQ(boosts, 1);
  const size_t latency = 4 * OfflineSound::kFrameSamples, window = 4096;
  auto level = [&](size_t from, double hz) {
    return ToneLevel(out->left, from, from + window, hz) + ToneLevel(out->right, from, from + window, hz);
  };
  ASSERT_GT(restEnd, window);
  EXPECT_GT(level(onAt + latency, demo_sound::kEngineOnHz), 0.0005);
  // At rest the hum's own tone, at full speed the tone of the raised pitch.
  const double top = demo_sound::kEngineHz * pitchAtSpeed;
  const size_t end = out->left.size() - window;
  EXPECT_GT(level(restEnd - window, demo_sound::kEngineHz), 2.0 * level(restEnd - window, top));
  EXPECT_GT(level(end, top), 2.0 * level(end, demo_sound::kEngineHz));

  // The sound overlay's chase view, with the first view chasing the hover: the speed of the
  // chased object, then the hover's own engine values.
  CameraManager::Instance().Chase(hover, 0);
  VuvCommandConsole::Process(nullptr, "snd.display chase");
  for (int i = 0; i < 3; ++i) Frame();
  ASSERT_NE(SoundDebugDisplay::sInstance, nullptr);
  std::vector<std::string> labels;
  for (int i = 0; i < SoundDebugDisplay::sInstance->GetLineCount(); ++i) {
    const std::u16string& text = SoundDebugDisplay::sInstance->GetLine(i).GetText();
    const std::string line(text.begin(), text.end());
    labels.push_back(line.substr(0, line.find(' ')));
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"Speed", "Acceleration", "Speed", "Acceleration", "Height"}));

  ASSERT_TRUE(soldier->ExitVehicle(false, true));
  soldier->SetCharacter(nullptr);
}

// The shell heard: its script sets the player's volumes in the pausing viewport's profile and
// makes the demo's calm tune the shell music, through the program's own shell frames.
TEST_F(AppDemoSound, TheShellSetsTheVolumesAndPlaysItsMusic) {
  // Profiles as a login leaves them, their sound options the engine's: applying the volumes
  // does not reopen the engine (which would close the stream the shell opens next).
  PlayerProfile::ResetAllProfiles();
  GameState::SetState(GameState::kShellHash);
  for (int i = 0; i < 300; ++i) Frame();
  ASSERT_EQ(GameState::GetState(), GameState::kShellHash);
  const PlayerProfile::tProfile* profile = PlayerProfile::GetProfile(PauseMenu::mPausingViewport);
  ASSERT_NE(profile, nullptr);
  EXPECT_EQ(profile->sound.volumeB, 7);  // music
  EXPECT_EQ(profile->sound.volumeA, 10);
  EXPECT_EQ(profile->sound.volumeC, 8);
  EXPECT_EQ(profile->sound.volumeD, 10);
  const size_t half = 22050;
  const size_t end = out->left.size();
  ASSERT_GT(end, half);
  EXPECT_GT(ToneLevel(out->left, end - half, end, demo_sound::kCalmHz) +
                ToneLevel(out->right, end - half, end, demo_sound::kCalmHz),
            0.05);
  EXPECT_LT(ToneLevel(out->left, end - half, end, demo_sound::kTenseHz), 0.01);
}

// When the program gets the focus back outside the pause menu, the sound returns at the master
// volume of the pausing viewport's profile (kept as 0 to 10), or at full gain without one.
TEST_F(AppDemoSound, TheRegainedFocusBringsTheSoundBackAtTheProfilesMasterVolume) {
  ASSERT_TRUE(PlatformEvents::Init());
  struct ShutDown {
    ~ShutDown() { PlatformEvents::Shutdown(); }
  } shutDown;
  PlayerProfile::ResetAllProfiles();
  GameState::SetState(GameState::kShellHash);
  Frame();
  ASSERT_EQ(GameState::GetState(), GameState::kShellHash);
  ASSERT_NE(Snd::Bus::smRootBus, nullptr);
  PlayerProfile::tProfile* profile = PlayerProfile::GetProfile(PauseMenu::mPausingViewport);
  ASSERT_NE(profile, nullptr);
  struct Case {
    uint8_t inUse, master;
    float gain;
  };
  const Case cases[] = {
      {1, 4, 0.4f},
      {0, 4, 1.0f},    // an empty profile slot: full gain
      {1, 0, 0.0f},
      {1, 200, 1.0f},  // a master volume beyond 10 (a damaged file) is full gain
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.inUse) << " " << int(c.master));
    profile->inUse = c.inUse;
    profile->sound.volumeD = c.master;
    ASSERT_TRUE(PlatformEvents::PostActivate(false));
    ASSERT_TRUE(bxProcessEvents());
    Frame();
    ASSERT_TRUE(PlatformEvents::PostActivate(true));
    ASSERT_TRUE(bxProcessEvents());
    EXPECT_FLOAT_EQ(Snd::Bus::smRootBus->GetGain(), c.gain);
    EXPECT_FLOAT_EQ(Snd::Bus::smRootBus->GetFaderGain(), 1.0f);
    Frame();
  }
}
