#pragma once
// MessageDisplay: lines of text on the mission screen, two displays per viewport: type 0 the
// game messages (kills, captures), lower right; type 1 the chat lines, upper left. Each line
// stays 10 seconds, at most five show, and when the oldest goes the others glide up at two
// text lines per second. A line is shown whole; the network game bounds what peers send.
//
// A line's time is the mission clock (UIHooks::missionTime); frames of time 0 (a paused
// mission) and a finished match freeze the lines. Main thread only.

#include <cstdint>

#include "core/VuvColor.h"
#include "ui/HudDisplay.h"
#include "ui/elements/VuvTextElement.h"

class MessageDisplay : public HudDisplay {
 public:
  static constexpr int kTypes = 2;
  static constexpr int kLines = 5;
  static constexpr float kLineSeconds = 10.0f;
  static constexpr float kLineHeight = 20.0f;  // pixels per text line
  static inline MessageDisplay* sInstance[kViewports][kTypes] = {};

  // One line and the mission time it arrived.
  class MessageElement : public VuvTextElement {
   public:
    float mTimeStamp = 0.0f;
  };

  explicit MessageDisplay(int type = 0);
  ~MessageDisplay() override { mGroup.RemoveAllElements(); }

  static MessageDisplay* Instance(int viewport, int type);
  static void Create();
  // Fonts of every line; binds the displays of the views in use and activates their tasks.
  static void InitAll(int views);
  static void EnableViewport(int viewport, bool on);
  static void Destroy();

  // Spawn mode hides the game messages while the spawn screen is up.
  void SetSpawnMode(bool on);
  bool GetSpawnMode() const { return mSpawnMode; }
  // A new line (zero-terminated UTF-16) in a colour, shown from the next update; a sixth line
  // drops the oldest at once.
  void AddMessage(const uint16_t* text, VuvColor colour);
  // Told of every line added to any display (a test's view of what the players are shown).
  static inline void (*sLineObserver)(const MessageDisplay& display,
                                      const uint16_t* text) = nullptr;
  bool Update(float dt) override;

  int GetType() const { return mType; }
  int GetCount() const { return mCount; }
  float GetScroll() const { return mScroll; }
  // The i-th line in use, oldest first (0 <= i < GetCount()).
  const MessageElement& Line(int i) const { return mLines[(mHead + i) % kLines]; }

 private:
  void DropOldest();

  int mType;
  bool mSpawnMode = false;
  MessageElement mLines[kLines];
  int mCount = 0;
  int mHead = 0;
  float mScroll = 0.0f;  // in lines; negative while the lines glide up
};
