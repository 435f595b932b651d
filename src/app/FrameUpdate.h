#pragma once
// FrameUpdate: the network and voice-chat pump. Called once per frame by GameState::Update
// and again by the scheduler between its update lists; each call decides by itself, from
// the microsecond clock, whether the network update (15 or 30 per second) and the voice
// chat update (30 per second) are due. The decisions pass through the frame journal, so a
// played-back run takes the same decisions frame by frame.
//
// Main thread only.

#include <cstdint>

class FrameUpdate {
 public:
  // Sets the periods from whether networking is enabled. Called when the network layer is
  // created for a state.
  static void Create();
  static void Update();
  // Forgets the previous update times: the next call runs both updates.
  static void Reset();

  // Hooks run when an update is due; default NetGame::Update and GameChat::Update.
  using NetHook = void (*)();
  using ChatHook = void (*)(float dt);
  static void SetHooks(NetHook net, ChatHook chat);  // null restores the default
  // Whether each is set (never false: the default stands in for null).
  static bool HasNetHook();
  static bool HasChatHook();

  static uint64_t tickFramePeriod;      // microseconds between network updates
  static uint64_t tickFramePeriodReal;  // microseconds between voice-chat updates
  static float fOneOverTicksPerSecond;
  static uint64_t prevTickCount;        // microsecond count of the last network update
  static uint64_t prevTickCountReal;  // microsecond count of the last voice-chat update
};
