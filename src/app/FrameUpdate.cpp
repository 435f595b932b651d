#include "app/FrameUpdate.h"

#include "core/VekClock.h"
#include "core/VekJournal.h"
#include "core/VekValues.h"
#include "net/game/NetGame.h"
#include "sound/GameSoundEngine.h"

namespace {

constexpr uint64_t kTicksPerSecond = 1000000;  // the microsecond clock's rate

void DefaultNet() { NetGame::Update(); }
void DefaultChat(float dt) { GameChat::Update(dt); }

FrameUpdate::NetHook gNet = DefaultNet;
FrameUpdate::ChatHook gChat = DefaultChat;

// Microseconds since `prev`, allowing for a counter that wrapped; only the low 32 bits count.
// Two readings in the same microsecond are a step of zero, not a wrap.
uint32_t Elapsed(uint64_t now, uint64_t prev) {
  const uint64_t elapsed = prev <= now ? now - prev : (0xFFFFFFFFull - prev) + now;
  return static_cast<uint32_t>(elapsed);
}

}  // namespace

uint64_t FrameUpdate::tickFramePeriod = kTicksPerSecond / 30;
uint64_t FrameUpdate::tickFramePeriodReal = kTicksPerSecond / 30;
float FrameUpdate::fOneOverTicksPerSecond = 1.0f / kTicksPerSecond;
uint64_t FrameUpdate::prevTickCount = 0;
uint64_t FrameUpdate::prevTickCountReal = 0;

void FrameUpdate::Create() {
  tickFramePeriod = kTicksPerSecond / (NetGameNetworkingEnabled() ? 15 : 30);
  tickFramePeriodReal = kTicksPerSecond / 30;
  fOneOverTicksPerSecond = 1.0f / static_cast<float>(kTicksPerSecond);
}

void FrameUpdate::Reset() {
  prevTickCount = 0;
  prevTickCountReal = 0;
}

bool FrameUpdate::HasNetHook() { return gNet != nullptr; }
bool FrameUpdate::HasChatHook() { return gChat != nullptr; }

void FrameUpdate::SetHooks(NetHook net, ChatHook chat) {
  gNet = net ? net : DefaultNet;
  gChat = chat ? chat : DefaultChat;
}

void FrameUpdate::Update() {
  const uint64_t now = VekClock::Now();
  const uint32_t elapsed = Elapsed(now, prevTickCount);
  const uint32_t elapsedReal = Elapsed(now, prevTickCountReal);

  uint8_t flags = 0;
  if (elapsed > tickFramePeriod) flags |= 1;
  if (elapsedReal > tickFramePeriodReal) flags |= 2;
  VekJournal::PassThrough(flags);  // journalled and value-checked

  // From here on the (possibly replayed) flags decide.
  if (flags & 1) {
    float dt = static_cast<float>(elapsed) * fOneOverTicksPerSecond;
    VekJournal::PassThrough(dt);  // journalled and value-checked
    prevTickCount = now;
    gNet();
  }
  if (flags & 2) {
    float dtReal = static_cast<float>(elapsedReal) * fOneOverTicksPerSecond;
    VekJournal::PassThrough(dtReal);  // journalled and value-checked
    prevTickCountReal = now;
    gChat(dtReal);
  }
}
