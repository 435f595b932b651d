#pragma once
// MessageDisplay: the game-message displays, two per viewport (type 0 game messages, type 1
// the second list). Placeholder until its display is built: tasks in the common display frame
// that show nothing; they keep the spawn screen's spawn mode. The chat display's typing line
// is kept as plain state (shown, chat mode, text and colour) for the keyboard chat pass to
// write, until a display draws it.

#include <cstdint>
#include <string>

#include "core/VuvColor.h"
#include "ui/HudDisplay.h"

class MessageDisplay : public HudDisplay {
 public:
  static constexpr int kTypes = 2;
  static inline MessageDisplay* sInstance[kViewports][kTypes] = {};

  static MessageDisplay* Instance(int viewport, int type);
  static void Create();
  // Binds the displays of the views in use and activates their tasks.
  static void InitAll(int views);
  static void EnableViewport(int viewport, bool on);
  // Deletes the displays; the typing line is cleared.
  static void Destroy();

  // Spawn mode hides the game messages while the spawn screen is up.
  void SetSpawnMode(bool on);
  bool GetSpawnMode() const { return mSpawnMode; }
  // Runs of the task (the pause menu runs it directly so that a change shows at once).
  int GetUpdateCount() const { return mUpdates; }
  bool Update(float dt) override;

  // The chat display's typing line: on (chat mode 1 everyone, 2 own side) or off.
  static void ShowChatLine(bool on, int chatMode);
  // The typing line's text (zero-terminated UTF-16) and colour.
  static void SetChatLine(const uint16_t* text, VuvColor color);

  static bool sChatLineShown;
  static int sChatMode;
  static std::u16string sChatLine;
  static VuvColor sChatColor;

 private:
  bool mSpawnMode = false;
  int mUpdates = 0;
};
