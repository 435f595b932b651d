#pragma once
// SoundDebugDisplay: the developer overlay of the sound system. Up to 20 lines of text in the top
// left corner of view 0's screen, rewritten every frame by one of eight modes: the engine's
// virtual voices (all, or those owned by sounds), the speed and engine values of the object the
// camera chases, the music items asked to play, the voices of one stream header, and three views
// of voice chat (participants, per-player sequence numbers, teams). It only reads the sound
// system.
//
// The console commands "snd.display" (also "SoundDisplay") pick the mode; "snd.unused" (also
// "SoundUnused") does nothing. The mission start makes a display (Create); the command makes one
// on first use when none exists, in whatever state runs. The display lives in the state's heap:
// the state's clean-up destroys it (Destroy), so no later command finds a display whose memory
// went with its state. Main thread only.

#include <cstdint>

#include "core/Thread.h"
#include "core/VuvHeapObject.h"
#include "ui/elements/VuvGroupElement.h"
#include "ui/elements/VuvTextElement.h"

class GameObject;
class VuvConsoleOutput;
namespace Snd {
class VoiceVirtualManager;
class VoiceBase;
}  // namespace Snd

class SoundDebugDisplay : public Thread, public VuvHeapObject {
 public:
  static constexpr int kLines = 20;
  static constexpr int kLineChars = 255;  // a formatted line is cut here
  enum Mode : int32_t {
    kOff = 0,
    kVoice = 1,
    kSound = 2,
    kChase = 3,
    kMusic = 4,
    kStream = 5,
    kVoiceChat = 6,
    kVoiceChatPackets = 7,
    kVoiceChatTeams = 8,
  };

  SoundDebugDisplay();
  ~SoundDebugDisplay() override;
  SoundDebugDisplay(const SoundDebugDisplay&) = delete;
  SoundDebugDisplay& operator=(const SoundDebugDisplay&) = delete;

  // The lines' font (level data); a display shows no text before it ran.
  void Init();
  // The frame task: hides every line, then writes the mode's lines (none for a frame of zero
  // time); mode off deactivates the task and hides the group. Always true.
  bool Update(float frameSeconds) override;
  // One line of the current frame (bounded to 255 characters, '-' shown as 'N'); dropped once
  // 20 lines are written.
  void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Chooses the stream header the Stream mode shows; false (nothing changed) when no loaded
  // header has that name.
  bool SetStreamID(uint32_t id);
  // The voices of a manager (null: the engine's), filtered by the mode.
  void DisplayVirtualVoices(Snd::VoiceVirtualManager* manager);
  void DisplayStreamInfo();
  void DisplayChaseInfo(float frameSeconds);
  void DisplayVoiceChatInfo();

  Mode GetMode() const { return mMode; }
  int GetLineCount() const { return mLineCount; }
  uint32_t GetNameFilter() const { return mNameFilter; }
  uint32_t GetStreamID() const { return mStreamID; }
  const VuvTextElement& GetLine(int i) const { return mLines[i < 0 || i >= kLines ? 0 : i]; }
  const VuvScreenGroupElement& GetGroup() const { return mGroup; }

  // The mission start: a new display (the old one went with its state) with its font.
  static void Create();
  // The state's clean-up: the display goes while its heap stands, and sInstance with it.
  static void Destroy();
  // The console handlers (console, the command name's hash, the argument text or null).
  static int Command(VuvConsoleOutput* console, uint32_t hash, const char* args);
  static int UnusedSounds(VuvConsoleOutput* console, uint32_t hash, const char* args);

  static SoundDebugDisplay* sInstance;

 private:
  void ShowVoice(const Snd::VoiceBase& voice, const void* bound, float priority);
  void DisplayMusic();
  void DisplaySequenceNumbers();
  void DisplayTeams();

  VuvScreenGroupElement mGroup;
  VuvTextElement mLines[kLines];
  Mode mMode = kOff;
  uint8_t mLineCount = 0;
  const GameObject* mChased = nullptr;  // compared only, never followed
  float mPreviousSpeed = 0.0f;
  uint32_t mStreamID = 0;
  uint32_t mNameFilter = 0;
};
