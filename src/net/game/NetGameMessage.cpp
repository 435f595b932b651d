// The game messages of a session: the text of each kind and the line it puts on the local
// players' views.

#include "core/VekHash.h"
#include "core/VekNotBuilt.h"
#include "core/VekUnicode.h"
#include "entity/GameHooks.h"
#include "net/game/NetGame.h"
#include "net/game/NetPlayer.h"
#include "net/game/detail/NetGameState.h"
#include "rules/Character.h"
#include "rules/SpawnManager.h"
#include "rules/Team.h"

namespace {

constexpr int kTextSize = 255;
constexpr int kNameUnits = 64;
// The text that stands for a post without a name.
constexpr uint32_t kUnnamedPostKey = 0x7e64bc51;

// The slot of a player message's character: its name now (joined) or the name it left with.
const char* SlotName(const Character* c, bool left) {
  const int slot = c ? c->GetPlayerIndex() : -1;
  if (!netgame::InTable(slot)) return "";
  return left ? netgame::gPlayers[slot].mLastName : netgame::gPlayers[slot].mName;
}

// The text of a message; empty for the kinds without one.
void MessageText(NetGame::MessageType type, const Character* first, const Character* second, const Team* team,
                 uint16_t (&text)[kTextSize]) {
  text[0] = 0;
  const char* key = nullptr;
  switch (type) {
    case NetGame::kMessageSuicide: key = "game.infomsg.suicide"; break;
    case NetGame::kMessageTeamKill: key = "game.infomsg.teamkill"; break;
    case NetGame::kMessageKilled: key = "game.infomsg.killed"; break;
    case NetGame::kMessageDied: key = "game.infomsg.died"; break;
    case NetGame::kMessageCaptured: key = "game.infomsg.captured"; break;
    case NetGame::kMessageLost: key = "game.infomsg.lost"; break;
    case NetGame::kMessageJoined: key = "game.infomsg.joined"; break;
    case NetGame::kMessageLeft: key = "game.infomsg.left"; break;
    default: return;  // the posts' voice-over messages have no text
  }
  const uint16_t* format = GameHooks::LocalizeOrMarker(VekHash(key).Get());
  if (format == nullptr) return;
  uint16_t a[kNameUnits] = {}, b[kNameUnits] = {};
  const auto narrow = [](const char* from, uint16_t (&out)[kNameUnits]) {
    VekUnicode::ustrncnv(out, from ? from : "", kNameUnits - 1);
  };
  const auto name = [&](const Character* c, uint16_t (&out)[kNameUnits]) { narrow(c ? c->GetName() : "", out); };
  switch (type) {
    case NetGame::kMessageDied:
      name(first, a);
      break;
    case NetGame::kMessageSuicide:
      name(second, a);
      break;
    case NetGame::kMessageCaptured:
    case NetGame::kMessageLost: {
      // Posts carry no name of their own: every post reads as the unnamed one.
      narrow(team && team->GetName() && team->GetName()[0] ? team->GetName() : "Undefined", a);
      const uint16_t* post = GameHooks::LocalizeOrMarker(kUnnamedPostKey);
      if (post) VekUnicode::ustrncpy(b, post, kNameUnits - 1);
      break;
    }
    case NetGame::kMessageJoined:
    case NetGame::kMessageLeft:
      narrow(SlotName(first, type == NetGame::kMessageLeft), a);
      break;
    default:
      name(second, a);
      name(first, b);
      break;
  }
  VekUnicode::usnprintf(text, kTextSize, format, a, b);
}

}  // namespace

void NetGame::CreateEvent_Message(MessageType type, const Character* first, const Character* second,
                                  EntityClass*, WeaponClass*, Team* team, CommandPost*) {
  if (NetGameNetworkingEnabled()) {
    // The reliable event that carries it to every machine comes with the relay of events.
    VEK_NOT_BUILT("NetGame::CreateEvent_Message (networked)");
    return;
  }
  HandleMessage(type, first, second, team);
}

void NetGame::HandleMessage(MessageType type, const Character* first, const Character* second, const Team* team) {
  uint16_t text[kTextSize];
  MessageText(type, first, second, team, text);
  if (text[0] == 0 || sMessageLineHook == nullptr) return;
  SpawnManager* spawns = SpawnManager::Instance();
  if (spawns == nullptr) return;
  // A player's arrival or leave takes the colour of his own side.
  if ((type == kMessageJoined || type == kMessageLeft) && first != nullptr) {
    team = spawns->GetTeamPtr(first->GetTeamIndex());
  }
  for (int view = 0; view < GetNumLocalPlayers(); ++view) {
    const Character* viewer = spawns->FindPlayer(GetLocalIndex(view));
    if (viewer == nullptr || viewer->GetTeam() == nullptr) continue;
    const VuvColor colour = viewer->GetTeam()->GetColor(team ? team->GetIndex() : 0);
    sMessageLineHook(view, text, colour);
  }
}
