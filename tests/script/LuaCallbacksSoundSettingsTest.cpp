// The sound table's options, shell music and delayed-sound rows, rendered offline through the
// sound engine: the row test over each; shell music started, kept, stopped and restarted after
// its interval; delayed sounds over frame time; mix, mixer and speaker transitions; volumes
// kept in the pausing viewport's profile.

#include <gtest/gtest.h>
#include <lua.hpp>

#include <array>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "port/BXCoreAudio.h"
#include "port/BXDirectSound.h"
#include "script/LuaHelper.h"
#include "script/callbacks/LuaCallbacks.h"
#include "sound/GameSound.h"
#include "sound/GameSoundControllable.h"
#include "sound/GameSoundEngine.h"
#include "sound/Music.h"
#include "sound/snd/SndBus.h"
#include "sound/snd/SndEngine.h"
#include "sound/snd/SndEngineBase.h"
#include "sound/snd/SndThread.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "tests/script/ScriptRowHarness.h"
#include "tests/sound/StreamFixture.h"

namespace sound_settings_test {

using script_rows::Answer;
using script_rows::Arg;
using script_rows::ArgSpec;
using script_rows::Required;
using script_rows::RowSpec;

const std::vector<RowSpec>& SettingsRows() {
  const ArgSpec any{Arg::kAny, Answer::kTaken, Answer::kTaken};
  const ArgSpec level{Arg::kInteger, Answer::kNothing, Answer::kNothing};
  const ArgSpec text = Required(Arg::kText);
  static const std::vector<RowSpec> rows = {
      {"ScriptCB_VoiceEnable", {any}},
      {"ScriptCB_GetVoiceEnable", {}, 1},
      {"ScriptCB_SetShellMusic", {{Arg::kText, Answer::kTaken, Answer::kArgumentError}}},
      {"ScriptCB_SetShellMusicInterval", {{Arg::kFloat, Answer::kTaken, Answer::kArgumentError}}},
      {"ScriptCB_ShellPlayDelayedStream",
       {Required(Arg::kText), Required(Arg::kTeam), Required(Arg::kFloat)}},
      {"ScriptCB_NextMixConfig", {}},
      {"ScriptCB_PreviousMixConfig", {}},
      {"ScriptCB_GetCoreAudioMixConfig", {}, 1},
      {"ScriptCB_NextCoreAudioMixerConfig", {}},
      {"ScriptCB_NextOutputMode", {}},
      {"ScriptCB_HWSupport", {}, 2},
      {"ScriptCB_ToggleEffects", {}},
      {"ScriptCB_EffectsEnabled", {}, 1},
      {"ScriptCB_GetEAXVersion", {}, 1},
      {"ScriptCB_SetBassManagement", {any}},
      {"ScriptCB_SetVolumes", {level, level, level, {Arg::kAny, Answer::kNothing, Answer::kTaken}}, 0,
       Answer::kNothing},
      {"ScriptCB_GetVolumes", {}, 5},
      // No stream file is there: the rows take their arguments and open nothing.
      {"PlayAudioStream", {text, text, text, Required(Arg::kFloat), text}},
      {"PlayAudioStreamUsingProperties", {text, text}},
      {"AudioStreamAppendSegments", {text, text, Required(Arg::kTeam)}},
      {"ScaleSoundParameter", {text, text, Required(Arg::kFloat)}},
      {"ScriptCB_ResetSoundToDefault", {}},
      {"ScriptCB_GetMouseSensitivity", {}, 3},
      {"ScriptCB_GetJoySensitivity", {}, 3},
      {"ScriptCB_SetMouseSensitivity", {Required(Arg::kNumber)}},
  };
  return rows;
}

// The pausing viewport's profile: the sound block's eight bytes and the voice-chat byte.
struct Profile {
  std::array<uint8_t, 9> bytes{};
  float mouse[3] = {5.0f, 5.0f, 5.0f};  // per control mode
  uint8_t joy[3] = {6, 6, 6};
  int stores = 0;
  int applies = 0;
};
Profile* gProfile = nullptr;
int gMixChanges = 0;
std::vector<float> gPlayedGains;

class ScriptSoundSettingsRows : public StreamFixture {
 protected:
  void SetUp() override {
    StreamFixture::SetUp();
    mSpeakers = Snd::EngineBase::smSpeakerConfig;
    mChannels = guiDesiredChannelCount;
    mMixer = giCoreAudioMixerConfig;
    mNextMixer = giNextCoreAudioMixerConfig;
    gProfile = &mProfile;
    gMixChanges = 0;
    gPlayedGains.clear();
    Lua_Callbacks::Services s;
    s.pausingSoundOption = [](Lua_Callbacks::SoundOption which) -> uint8_t* {
      ++script_rows::EffectCount();
      return gProfile ? &gProfile->bytes[size_t(which)] : nullptr;
    };
    s.profileMouseSensitivity = [](int set) -> float* {
      ++script_rows::EffectCount();
      return gProfile ? &gProfile->mouse[set] : nullptr;
    };
    s.profileJoySensitivity = [](int set) -> uint8_t* {
      ++script_rows::EffectCount();
      return gProfile ? &gProfile->joy[set] : nullptr;
    };
    s.currentProfileStored = [] { ++gProfile->stores; };
    s.pausingSoundStored = [](bool apply) {
      ++script_rows::EffectCount();
      ++gProfile->stores;
      gProfile->applies += apply ? 1 : 0;
    };
    Lua_Callbacks::SetServices(s);
    // Every mix change asks first whether the shell runs: no, so each is refused.
    GameSoundHooks::isShell = [] {
      ++gMixChanges;
      return false;
    };
    GameSoundHooks::updateDelayedSounds = Lua_Callbacks::UpdateDelayedSounds;
    GameSoundHooks::initDelayedSounds = Lua_Callbacks::InitDelayedSounds;
    GameSoundControllable::sPlayObserver = [](const GameSoundControllable& voice) {
      gPlayedGains.push_back(voice.GetGain());
    };
    L = LuaHelper::NewState();
    ASSERT_NE(L, nullptr);
    Lua_Callbacks::Init(L);
  }
  void TearDown() override {
    EXPECT_EQ(lua_gettop(L), 0);
    Run("ScriptCB_SetShellMusic()");
    lua_close(L);
    Lua_Callbacks::InitDelayedSounds();
    GameSoundControllable::sPlayObserver = nullptr;
    GameSoundHooks::Reset();
    Lua_Callbacks::SetServices({});
    Music::IgnoreInactiveTime(false);
    Snd::EngineBase::smSpeakerConfig = mSpeakers;
    guiDesiredChannelCount = mChannels;
    giCoreAudioMixerConfig = mMixer;
    giNextCoreAudioMixerConfig = mNextMixer;
    Snd::Engine::smAnswers = {};
    gProfile = nullptr;
    StreamFixture::TearDown();
  }
  bool Run(const std::string& text) { return script_rows::RunLua(L, text); }
  std::string Eval(const std::string& expression) { return script_rows::EvalLua(L, expression); }
  // Frames of the program's sound update: the engine, then the shell's music check.
  void ShellFrames(int n) {
    for (int i = 0; i < n; ++i) {
      out.Frame();
      Lua_Callbacks::UpdateShellMusic(OfflineSound::kFrameSeconds);
    }
  }
  uint8_t Byte(Lua_Callbacks::SoundOption which) const { return mProfile.bytes[size_t(which)]; }

  lua_State* L = nullptr;
  Profile mProfile;
  uint32_t mSpeakers = 0, mChannels = 0, mMixer = 0, mNextMixer = 0;
};

TEST_F(ScriptSoundSettingsRows, EveryRowAnswersTheRowTest) {
  EXPECT_EQ(script_rows::CheckRowGroup(L, SettingsRows(),
                                       {Lua_Callbacks::SoundTable(), Lua_Callbacks::GeneralTable()},
                                       [this] { Run("ScriptCB_SoundEnable()"); }),
            SettingsRows().size());
}

// A tune of two 0.5 s tone segments ("calm" 300 Hz, "tense" 400 Hz) on one open slot, each
// a stream-sound set that plays once.
TEST_F(ScriptSoundSettingsRows, ShellMusicStartsStaysStopsAndRestartsAfterItsInterval) {
  WriteStream("tunes", {"calm", "tense"}, 0.5f);
  Snd::Stream* slot = OpenSlot();
  ASSERT_NE(slot, nullptr);
  LoadSets({{"calm_set", "tunes", {"calm"}}, {"tense_set", "tunes", {"tense"}}});

  ASSERT_TRUE(Run("ScriptCB_SetShellMusic('calm_set')"));
  EXPECT_EQ(Eval("ScriptCB_IsShellMusicPlaying('calm_set')"), "1");
  ShellFrames(12);
  const size_t from = out.left.size() - 4 * OfflineSound::kFrameSamples;
  EXPECT_GT(OfflineSound::Rms(out.left, from, out.left.size()), 0.01);
  EXPECT_NEAR(OfflineSound::Frequency(out.left, from, out.left.size()), 300.0, 15.0);

  // The tune ends by itself at 0.5 s; the current name again changes nothing: no restart.
  ShellFrames(30);
  ASSERT_EQ(slot->transport.GetPlayState(), Snd::SourceTransport::kStopped);
  ASSERT_TRUE(Run("ScriptCB_SetShellMusic('calm_set')"));
  ShellFrames(2);
  EXPECT_EQ(slot->transport.GetPlayState(), Snd::SourceTransport::kStopped);

  // Stopped for the default 10 s it starts again, not before.
  ShellFrames(9 * 60);
  EXPECT_EQ(slot->transport.GetPlayState(), Snd::SourceTransport::kStopped);
  ShellFrames(60);
  EXPECT_NE(slot->transport.GetPlayState(), Snd::SourceTransport::kStopped);
  EXPECT_EQ(Playing(slot), Id("calm"));

  // Another name takes the slot with its segment; no argument stops it.
  ASSERT_TRUE(Run("ScriptCB_SetShellMusic('tense_set')"));
  ShellFrames(2);
  EXPECT_EQ(Playing(slot), Id("tense"));
  EXPECT_EQ(Eval("ScriptCB_IsShellMusicPlaying('calm_set')"), "0");
  ASSERT_TRUE(Run("ScriptCB_SetShellMusic()"));
  ShellFrames(2);
  EXPECT_EQ(slot->transport.GetPlayState(), Snd::SourceTransport::kStopped);
  EXPECT_EQ(Eval("ScriptCB_IsShellMusicPlaying('tense_set')"), "0");
}

TEST_F(ScriptSoundSettingsRows, ShellMusicIntervalZeroRestartsAtOnceAndIgnoresInactiveTime) {
  WriteStream("tunes", {"calm"}, 0.25f);
  Snd::Stream* slot = OpenSlot();
  ASSERT_NE(slot, nullptr);
  LoadSets({{"calm_set", "tunes", {"calm"}}});
  ASSERT_TRUE(Run("ScriptCB_SetShellMusicInterval(0) ScriptCB_SetShellMusic('calm_set')"));
  EXPECT_TRUE(Music::sIgnoreInactiveTime);
  int stoppedFrames = 0;
  for (int i = 0; i < 60; ++i) {
    ShellFrames(1);
    stoppedFrames += slot->transport.GetPlayState() == Snd::SourceTransport::kStopped ? 1 : 0;
  }
  EXPECT_LE(stoppedFrames, 4);  // each end is followed by a restart within a frame or two
  ASSERT_TRUE(Run("ScriptCB_SetShellMusicInterval()"));
  EXPECT_FALSE(Music::sIgnoreInactiveTime);
}

// The script's stream files under "data/_lvl_pc/" of the current folder: the tone stream
// saved as "tunes.str" in a temporary folder made current for the test.
TEST_F(ScriptSoundSettingsRows, StreamsPlayOnFreeSlotsAndRefuseBadHandlesAndPaths) {
  WriteStream("tunes", {"calm", "tense"}, 2.0f);
  TempFolder folder;
  ASSERT_TRUE(folder.Valid());
  std::filesystem::create_directories(folder.Path() + "data/_lvl_pc");
  std::filesystem::copy_file(file.Path(), folder.Path() + "data/_lvl_pc/tunes.str");
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(folder.Path());

  EXPECT_EQ(Eval("PlayAudioStream('tunes.str', 'tunes', 'tense', 0.5, 'no_bus')"), "1");
  out.Frames(10);
  Snd::Stream* slot = Snd::EngineBase::GetStream(0);
  EXPECT_EQ(Playing(slot), Id("tense"));
  const size_t from = out.left.size() - 4 * OfflineSound::kFrameSamples;
  EXPECT_NEAR(OfflineSound::Frequency(out.left, from, out.left.size()), 400.0, 15.0);
  // Its handle plays on the same slot; handles 0 and 7 name none.
  EXPECT_EQ(Eval("PlayAudioStream('tunes.str', 'tunes', 'tense', 1, 'no_bus', 1)"), "1");
  EXPECT_EQ(Eval("select('#', PlayAudioStream('tunes.str', 'tunes', 'calm', 1, 'no_bus', 7))"), "0");
  EXPECT_EQ(Eval("select('#', AudioStreamComplete(0))"), "0");
  EXPECT_EQ(Eval("AudioStreamComplete(1)"), "0");
  ASSERT_TRUE(Run("StopAudioStream(0) StopAudioStream(7) AudioStreamAppendSegments('tunes.str', 'tunes', 7)"));
  EXPECT_EQ(Playing(slot), Id("tense"));

  // Five more fill the six slots; a seventh open fails. A path out of the folder is refused.
  for (int i = 2; i <= 6; ++i) {
    EXPECT_EQ(Eval("OpenAudioStream('tunes.str', 'tunes')"), std::to_string(i));
  }
  EXPECT_EQ(Eval("select('#', PlayAudioStream('tunes.str', 'tunes', 'calm', 1, 'no_bus'))"), "0");
  ASSERT_TRUE(Run("StopAudioStream(6)"));
  {
    LogCapture log;
    EXPECT_EQ(Eval("select('#', PlayAudioStream('..\\\\x', 'tunes', 'calm', 1, 'no_bus'))"), "0");
    EXPECT_GT(log.Count(), 0u);
  }
  EXPECT_EQ(Eval("PlayAudioStream('tunes.str', 'tunes', 'calm', 1, 'no_bus')"), "6");
  std::filesystem::current_path(before);
  for (int i = 1; i <= 6; ++i) Run("StopAudioStream(" + std::to_string(i) + ")");
}

// An object of the sound update thread that looks at the device's 3D buffers, as the thread's
// own commit of deferred settings walks them, and counts the passes during which the list
// changed under it.
class BufferWalk : public Snd::ThreadUpdate::Object {
 public:
  void UpdateObject() override {
    const std::vector<IDirectSound3DBuffer*> before = IDirectSound8::mBufferPointers;
    for (int i = 0; i < 500; ++i) std::this_thread::yield();
    if (IDirectSound8::mBufferPointers != before) ++changed;
    ++passes;
  }
  std::atomic<int> passes{0};
  std::atomic<int> changed{0};
};

// Scripts open streams while the sound update thread runs its passes: a 3D stream's renderers
// drop and make their buffers for each new format, never while a pass walks them.
TEST_F(ScriptSoundSettingsRows, StreamsOpenWithoutChangingTheBuffersUnderTheUpdateThread) {
  // The engine again, with its own update thread.
  Snd::Engine::Close();
  Snd::Engine::GetThreadUpdate().UseCallerThreadForTest(false);
  ASSERT_TRUE(out.Open());
  Snd::Engine::GetThreadUpdate().SetSleepTimeMs(1);
  BufferWalk walk;
  Snd::Engine::GetThreadUpdate().AddObject(walk);

  WriteStream("tunes", {"calm"}, 0.25f);
  TempFolder folder;
  ASSERT_TRUE(folder.Valid());
  std::filesystem::create_directories(folder.Path() + "data/_lvl_pc");
  std::filesystem::copy_file(file.Path(), folder.Path() + "data/_lvl_pc/tunes.str");
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(folder.Path());
  ASSERT_TRUE(Run("ScriptCB_SoundEnable()"));
  int madeOrDropped = 0;
  Snd::Stream* slot = Snd::EngineBase::GetStream(0);
  ASSERT_NE(slot, nullptr);
  for (int i = 0; i < 60; ++i) {
    // The slot as a 3D stream-sound set leaves it (its renderer plays 3D), opened again by a
    // script: the renderer's 3D buffer goes and a new one comes for the stream's format.
    slot->values.Set3D(true);
    const std::vector<IDirectSound3DBuffer*> listed = IDirectSound8::mBufferPointers;
    EXPECT_EQ(Eval("OpenAudioStream('tunes.str', 'tunes')"), "1");
    madeOrDropped += IDirectSound8::mBufferPointers != listed;
    Run("StopAudioStream(1)");
  }
  std::filesystem::current_path(before);
  Snd::Engine::GetThreadUpdate().RemoveObject(walk);
  Snd::Engine::Close();
  Snd::Engine::GetThreadUpdate().UseCallerThreadForTest(true);
  ASSERT_TRUE(out.Open());
  EXPECT_GT(madeOrDropped, 0);
  EXPECT_GT(walk.passes.load(), 0);
  EXPECT_EQ(walk.changed.load(), 0);
}

// Opening a script's stream keeps the loading display alive while the file is read; the
// callback goes again afterwards, and a loader's own callback is left in place.
int gFileBlocks = 0;
void LoaderBlock() {}

TEST_F(ScriptSoundSettingsRows, OpeningAStreamKeepsTheLoadingDisplayAlive) {
  WriteStream("tunes", {"calm"}, 0.25f);
  TempFolder folder;
  ASSERT_TRUE(folder.Valid());
  std::filesystem::create_directories(folder.Path() + "data/_lvl_pc");
  std::filesystem::copy_file(file.Path(), folder.Path() + "data/_lvl_pc/tunes.str");
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(folder.Path());
  Lua_Callbacks::Services s = Lua_Callbacks::GetServices();
  s.fileBlock = [] { ++gFileBlocks; };
  Lua_Callbacks::SetServices(s);

  gFileBlocks = 0;
  EXPECT_EQ(Eval("OpenAudioStream('tunes.str', 'tunes')"), "1");
  EXPECT_GT(gFileBlocks, 0);
  EXPECT_FALSE(VekFile::HasBlockCallback());
  VekFile::SetBlockCallback(LoaderBlock);
  EXPECT_EQ(Eval("OpenAudioStream('tunes.str', 'tunes')"), "2");
  EXPECT_TRUE(VekFile::HasBlockCallback());
  VekFile::SetBlockCallback(nullptr);
  std::filesystem::current_path(before);
  Run("StopAudioStream(1) StopAudioStream(2)");
}

// Two stream-sound sets of one name are both scaled; the parameter keys are the engine's
// hashes (the texts of two are unknown: the table gives their hex values).
TEST_F(ScriptSoundSettingsRows, ScaleSoundParameterScalesEveryMatchingSetAndMarksItsMask) {
  LoadSets({{"twice", "tunes", {"calm"}, 1.0f, false, false, nullptr, 1.0f, 8.0f},
            {"twice", "tunes", {"calm"}, 1.0f, false, false, nullptr, 1.0f, 8.0f},
            {"other", "tunes", {"calm"}, 1.0f, false, false, nullptr, 1.0f, 8.0f}});
  std::vector<Snd::SoundStream::Properties*> sets;
  Snd::SoundStream::Properties::ForEachByHashID(
      Id("twice"), [](Snd::SoundStream::Properties& set, void* user) {
        static_cast<std::vector<Snd::SoundStream::Properties*>*>(user)->push_back(&set);
      }, &sets);
  ASSERT_EQ(sets.size(), 2u);
  for (Snd::SoundStream::Properties* set : sets) {
    set->values.source.flags = 0;
    set->values.properties3D.flags = 0;
  }
  ASSERT_TRUE(Run("ScaleSoundParameter('twice', 'Gain', 0.5) ScaleSoundParameter('twice', 'MinDistance', 3)"));
  for (Snd::SoundStream::Properties* set : sets) {
    EXPECT_FLOAT_EQ(set->values.source.gain, 0.5f);
    EXPECT_EQ(set->values.source.flags & Snd::Source::kGainChanged, Snd::Source::kGainChanged);
    EXPECT_FLOAT_EQ(set->values.properties3D.minDistance, 3.0f);
    EXPECT_EQ(set->values.properties3D.flags, 1u << 2);
  }
  EXPECT_FLOAT_EQ(Set("other")->values.source.gain, 1.0f);
  ASSERT_TRUE(Run("ScaleSoundParameter('twice', 'Gain', 0/0)"));  // NaN refused
  EXPECT_FLOAT_EQ(sets[0]->values.source.gain, 0.5f);
}

TEST_F(ScriptSoundSettingsRows, DelayedSoundsPlayOnceTheirDelayHasPassedInFrameTime) {
  constexpr float kStep = 1.0f / 16.0f;  // exact in binary: sixteen steps make 1 s
  // Delay 4 is 1 s: nothing after 0.9375 s of the engine's updates, the sound at 1 s.
  ASSERT_TRUE(Run("ScriptCB_ShellPlayDelayedStream('beep', 0, 4)"));
  for (int i = 0; i < 15; ++i) GameSoundEngine::Update(kStep);
  EXPECT_TRUE(gPlayedGains.empty());
  GameSoundEngine::Update(kStep);
  ASSERT_EQ(gPlayedGains.size(), 1u);
  EXPECT_EQ(gPlayedGains[0], 1.0f);  // the sound's own gain
  for (int i = 0; i < 32; ++i) GameSoundEngine::Update(kStep);
  EXPECT_EQ(gPlayedGains.size(), 1u);  // the slot was reset

  // Delay 0 plays at once, at the named bus's gain.
  Snd::Bus* bus = new Snd::Bus(Snd::Bus::smRootBus, Id("shell_bus"));
  ASSERT_NE(bus, nullptr);
  bus->SetGain(0.4f, true);
  ASSERT_TRUE(Run("ScriptCB_ShellPlayDelayedStream('beep', 1, 0, 'shell_bus')"));
  ASSERT_EQ(gPlayedGains.size(), 2u);
  EXPECT_FLOAT_EQ(gPlayedGains[1], 0.4f);
  delete bus;

  // Slot 2 names no record; the engine's destruction clears a waiting one.
  LogCapture log;
  ASSERT_TRUE(Run("ScriptCB_ShellPlayDelayedStream('beep', 2, 0)"));
  EXPECT_TRUE(log.Contains("slot 2 is not 0 or 1"));
  ASSERT_TRUE(Run("ScriptCB_ShellPlayDelayedStream('beep', 0, 1)"));
  GameSoundEngine::Destroy();
  for (int i = 0; i < 32; ++i) Lua_Callbacks::UpdateDelayedSounds(kStep);
  EXPECT_EQ(gPlayedGains.size(), 2u);
}

TEST_F(ScriptSoundSettingsRows, MixConfigurationsStepAndAFailedChangeRetriesWithoutEffects) {
  struct Case {
    uint32_t current, speakers, next;
  };
  for (const Case& c : {Case{2, 3, 1}, Case{2, 4, 1}, Case{2, 5, 3}, Case{2, 6, 3}, Case{1, 3, 2},
                        Case{3, 6, 2}, Case{0, 3, 0}, Case{4, 6, 4}}) {
    EXPECT_EQ(Lua_Callbacks::NextMixConfig(c.current, c.speakers), c.next) << c.current << " " << c.speakers;
  }
  // Outside the shell the change fails: it is asked twice, with and without effects, and the
  // engine's options are stored.
  const bool software = Snd::Engine::smSoftwareEffectsEnabled;
  Snd::Engine::smSoftwareEffectsEnabled = true;
  Snd::EngineBase::smSpeakerConfig = 5;
  giCoreAudioMixerConfig = 1;
  ASSERT_TRUE(Run("ScriptCB_NextMixConfig()"));
  EXPECT_EQ(gMixChanges, 2);
  EXPECT_EQ(Byte(Lua_Callbacks::SoundOption::kEffectsOn), 1);
  EXPECT_EQ(Byte(Lua_Callbacks::SoundOption::kMixer), 1);
  EXPECT_EQ(Byte(Lua_Callbacks::SoundOption::kSpeakers), 5);
  EXPECT_EQ(mProfile.applies, 1);
  Snd::Engine::smSoftwareEffectsEnabled = software;

  // Disabled sound changes nothing.
  ASSERT_TRUE(Run("ScriptCB_SoundDisable() ScriptCB_NextMixConfig()"));
  EXPECT_EQ(gMixChanges, 2);
}

// The settings rows no screen of the demo calls, by what they answer after a set-up.
TEST_F(ScriptSoundSettingsRows, BassEffectsAndMixerQueriesAnswerTheEngine) {
  const bool bass = Snd::Engine::GetBassManagement();
  const auto mix = Snd::Engine::smMixConfig;
  struct Case {
    const char* what;
    void (*prepare)();
    const char* script;
    const char* expression;
    const char* expected;
  };
  const Case cases[] = {
      {"bass management on", [] { Snd::Engine::smMixConfig = Snd::Engine::kMixHardware, Snd::EngineBase::smSpeakerConfig = 6; },
       "ScriptCB_SetBassManagement(1)", "ScriptCB_GetBassManagement()", "1"},
      {"bass management off", [] {}, "ScriptCB_SetBassManagement(nil)", "ScriptCB_GetBassManagement()", "nil"},
      {"no bass management on stereo", [] { Snd::EngineBase::smSpeakerConfig = 3; },
       "ScriptCB_SetBassManagement(1)", "ScriptCB_GetBassManagement()", "nil"},
      {"the mixer configuration", [] { giCoreAudioMixerConfig = 2; }, "", "ScriptCB_GetCoreAudioMixConfig()", "2"},
      {"no hardware effects: version 0", [] {}, "", "ScriptCB_GetEAXVersion()", "0"},
      {"disabled sound: no version", [] {}, "ScriptCB_SoundDisable()", "(ScriptCB_GetEAXVersion())", "nil"},
      {"both hardware answers", [] {}, "ScriptCB_SoundEnable()",
       "select('#', ScriptCB_HWSupport())", "2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.prepare();
    ASSERT_TRUE(Run(c.script));
    EXPECT_EQ(Eval(c.expression), c.expected);
  }
  // The profile keeps the engine's resulting state: off, on stereo.
  ASSERT_TRUE(Run("ScriptCB_SetBassManagement(1)"));
  EXPECT_EQ(Byte(Lua_Callbacks::SoundOption::kBassManagement), 0);
  Snd::EngineBase::smSpeakerConfig = 6;
  ASSERT_TRUE(Run("ScriptCB_SetBassManagement(1)"));
  EXPECT_EQ(Byte(Lua_Callbacks::SoundOption::kBassManagement), 1);
  Snd::Engine::smMixConfig = mix;
  Snd::Engine::SetBassManagement(bass);
}

TEST_F(ScriptSoundSettingsRows, MixerConfigurationCyclesAndOutputModesFollowTheDevice) {
  for (uint32_t current : {0u, 1u, 2u}) {
    giCoreAudioMixerConfig = current;
    ASSERT_TRUE(Run("ScriptCB_NextCoreAudioMixerConfig()"));
    EXPECT_EQ(giNextCoreAudioMixerConfig, (current + 1) % 3);
    EXPECT_EQ(Byte(Lua_Callbacks::SoundOption::kMixer), current);
  }
  struct Case {
    uint32_t speakers, device, next, channels;
  };
  for (const Case& c : {Case{3, 2, 3, 2}, Case{3, 4, 5, 4}, Case{3, 6, 5, 4}, Case{5, 4, 3, 2},
                        Case{5, 6, 6, 6}, Case{6, 6, 3, 2}, Case{4, 6, 4, 0}}) {
    const Lua_Callbacks::OutputMode mode = Lua_Callbacks::NextOutputMode(c.speakers, c.device);
    EXPECT_EQ(mode.speakerConfig, c.next) << c.speakers << " with " << c.device;
    EXPECT_EQ(mode.channels, c.channels) << c.speakers << " with " << c.device;
  }
  // The row asks the device's channels and sets the desired count; nothing is stored.
  Snd::Engine::smAnswers.deviceChannels = 6;
  Snd::EngineBase::smSpeakerConfig = 3;
  const int stores = mProfile.stores;
  ASSERT_TRUE(Run("ScriptCB_NextOutputMode()"));
  EXPECT_EQ(guiDesiredChannelCount, 4u);
  EXPECT_EQ(mProfile.stores, stores);
  Snd::EngineBase::smSpeakerConfig = 2;  // none of 3, 5, 6: kept
  ASSERT_TRUE(Run("ScriptCB_NextOutputMode()"));
  EXPECT_EQ(Snd::EngineBase::smSpeakerConfig, 2u);
}

TEST_F(ScriptSoundSettingsRows, VolumesAreStoredClampedAndAppliedAndReadWithoutAProfile) {
  ASSERT_TRUE(Run("ScriptCB_SetVolumes(7, 50, -3, 4)"));
  EXPECT_EQ(Byte(Lua_Callbacks::SoundOption::kMusic), 7);
  EXPECT_EQ(Byte(Lua_Callbacks::SoundOption::kEffects), 10);
  EXPECT_EQ(Byte(Lua_Callbacks::SoundOption::kVoiceOver), 0);
  EXPECT_EQ(Byte(Lua_Callbacks::SoundOption::kMaster), 4);
  EXPECT_EQ(mProfile.applies, 1);
  EXPECT_EQ(Eval("table.concat({ScriptCB_GetVolumes()}, ',')"), "7,10,0,10,4");
  ASSERT_TRUE(Run("ScriptCB_SetVolumes(1, 2, 3)"));  // three arguments: nothing
  EXPECT_EQ(Byte(Lua_Callbacks::SoundOption::kMusic), 7);

  ASSERT_TRUE(Run("ScriptCB_VoiceEnable(1)"));
  EXPECT_EQ(Eval("ScriptCB_GetVoiceEnable()"), "1");
  EXPECT_EQ(Byte(Lua_Callbacks::SoundOption::kVoiceChat), 1);
  ASSERT_TRUE(Run("ScriptCB_VoiceEnable(nil)"));
  EXPECT_EQ(Eval("ScriptCB_GetVoiceEnable()"), "nil");

  // The reset goes to the program's profile service.
  static int resets;
  resets = 0;
  Lua_Callbacks::Services s = Lua_Callbacks::GetServices();
  s.resetPausingSound = [] { ++resets; };
  Lua_Callbacks::SetServices(s);
  ASSERT_TRUE(Run("ScriptCB_ResetSoundToDefault()"));
  EXPECT_EQ(resets, 1);

  gProfile = nullptr;
  EXPECT_EQ(Eval("table.concat({ScriptCB_GetVolumes()}, ',')"), "0,0,0,10,0");
  ASSERT_TRUE(Run("ScriptCB_SetVolumes(5, 5, 5, 5)"));
  gProfile = &mProfile;
  EXPECT_EQ(Byte(Lua_Callbacks::SoundOption::kMaster), 4);
}

// The options screens' sensitivities (the first control mode without a controller): the mouse's
// is kept within the 0.5 to 10 the getters announce, NaN refused, and stored when it changes.
TEST_F(ScriptSoundSettingsRows, MouseSensitivityIsClampedToTheAnnouncedRange) {
  EXPECT_EQ(Eval("table.concat({ScriptCB_GetMouseSensitivity()}, ',')"), "5,0.5,10");
  EXPECT_EQ(Eval("table.concat({ScriptCB_GetJoySensitivity()}, ',')"), "6,0.5,10");
  struct Case {
    const char* value;
    float stored;
  };
  for (const Case& c : {Case{"7.5", 7.5f}, Case{"50", 10.0f}, Case{"0", 0.5f}, Case{"-3", 0.5f}, Case{"0/0", 0.5f}}) {
    ASSERT_TRUE(Run(std::string("ScriptCB_SetMouseSensitivity(") + c.value + ")"));
    EXPECT_EQ(mProfile.mouse[0], c.stored) << c.value;
  }
  EXPECT_EQ(mProfile.stores, 3);  // -3 and NaN changed nothing
  gProfile = nullptr;
  EXPECT_EQ(Eval("table.concat({ScriptCB_GetMouseSensitivity()}, ',')"), "0,0.5,10");
}

}  // namespace sound_settings_test
