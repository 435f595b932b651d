// The game messages of a session: the text of each kind and the line it puts on the local
// players' views.

#include "core/VekHash.h"
#include "core/VekError.h"
#include "core/VekUnicode.h"
#include "entity/ChunkCluster.h"
#include "entity/EntityClass.h"
#include "entity/EntityGeometryClass.h"
#include "entity/GameObject.h"
#include "entity/GameHooks.h"
#include "net/game/NetEvents.h"
#include "net/game/NetGame.h"
#include "net/game/NetPlayer.h"
#include "net/game/detail/NetGameState.h"
#include "rules/Character.h"
#include "rules/CommandPost.h"
#include "rules/SpawnManager.h"
#include "rules/Team.h"
#include "weapon/OrdnanceClass.h"
#include "weapon/OrdnanceDesc.h"
#include "weapon/WeaponClass.h"

namespace {

constexpr int kTextSize = 255;
constexpr int kCommandBuildingType = 11;
constexpr int kNameUnits = 64;
// The text that stands for a post without a name.
constexpr uint32_t kUnnamedPostKey = 0x7e64bc51;
// A text that asks for values its message lacks has been warned of this session.
bool gWarnedUnformatted = false;

// The slot of a player message's character: its name now (joined) or the name it left with.
// A player's character stands at his slot's index in the character table; its player index is
// gone once the leave has made it a bot, which a client's world may do before the message
// arrives.
const char* SlotName(const Character* c, bool left) {
  const SpawnManager* spawns = SpawnManager::Instance();
  const int slot = c != nullptr && spawns != nullptr ? spawns->GetCharacterIndex(c) : -1;
  if (!netgame::InTable(slot)) return "";
  return left ? netgame::gPlayers[slot].mLastName : netgame::gPlayers[slot].mName;
}

// The text of a message; empty for the kinds without one.
void MessageText(NetGame::MessageType type, const Character* first, const Character* second, const Team* team,
                 const CommandPost* post, uint16_t (&text)[kTextSize]) {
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
  // Names are UTF-8; one that is not (or does not fit) is widened a byte at a time.
  const auto narrow = [](const char* from, uint16_t (&out)[kNameUnits]) {
    if (from == nullptr) from = "";
    if (!VekUnicode::FromUtf8(from, out, kNameUnits)) VekUnicode::ustrncnv(out, from, kNameUnits - 1);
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
      narrow(team && team->GetName() && team->GetName()[0] ? team->GetName() : "Undefined", a);
      const uint16_t* name = post != nullptr ? post->GetName() : nullptr;
      if (name == nullptr || name[0] == 0) name = GameHooks::LocalizeOrMarker(kUnnamedPostKey);
      if (name) VekUnicode::ustrncpy(b, name, kNameUnits - 1);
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
  const int given = type == NetGame::kMessageDied || type == NetGame::kMessageSuicide ||
                          type == NetGame::kMessageJoined || type == NetGame::kMessageLeft
                      ? 1
                      : 2;
  if (!VekUnicode::FormatFits(format, given == 1 ? "s" : "ss")) {
    // A text that asks for other or more values than the message has is shown as it is.
    if (!gWarnedUnformatted) {
      VEK_WARN("network: a game message's text asks for values it is not given; shown unformatted");
    }
    gWarnedUnformatted = true;
    VekUnicode::ustrncpy(text, format, kTextSize - 1);
    return;
  }
  VekUnicode::usnprintf(text, kTextSize, format, a, b);
}

}  // namespace

void NetGame::CreateEvent_Message(MessageType type, const Character* first, const Character* second,
                                  EntityClass*, WeaponClass*, Team* team, CommandPost* post) {
  // This machine's own players see it at once when no update will bring it: without a session,
  // and on a host whose players read no updates of their own.
  if (!NetGameNetworkingEnabled() || (netgame::IsHostLike() && netgame::UnservedLocalSlots() != 0)) {
    HandleMessage(type, first, second, team, post);
  }
  if (!NetGameNetworkingEnabled()) return;
  NetEvents::ReliableEvent* e = NetEvents::QueueReliable(NetEvents::kMessage, UINT64_MAX);
  if (e == nullptr) return;
  e->messageType = type;
  e->first = first;
  e->second = second;
  e->post = post;
  e->team = team;
}

void NetGame::CreateEvent_ChangeTeam(const CommandPost* post, uint64_t mask) {
  if (!NetGameNetworkingEnabled()) return;
  GameObject* carrier = post ? post->GetCarrier() : nullptr;
  SpawnManager* spawns = SpawnManager::Instance();
  if (carrier == nullptr || spawns == nullptr) return;
  NetEvents::ReliableEvent* e = NetEvents::QueueReliable(NetEvents::kChangeTeam, mask);
  if (e == nullptr) return;
  e->post = const_cast<CommandPost*>(post);
  e->team = spawns->GetTeamPtr(carrier->GetTeam());
  e->alive = carrier->IsAlive() ? 1 : 0;
}

void NetGame::CreateEvent_ChangeCommandPostTeams(uint64_t mask) {
  if (!NetGameNetworkingEnabled()) return;
  uint32_t teams = 0;
  uint32_t alive = 0;
  bool warned = false;
  for (int i = 0; i < CommandPost::kMaxPosts; ++i) {
    const CommandPost* post = CommandPost::GetSlot(i);
    const GameObject* carrier = post ? post->GetCarrier() : nullptr;
    if (carrier == nullptr || carrier->GetEntityType() != kCommandBuildingType) continue;
    const int team = carrier->GetTeam();
    // Two bits a post: a team beyond them is left out rather than told wrong.
    if (team < 0 || team > 3) {
      if (!warned) VEK_WARN("network: post %d's team %d does not fit the post-team event; left out", i, team);
      warned = true;
      continue;
    }
    teams |= uint32_t(team) << (2 * i);
    alive |= uint32_t(carrier->IsAlive() ? 1 : 0) << i;
  }
  NetEvents::ReliableEvent* e = NetEvents::QueueReliable(NetEvents::kChangeCommandPostTeams, mask);
  if (e == nullptr) return;
  e->teamBits = teams;
  e->aliveBits = alive;
}

void NetGame::CreateEvent_CreateChunkCluster(ChunkCluster* cluster, EntityGeometryClass* definition) {
  if (!NetGameNetworkingEnabled()) return;
  if (cluster == nullptr || cluster->GetID() < 0) return;
  NetEvents::ReliableEvent* e = NetEvents::QueueReliable(NetEvents::kCreateChunkCluster, UINT64_MAX);
  if (e == nullptr) return;
  e->geometry = definition;
  e->clusterId = uint32_t(cluster->GetID());
}

void NetGame::CreateEvent_CorrectChunkCluster(ChunkCluster* cluster, EntityGeometryClass* definition, int piece) {
  if (!NetGameNetworkingEnabled()) return;
  if (cluster == nullptr || cluster->GetID() < 0 || definition == nullptr) return;
  if (piece < 0 || piece >= ChunkCluster::kChunkCount || piece >= definition->GetNumChunks()) return;
  NetEvents::ReliableEvent* e = NetEvents::QueueReliable(NetEvents::kCorrectChunkCluster, UINT64_MAX);
  if (e == nullptr) return;
  e->geometry = definition;
  e->clusterId = uint32_t(cluster->GetID());
  e->chunkIndex = uint32_t(piece);
}

void NetGame::CreateEvent_ConnectTowCable(GameObject* owner, Weapon* weapon, const VekVector3& direction,
                                          const VekVector3& attach, int body, GameObject* target, uint64_t mask) {
  if (!NetGameNetworkingEnabled()) return;
  NetEvents::ReliableEvent* e = NetEvents::QueueReliable(NetEvents::kConnectTowCable, mask);
  if (e == nullptr) return;
  e->owner = owner;
  e->weapon = weapon;
  e->direction = direction;
  e->attach = attach;
  e->body = body;
  e->target = target;
}

void NetGame::CreateEvent_DestroyTowCable(GameObject* owner, Weapon* weapon, uint64_t mask) {
  if (!NetGameNetworkingEnabled()) return;
  NetEvents::ReliableEvent* e = NetEvents::QueueReliable(NetEvents::kDestroyTowCable, mask);
  if (e == nullptr) return;
  e->owner = owner;
  e->weapon = weapon;
}

void NetGame::CreateEvent_CreateOrdnance(const OrdnanceClass* definition, const OrdnanceDesc& desc) {
  if (!NetGameNetworkingEnabled()) return;
  NetEvents::ShotEvent shot;
  shot.position = desc.position;
  shot.direction = desc.direction;
  shot.owner = desc.ownerObject;
  shot.strength = desc.charge;
  shot.character = desc.character;
  shot.ordnanceClass = definition ? definition->GetIndex() : -1;
  shot.weaponClass = desc.weaponClass ? desc.weaponClass->GetIndex() : -1;
  shot.entityClass = desc.ownerClass ? desc.ownerClass->GetIndex() : -1;
  shot.target = desc.target;
  shot.weapon = desc.weapon;
  NetEvents::QueueShot(shot);
}

void NetGame::HandleMessage(MessageType type, const Character* first, const Character* second, const Team* team,
                            const CommandPost* post) {
  uint16_t text[kTextSize];
  MessageText(type, first, second, team, post, text);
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
    // A message whose team did not survive the wire is shown in white.
    const VuvColor colour = team ? viewer->GetTeam()->GetColor(team->GetIndex()) : VuvColor::WHITE;
    sMessageLineHook(view, text, colour);
  }
}

void netgame::ResetMessages() { gWarnedUnformatted = false; }
