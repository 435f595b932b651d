// The game messages of a session: the text of each kind and the line it puts on the local
// players' views.

#include "core/VekHash.h"
#include "core/VekNotBuilt.h"
#include "core/VekUnicode.h"
#include "entity/GameHooks.h"
#include "net/game/NetGame.h"
#include "rules/Character.h"
#include "rules/SpawnManager.h"
#include "rules/Team.h"

namespace {

constexpr int kTextSize = 255;

// The text of a message; empty for the kinds without one (and those not shown yet).
void MessageText(NetGame::MessageType type, const Character* first, const Character* second,
                 uint16_t (&text)[kTextSize]) {
  text[0] = 0;
  const char* key = nullptr;
  switch (type) {
    case NetGame::kMessageSuicide: key = "game.infomsg.suicide"; break;
    case NetGame::kMessageTeamKill: key = "game.infomsg.teamkill"; break;
    case NetGame::kMessageKilled: key = "game.infomsg.killed"; break;
    case NetGame::kMessageDied: key = "game.infomsg.died"; break;
    default: return;
  }
  const uint16_t* format = GameHooks::LocalizeOrMarker(VekHash(key).Get());
  if (format == nullptr) return;
  uint16_t a[Character::kNameSize] = {}, b[Character::kNameSize] = {};
  const auto name = [](const Character* c, uint16_t (&out)[Character::kNameSize]) {
    VekUnicode::ustrncnv(out, c ? c->GetName() : "", Character::kNameSize - 1);
  };
  if (type == NetGame::kMessageDied) {
    name(first, a);
  } else if (type == NetGame::kMessageSuicide) {
    name(second, a);
  } else {
    name(second, a);
    name(first, b);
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
  MessageText(type, first, second, text);
  if (text[0] == 0 || sMessageLineHook == nullptr) return;
  SpawnManager* spawns = SpawnManager::Instance();
  if (spawns == nullptr) return;
  for (int view = 0; view < GetNumLocalPlayers(); ++view) {
    const Character* viewer = spawns->FindPlayer(GetLocalIndex(view));
    if (viewer == nullptr || viewer->GetTeam() == nullptr) continue;
    const VuvColor colour = viewer->GetTeam()->GetColor(team ? team->GetIndex() : 0);
    sMessageLineHook(view, text, colour);
  }
}
