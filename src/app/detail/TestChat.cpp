#include "app/detail/TestChat.h"

#include <cstdlib>
#include <cstring>

#include "core/VekError.h"
#include "core/VekUnicode.h"
#include "net/game/NetGame.h"
#include "ui/MessageDisplay.h"

namespace app_detail {

namespace {

constexpr long kRepeatFrames = 30;

void SayLine(const MessageDisplay& display, const uint16_t* text) {
  VEK_WARNING(VuvWarning::kInform, "message display %d: %s", display.GetType(),
              VekUnicode::ustrcnv(text));
}

}  // namespace

void PostTestChat(long missionFrame) {
  static const char* const value = std::getenv("KORVALEN_CHAT");
  if (value == nullptr || *value == '\0') return;
  MessageDisplay::sLineObserver = SayLine;
  char* rest = nullptr;
  const long frame = std::strtol(value, &rest, 10);
  if (rest == value || *rest != ':') {
    static bool warned = false;
    if (!warned) VEK_WARN("KORVALEN_CHAT is not \"frame:text\"; ignored");
    warned = true;
    return;
  }
  // Said three times a second apart: a chat line lost with its packet is not sent again, and a
  // test over a lossy link wants one of them through.
  const long since = missionFrame - frame;
  if (since < 0 || since > 2 * kRepeatFrames || since % kRepeatFrames != 0) return;
  uint16_t line[NetGame::kMaxChatCharacters + 1] = {};
  VekUnicode::ustrncnv(line, rest + 1, NetGame::kMaxChatCharacters);
  NetGame::AddChatMessageToQue(false, NetGame::GetLocalIndex(0), 0, line, 0);
}

}  // namespace app_detail
