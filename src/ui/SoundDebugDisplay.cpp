/*
 * Turns a console command into a mode, and the mode into lines of text rebuilt each frame. Command
 * finds or makes the single display, hashes the typed words, stores mode and filter, and starts
 * the frame task. Update then hides all lines and calls the display method of the mode, which
 * writes through Printf into the next unused line. Switching off takes two steps: the mode becomes
 * kOff, and a later Update with non-zero time stops the task and hides the group.
 */
#include "ui/SoundDebugDisplay.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/VekHash.h"
#include "core/VuvCommandConsole.h"
#include "entity/GameObject.h"
#include "render/VuvConsole.h"
#include "sound/GameChat.h"
#include "sound/Music.h"
#include "sound/snd/SndEngineBase.h"
#include "sound/snd/SndSampleBankBase.h"
#include "sound/snd/SndStream.h"
#include "sound/snd/SndVoiceVirtual.h"
#include "ui/elements/VuvInterfaceScreen.h"
#include "vehicle/EntityFlyer.h"
#include "vehicle/EntityFlyerClass.h"
#include "vehicle/EntityGorvak.h"
#include "vehicle/EntityGorvakClass.h"
#include "vehicle/EntityHover.h"
#include "vehicle/EntityHoverClass.h"
#include "vehicle/EntityWalker.h"
#include "view/CameraManager.h"
#include "view/GameCamera.h"
#include "view/Trackable.h"

// Set by the constructor itself, so Create and Command need not store the pointer they get from
// new.
SoundDebugDisplay* SoundDebugDisplay::sInstance = nullptr;

namespace {

// The mode words of the command, by the hash of the first word.
struct ModeWord {
  uint32_t hash;
  SoundDebugDisplay::Mode mode;
};
// A new mode needs a row here with the VekHash value of its word, a case in Update and a line in
// kUsage.
constexpr ModeWord kModeWords[] = {
    {0x7F9BC9F9u, SoundDebugDisplay::kVoice},            // "Voice"
    {0x0E0D9594u, SoundDebugDisplay::kSound},            // "Sound"
    {0x4BA70B3Du, SoundDebugDisplay::kChase},            // "Chase"
    {0x9F9C4FD4u, SoundDebugDisplay::kMusic},            // "Music"
    {0x5F6F6D65u, SoundDebugDisplay::kStream},           // "Stream"
    {0xA1C88E27u, SoundDebugDisplay::kVoiceChat},        // "VoiceChat"
    {0xD6FFB340u, SoundDebugDisplay::kVoiceChatPackets},  // "VoiceChatPackets"
    {0x58F9285Fu, SoundDebugDisplay::kVoiceChatTeams},    // "VoiceChatTeams"
};

constexpr const char* kUsage[] = {
    "Usage : snd.display {Mode}\n",
    "Voice - all active virtual voices\n",
    "Sound - active virtual voices used by sounds\n",
    "Chase - info. about the object the camera is chasing\n",
    "Music - active music\n",
    "Stream - active virtual streams\n",
    "VoiceChat - voice/netchat stream playback information\n",
    "VoiceChatPackets - voice/netchat net traffic\n",
    "VoiceChatTeams - voice/netchat teams\n",
};

// An unknown state gives an empty string, not null, because the result goes straight to a %s.
const char* StateName(int state) {
  switch (state) {
    case Music::kStarting: return "Starting";
    case Music::kPlaying: return "Playing";
    case Music::kStopping: return "Stopping";
    case Music::kStopped: return "Stopped ";
  }
  return "";
}

// One character per player slot: '1' when the slot is in the set.
void SetText(const Chat::PlayerArray& set, char (&out)[Chat::kPlayers + 1]) {
  for (int k = 0; k < Chat::kPlayers; ++k) out[k] = set.Exists(k) ? '1' : '0';
  out[Chat::kPlayers] = '\0';
}

// An address as the 32-bit word the overlay shows.
uint32_t Word(const void* p) { return uint32_t(reinterpret_cast<uintptr_t>(p)); }

// Each handler is bound to two command names, so the old and the short spelling behave alike.
const VuvCommandConsole sSoundDisplay("SoundDisplay", &SoundDebugDisplay::Command);
const VuvCommandConsole sSoundDisplayNew("snd.display", &SoundDebugDisplay::Command);
const VuvCommandConsole sSoundUnused("SoundUnused", &SoundDebugDisplay::UnusedSounds);
const VuvCommandConsole sSoundUnusedNew("snd.unused", &SoundDebugDisplay::UnusedSounds);

}  // namespace

// Builds the lines hidden and without a font; Init must follow before text can show.
SoundDebugDisplay::SoundDebugDisplay() {
  sInstance = this;
  mGroup.mVisible = false;
  mGroup.SetPosition(0.0f, 0.0f);
  for (int i = 0; i < kLines; ++i) {
    VuvTextElement& line = mLines[i];
    line.SetIntercharacterSpacing(0);
    line.mTextStyle = 1;
    line.mColor = VuvColor(136, 255, 102, 255);
    line.mVisible = false;
    line.SetPosition(0.0f, 15.0f * float(i));
    mGroup.AddElement(&line);
  }
  // View 0's screen, which the next mission forgets wholesale should a state end without its
  // clean-up (tests do); the full screen outlives states and would keep a group of a dead heap.
  VuvInterfaceScreen::AddInterfaceElement(0, &mGroup, 0.0f, 0.0f, true);
}

SoundDebugDisplay::~SoundDebugDisplay() {
  // Create may have forgotten this display and made a newer one; the test keeps a late destructor
  // from clearing the newer pointer.
  if (sInstance == this) sInstance = nullptr;
  VuvInterfaceScreen::RemoveInterfaceElement(0, &mGroup);
  // The group was given the addresses of member lines, so it is emptied before those members are
  // destroyed.
  mGroup.RemoveAllElements();
}

void SoundDebugDisplay::Init() {
  for (VuvTextElement& line : mLines) line.SetFont("gamefont_small");
}

void SoundDebugDisplay::Create() {
  // A display of an earlier state went with that state's heap: forgotten, not deleted.
  sInstance = nullptr;
  // If the allocation fails, sInstance stays null and the next console command tries again.
  if (SoundDebugDisplay* display = new (std::nothrow) SoundDebugDisplay()) display->Init();
}

void SoundDebugDisplay::Destroy() {
  delete sInstance;
  sInstance = nullptr;
}

int SoundDebugDisplay::UnusedSounds(VuvConsoleOutput*, uint32_t, const char*) { return 0; }

int SoundDebugDisplay::Command(VuvConsoleOutput* console, uint32_t, const char* args) {
  if (!sInstance) {
    if (SoundDebugDisplay* display = new (std::nothrow) SoundDebugDisplay()) display->Init();
  }
  SoundDebugDisplay* display = sInstance;
  if (!display) return 0;

  // The argument split at blanks into at most four words (the fourth keeps its blanks), over a
  // bounded copy: nothing past the text's end is read.
  char text[VuvCommandConsole::kLineSize] = {};
  // The words point into text, so they are valid only inside this call.
  const char* words[4] = {};
  int count = 0;
  if (args) {
    std::snprintf(text, sizeof text, "%s", args);
    words[count++] = text;
    for (char* p = text; *p && count < 4; ++p) {
      if (*p != ' ') continue;
      *p = '\0';
      // Every blank starts a new word, so two blanks in a row leave an empty word between them.
      // "Voice abc" gives "Voice" and "abc".
      words[count++] = p + 1;
    }
  }
  // A word that was not typed becomes 0, which for the second word means no name filter.
  const uint32_t word1 = count >= 1 ? VekHash(words[0]).Get() : 0;
  const uint32_t word2 = count >= 2 ? VekHash(words[1]).Get() : 0;

  const ModeWord* chosen = nullptr;
  for (const ModeWord& m : kModeWords) {
    if (word1 != 0 && m.hash == word1) chosen = &m;
  }
  if (!chosen) {
    // Without a known mode word the command depends on the current state: it prints the usage when
    // the overlay is off, and switches the overlay off when it is on.
    if (display->mMode == kOff) {
      if (VuvConsole::sInstance) VuvConsole::sInstance->SetMode(VuvConsole::kModeText);
      if (console) {
        for (const char* line : kUsage) console->Print(line);
      }
    } else {
      display->mMode = kOff;  // the next frame switches the display off
    }
    return 0;
  }
  if (chosen->mode == kStream) {
    // An unknown stream name returns before the mode is stored, so the overlay goes on showing
    // what it showed.
    if (!display->SetStreamID(word2)) return 0;
  } else if (chosen->mode == kVoice || chosen->mode == kSound) {
    // Overwritten even when no name was typed, so a plain "Voice" clears an earlier filter.
    display->mNameFilter = word2;
  }
  display->mMode = chosen->mode;
  // With the task already running, storing the new mode is enough; the next frame picks it up.
  if (!display->IsThreadActive()) {
    display->ActivateThread(0, kThreadFrame);
    display->mGroup.mVisible = true;
  }
  return 0;
}

bool SoundDebugDisplay::Update(float frameSeconds) {
  mLineCount = 0;
  for (VuvTextElement& line : mLines) line.mVisible = false;
  // This also keeps DisplayChaseInfo from dividing by zero. A pending kOff waits for a frame with
  // time in it.
  if (frameSeconds == 0.0f) return true;
  switch (mMode) {
    case kOff:
      if (IsThreadActive()) {
        DeactivateThread();
        mGroup.mVisible = false;
      }
      break;
    case kVoice:
    case kSound: DisplayVirtualVoices(nullptr); break;
    case kChase: DisplayChaseInfo(frameSeconds); break;
    case kMusic: DisplayMusic(); break;
    case kStream: DisplayStreamInfo(); break;
    case kVoiceChat: DisplayVoiceChatInfo(); break;
    case kVoiceChatPackets: DisplaySequenceNumbers(); break;
    case kVoiceChatTeams: DisplayTeams(); break;
  }
  return true;
}

void SoundDebugDisplay::Printf(const char* format, ...) {
  if (mLineCount >= kLines) return;
  // The extra character is for the terminator; vsnprintf cuts longer text to fit.
  char line[kLineChars + 1];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  // A value of -1.50 therefore reads N1.50, and hyphens in plain text change as well.
  std::replace(line, line + std::strlen(line), '-', 'N');
  VuvTextElement& element = mLines[mLineCount++];
  element.SetText(line);
  element.mVisible = true;
}

bool SoundDebugDisplay::SetStreamID(uint32_t id) {
  // Only the id is kept, never the header's address, because the header may be closed later;
  // DisplayStreamInfo looks it up again each frame.
  if (!Snd::StreamBase::Info::FindByName(id)) return false;
  mStreamID = id;
  return true;
}

void SoundDebugDisplay::ShowVoice(const Snd::VoiceBase& voice, const void* bound, float priority) {
  // CalculateGain takes the gain by reference, so it starts at 1 as the neutral factor.
  float gain = 1.0f;
  voice.source3D.CalculateGain(gain);
  const Snd::Source3D::Properties& p = voice.values.properties3D;
  Printf("0x%08x, %.02f, %.02f, %.02f, 0x%08x, %.02f, %.02f, %.02f", Word(bound), priority,
         voice.source3D.distance, gain, voice.transport.position, p.minDistance, p.maxDistance, p.rollOff);
}

void SoundDebugDisplay::DisplayVirtualVoices(Snd::VoiceVirtualManager* manager) {
  if (!manager) manager = Snd::EngineBase::GetVoiceVirtualManager(true);
  // The heading uses one of the 20 lines, so at most 19 voices are shown and Printf drops the
  // others.
  Printf("voice, pri., dist., 3d gain, play pos., min, max, roll");
  Snd::VoiceVirtualManager::ForEach(manager->GetActiveList(), [&](Snd::VoiceVirtual* v) {
    bool shown;
    if (mMode == kSound) {
      shown = v->GetOwner() != 0;
    } else {
      // Filter 0 shows every voice; otherwise a voice without a sample is hidden. The stream mode
      // takes this branch too, so a filter set by an earlier Voice or Sound command still applies
      // to it.
      shown = mNameFilter == 0 || (v->GetSample() && v->GetSample()->GetId() == mNameFilter);
    }
    if (shown) ShowVoice(*v, v->GetVoice(), v->GetPriority());
  });
}

void SoundDebugDisplay::DisplayStreamInfo() {
  Snd::StreamBase::Info* header = Snd::StreamBase::Info::FindByName(mStreamID);
  if (!header) {
    // The header was closed: the view ends itself.
    mStreamID = 0;
    mMode = kOff;
    return;
  }
  // The stream sounds playing the header's segments: its own manager's virtual voices, those
  // waiting for a slot with those on one, filtered by their segment's name.
  DisplayVirtualVoices(&header->manager);
}

// Follows camera 0 only, and writes nothing when it is not chasing or has no target.
void SoundDebugDisplay::DisplayChaseInfo(float frameSeconds) {
  CameraManager& cameras = CameraManager::Instance();
  if (cameras.GetNumCameras() <= 0 || !cameras.IsChaseMode(0)) return;
  Trackable* followed = cameras.GetChaseCamera(0).GetFollowed();
  if (!followed) return;
  const GameObject* object = followed->GetGameObject();
  if (object) {
    const float speed = Length(object->GetVelocity());
    // Change of speed over the frame: from 10 to 12 in 0.1 seconds gives 20.
    const float acceleration = (speed - mPreviousSpeed) / frameSeconds;
    Printf("Speed %03.03f", speed);
    // On the first frame with a new object the previous speed belongs to another one, so this line
    // is left out.
    if (frameSeconds > 0.0f && object == mChased) Printf("Acceleration %03.03f", acceleration);
    mPreviousSpeed = speed;
    auto footLine = [this](uint32_t flags, int f, float height) {
      // Each foot has three flags, at bits f, f + 8 and f + 16, which leaves room for eight feet.
      // With flags 0x010001, foot 0 prints 1 0 1.
      Printf("FH %d %d %d %03.03f", int(flags >> f & 1u), int(flags >> (f + 8) & 1u), int(flags >> (f + 16) & 1u),
             height);
    };
    // The first type that matches decides the extra lines; an object of no listed type shows just
    // the general speed lines.
    if (const auto* walker = dynamic_cast<const EntityWalker*>(object)) {
      for (int f = 0; f < 2 * walker->GetLegPairCount(); ++f) {
        footLine(walker->GetFootSoundFlags(), f, walker->GetFootLastHeight(f));
      }
    } else if (const auto* gorvak = dynamic_cast<const EntityGorvak*>(object)) {
      const int feet = gorvak->GetGorvakClass() ? gorvak->GetGorvakClass()->mNumFeet : 0;
      for (int f = 0; f < feet; ++f) footLine(gorvak->GetFootSoundFlags(), f, gorvak->GetFootHeight(f));
    } else if (const auto* flyer = dynamic_cast<const EntityFlyer*>(object)) {
      // A missing class or a zero acceleration falls back to 1, which avoids a division by zero
      // and shows the raw value. With a class value of 40, an acceleration of 20 prints as 0.500.
      const float scale = flyer->GetFlyerClass() && flyer->GetFlyerClass()->mAcceleration != 0.0f
                              ? flyer->GetFlyerClass()->mAcceleration
                              : 1.0f;
      Printf("Speed %03.03f", flyer->GetEngine().GetValue1());
      Printf("Acceleration %03.03f", acceleration / scale);
    } else if (const auto* hover = dynamic_cast<const EntityHover*>(object)) {
      const float scale = hover->GetHoverClass() && hover->GetHoverClass()->mDriveAcceleration != 0.0f
                              ? hover->GetHoverClass()->mDriveAcceleration
                              : 1.0f;
      Printf("Speed %03.03f", hover->GetEngine().GetValue1());
      Printf("Acceleration %03.03f", acceleration / scale);
      Printf("Height %03.03f", 1.0f - hover->GetEngine().GetValue6());
    }
  }
  // Stored even when null, so an object that comes back after such a frame counts as new.
  mChased = object;
}

void SoundDebugDisplay::DisplayMusic() {
  Printf("Active  , Cur. PS, Des. PS, Pos., Inact., Play, Pri.");
  Music::ForEachActive([this](const Music& m) {
    Printf("0x%08x, %s, %s, 0x%08x, %02.02f, %02.02f, %02.02f", m.GetName(), StateName(m.GetState()),
           StateName(m.GetRequestedState()), m.GetStartPosition(),
           std::max(0.0f, m.GetMinInactiveTime() - m.GetInactiveTimer()),
           std::max(0.0f, m.GetMinPlayTime() - m.GetPlayTimer()), m.GetPriority());
  });
}

// Each participant takes eight lines, so the 20 lines hold two in full and the first four lines of
// a third.
void SoundDebugDisplay::DisplayVoiceChatInfo() {
  for (uint32_t i = 0; i < GameChat::GetCount(); ++i) {
    const PlayerChat* chat = GameChat::GetByIndex(i);
    if (!chat) continue;
    // One row per set, each with room for a character per player and the terminator that SetText
    // writes.
    char sets[5][Chat::kPlayers + 1];
    SetText(chat->GetSendTargets(), sets[0]);
    SetText(chat->GetAcceptedListeners(), sets[1]);
    SetText(chat->GetReceiveSet(), sets[2]);
    SetText(chat->GetTransport().GetPending(Chat::Config::kTalk), sets[3]);
    SetText(chat->GetTransport().GetPending(Chat::Config::kListen), sets[4]);
    Printf("Headset %d", int(i));
    Printf("%s snd", sets[0]);
    Printf("%s sndR", sets[1]);
    Printf("%s rcv", sets[2]);
    Printf("%s sndReq", sets[3]);
    Printf("%s rcvReq", sets[4]);
    Printf("%01d", int(chat->GetEncoderQueuedPackets()));
    Printf("%01d", int(chat->GetMixerQueuedPackets()));
  }
}

void SoundDebugDisplay::DisplaySequenceNumbers() {
  Printf("Plyr : Snt : Rcv\n");
  // After the heading 19 lines remain, so players from number 19 on would not be shown.
  for (int p = 0; p < Chat::kPlayers; ++p) {
    const PlayerChat::ClientStatus& status = PlayerChat::GetClientStatus(p);
    Printf("%02d : %03d : %03d\n", p, int(status.nextSend), int(status.expected));
  }
}

void SoundDebugDisplay::DisplayTeams() {
  for (int team = 0; team < Chat::kTeams; ++team) {
    Printf("Team %d", team);
    const Chat::PlayerArray& set = PlayerChat::GetTeamSet(team);
    for (int p = 0; p < Chat::kPlayers; ++p) {
      // One line per member under the team's heading; large teams use up the shared 20 lines, and
      // later teams are then dropped.
      if (set.Exists(p)) Printf("%d", p);
    }
  }
}
