// The sound debug overlay: the console command's words and modes, the usage text, the frame's
// lines (at most 20, '-' shown as 'N', bounded), the voice-chat views without a participant and
// the sequence table that fills the lines, and the Stream view of a header's stream sounds.

#include "ui/SoundDebugDisplay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Thread.h"
#include "core/VekHash.h"
#include "core/VuvCommandConsole.h"
#include "core/VuvConsoleOutput.h"
#include "sound/snd/SndVoiceVirtual.h"
#include "tests/sound/StreamFixture.h"

namespace {

class Printed : public VuvConsoleOutput {
 public:
  void Print(const char* text) override { lines.emplace_back(text); }
  std::vector<std::string> lines;
};

std::string Text(const VuvTextElement& e) { return std::string(e.GetText().begin(), e.GetText().end()); }

class UISoundDebugDisplay : public ::testing::Test {
 protected:
  void TearDown() override {
    SoundDebugDisplay::Destroy();
    Thread::Reset();
  }
  // A console line, as typed.
  void Type(const char* line) { VuvCommandConsole::Process(&console, line); }
  static SoundDebugDisplay& Display() { return *SoundDebugDisplay::sInstance; }
  // The visible lines of the last frame.
  static std::vector<std::string> Shown() {
    std::vector<std::string> out;
    for (int i = 0; i < SoundDebugDisplay::kLines; ++i) {
      if (Display().GetLine(i).mVisible) out.push_back(Text(Display().GetLine(i)));
    }
    return out;
  }
  Printed console;
};

}  // namespace

// Off, the bare command prints the nine usage lines and switches nothing on; a mode word turns
// the overlay on; the bare command then switches it off at the next frame.
TEST_F(UISoundDebugDisplay, TheBareCommandPrintsTheUsageWhenOffAndSwitchesOffWhenOn) {
  Type("snd.display");
  ASSERT_NE(SoundDebugDisplay::sInstance, nullptr);
  ASSERT_EQ(console.lines.size(), 9u);
  EXPECT_EQ(console.lines[0], "Usage : snd.display {Mode}\n");
  EXPECT_EQ(console.lines[8], "VoiceChatTeams - voice/netchat teams\n");
  EXPECT_EQ(Display().GetMode(), SoundDebugDisplay::kOff);
  EXPECT_FALSE(Display().IsThreadActive());

  Type("SoundDisplay VoiceChatTeams");
  EXPECT_EQ(Display().GetMode(), SoundDebugDisplay::kVoiceChatTeams);
  EXPECT_TRUE(Display().IsThreadActive());
  EXPECT_TRUE(Display().GetGroup().mVisible);
  Display().Update(0.05f);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Team 0", "Team 1", "Team 2"}));

  console.lines.clear();
  Type("snd.display");
  EXPECT_TRUE(console.lines.empty());
  EXPECT_EQ(Display().GetMode(), SoundDebugDisplay::kOff);
  Display().Update(0.05f);
  EXPECT_FALSE(Display().IsThreadActive());
  EXPECT_FALSE(Display().GetGroup().mVisible);
  EXPECT_TRUE(Shown().empty());
  // "snd.unused" does nothing.
  Type("snd.unused");
  EXPECT_EQ(Display().GetMode(), SoundDebugDisplay::kOff);
}

// The words as typed: any case, a second word as the name filter of Voice and Sound, a trailing
// blank as an empty word, and Stream of a name no loaded header has changing nothing.
TEST_F(UISoundDebugDisplay, ModeWordsInAnyCaseWithTheirSecondWord) {
  struct Case {
    const char* line;
    SoundDebugDisplay::Mode mode;
    uint32_t filter;
  } cases[] = {
      {"snd.display voice", SoundDebugDisplay::kVoice, 0},
      {"snd.display VOICE demo_shot", SoundDebugDisplay::kVoice, VekHash("demo_shot").Get()},
      {"snd.display voice ", SoundDebugDisplay::kVoice, 0},
      {"snd.display sound demo_blast", SoundDebugDisplay::kSound, VekHash("demo_blast").Get()},
      {"snd.display chase", SoundDebugDisplay::kChase, VekHash("demo_blast").Get()},
      {"snd.display stream no_such_stream", SoundDebugDisplay::kChase, VekHash("demo_blast").Get()},
      {"snd.display music", SoundDebugDisplay::kMusic, VekHash("demo_blast").Get()},
      {"snd.display voicechat", SoundDebugDisplay::kVoiceChat, VekHash("demo_blast").Get()},
      {"snd.display voicechatpackets a b c d e", SoundDebugDisplay::kVoiceChatPackets,
       VekHash("demo_blast").Get()},
  };
  for (const Case& c : cases) {
    Type(c.line);
    ASSERT_NE(SoundDebugDisplay::sInstance, nullptr);
    EXPECT_EQ(Display().GetMode(), c.mode) << c.line;
    EXPECT_EQ(Display().GetNameFilter(), c.filter) << c.line;
    EXPECT_EQ(Display().GetStreamID(), 0u) << c.line;
  }
  EXPECT_TRUE(console.lines.empty());
}

// A frame writes at most 20 lines, shows a minus sign as 'N' and cuts a line at 255 characters;
// a frame of zero time shows none.
TEST_F(UISoundDebugDisplay, LinesAreBoundedAndShowMinusAsN) {
  SoundDebugDisplay::Create();
  SoundDebugDisplay& d = Display();
  d.Printf("%.02f", -1.5);
  EXPECT_EQ(Text(d.GetLine(0)), "N1.50");
  const std::string longText(400, 'x');
  d.Printf("%s", longText.c_str());
  EXPECT_EQ(Text(d.GetLine(1)).size(), 255u);
  for (int i = 0; i < 30; ++i) d.Printf("%d", i);
  EXPECT_EQ(d.GetLineCount(), SoundDebugDisplay::kLines);
  EXPECT_EQ(Text(d.GetLine(19)), "17");

  Type("snd.display voicechatpackets");
  d.Update(0.0f);
  EXPECT_EQ(d.GetLineCount(), 0);
  EXPECT_TRUE(Shown().empty());
}

// The sequence table fills the 20 lines with its header and players 0 to 18; the participants'
// view shows nothing while voice chat has no participant.
TEST_F(UISoundDebugDisplay, VoiceChatViewsWithoutAParticipant) {
  Type("snd.display VoiceChatPackets");
  Display().Update(0.05f);
  const std::vector<std::string> shown = Shown();
  ASSERT_EQ(shown.size(), 20u);
  EXPECT_EQ(shown[0], "Plyr : Snt : Rcv\n");
  EXPECT_EQ(shown[1], "00 : 000 : 000\n");
  EXPECT_EQ(shown[19], "18 : 000 : 000\n");

  Type("snd.display VoiceChat");
  Display().Update(0.05f);
  EXPECT_TRUE(Shown().empty());
}

namespace {

class UISoundDebugStream : public StreamFixture {
 protected:
  void TearDown() override {
    SoundDebugDisplay::Destroy();
    Thread::Reset();
    StreamFixture::TearDown();
  }
  Printed console;
};

}  // namespace

// The Stream view lists the stream sounds of the chosen header as its own voice manager holds
// them, also one that waits for a slot: a sound of the header asked to play shows as a line.
TEST_F(UISoundDebugStream, TheStreamViewListsTheHeadersVirtualVoices) {
  WriteStream("tunes", {"calm"}, 2.0f);
  ASSERT_NE(OpenSlot(), nullptr);
  LoadSets({{"calm_set", "tunes", {"calm"}, 0.8f, false, true}});
  Snd::StreamBase::Info* header = Snd::StreamBase::Info::FindByName(Id("tunes"));
  ASSERT_NE(header, nullptr);
  SoundDebugDisplay::Create();
  VuvCommandConsole::Process(&console, "snd.display stream tunes");
  SoundDebugDisplay& d = *SoundDebugDisplay::sInstance;
  d.Update(0.05f);
  EXPECT_EQ(d.GetLineCount(), 1) << "the column names alone";

  // A stream sound object of the set, as a sound the game holds plays it.
  Snd::SoundStream sound;
  Set("calm_set")->SetupSoundStream(&sound);
  sound.Play(true);
  int voices = 0;
  Snd::VoiceVirtualManager::ForEach(header->manager.GetActiveList(), [&](Snd::VoiceVirtual*) { ++voices; });
  ASSERT_EQ(voices, 1);
  d.Update(0.05f);
  EXPECT_EQ(d.GetLineCount(), 2);
}
