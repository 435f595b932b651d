/*
 * Carries a squad order from the unit that gives it to the bots that should hear it. ShoutOrder is
 * the centre: it works out whether the issuer is on foot, in a vehicle or at a turret, lets DoVO
 * speak and display the order, and then, outside a client world, picks one of two deliveries, by
 * distance or by seat. Both end in SetSquadCommandEvent on the receiving controller. AIShoutOrder
 * is a front end that may rewrite a bot's order and leaves the shouting to chance. The hooks and
 * formation radii are static state shared by all squads.
 */
#include "ai/SquadCommands.h"

#include "ai/CmdInfo.h"
#include "ai/PlayerController.h"
#include "ai/UnitController.h"
#include "core/VekRandom.h"
#include "entity/Controllable.h"
#include "entity/GameHooks.h"
#include "entity/GameObject.h"
#include "entity/GameObjectClass.h"
#include "entity/PlayableEntitySoundsClass.h"
#include "rules/Character.h"
#include "rules/SpawnManager.h"

namespace {

SquadCommands::Hooks gHooks;

constexpr uint32_t kFlyerRtti = VekHash("EntityFlyer").Get();
constexpr uint32_t kGorvakRtti = VekHash("EntityGorvak").Get();
constexpr uint32_t kTurretRtti = VekHash("MountedTurret").Get();

constexpr float kReach = 30.0f;
constexpr float kDismissReach = 45.0f;   // types 0 and 1
constexpr float kVehicleFactor = 3.0f;   // a bot in a vehicle hears from three times as far
constexpr uint8_t kLocalClearedFlag = 0x40;
constexpr int kLocalSoundKind = 3;

bool IsPlayerController(const Controller* controller) {
  return controller != nullptr &&
         controller->IsRtti(PlayerController::rttiHashPlayerController);
}

// Delivery by reach, for orders on foot and board orders.
void DeliverNearby(const SquadCommands::SquadCommandOrder& order, SquadCommands::OrderContext context,
                   const GameObject* issuerUnit) {
  SpawnManager* battle = SpawnManager::Instance();
  if (battle == nullptr) return;
  float reach = order.type == SquadCommands::kDismissed || order.type == SquadCommands::kStandDown
                    ? kDismissReach
                    : kReach;
  for (int i = 0; i < battle->GetCharacterCount(); ++i) {
    Character* character = battle->GetCharacter(i);
    if (character == nullptr || character == order.character || !character->IsBot()) continue;
    // Position and controller both come from what the bot acts through at the moment, so a seated
    // bot is measured from its vehicle and gets the order through its seat's controller.
    Controllable* current = SquadCommands::GetCurrentControllable(character);
    GameObject* unit = current != nullptr ? current->GetGameObject() : nullptr;
    if (unit == nullptr || !issuerUnit->IsMyFriend(unit)) continue;
    const GameObjectClass* cls = unit->GetGameObjectClass();
    if (cls != nullptr && cls->IsSpecialUnit()) continue;
    const bool inVehicle = character->GetVehicle() != nullptr;
    if (order.type == SquadCommands::kBoard && (inVehicle || unit->IsRtti(kGorvakRtti))) continue;
    if (order.type == SquadCommands::kFollow && inVehicle) continue;
    // An ordinary order reaches 30 m on foot and 90 m to a bot in a vehicle; types 0 and 1 reach
    // 45 m and 135 m.
    const float r = inVehicle ? reach * kVehicleFactor : reach;
    const float d2 = SquaredLength(unit->GetMatrix().GetTranslation() -
                                   issuerUnit->GetMatrix().GetTranslation());
    // Squares are compared to spare the root: 30 m tests against 900. The negated form also
    // rejects a distance that is not a number.
    if (!(d2 <= r * r)) continue;
    if (context == SquadCommands::kOnFoot && unit->IsRtti(kFlyerRtti)) continue;
    Controller* controller = current->GetController();
    // The type test must come before the cast, since the controller may be of another class.
    if (controller != nullptr && controller->IsRtti(UnitController::rttiHashUnitController)) {
      static_cast<UnitController*>(controller)->SetSquadCommandEvent(order);
    }
  }
}

// Delivery inside the issuer's vehicle: its other AI positions.
void DeliverToSeats(const SquadCommands::SquadCommandOrder& order, const Controllable* issuerUnit) {
  // Relies on ShoutOrder having checked that the order has an issuer; the character is not tested
  // again here.
  const Controllable* seat = order.character->GetVehicle();
  GameObject* vehicle = seat != nullptr ? const_cast<Controllable*>(seat)->GetGameObject() : nullptr;
  if (vehicle == nullptr) return;
  for (Controllable* position : vehicle->GetControllables()) {
    if (position == issuerUnit) continue;
    Controller* controller = position->GetController();
    // An empty position has no controller, and a human passenger takes no squad orders.
    if (controller == nullptr || IsPlayerController(controller)) continue;
    if (controller->IsRtti(UnitController::rttiHashUnitController)) {
      static_cast<UnitController*>(controller)->SetSquadCommandEvent(order);
    }
  }
}

}  // namespace

SquadCommands::SquadCommandOrder::SquadCommandOrder(SquadCommandType orderType, Character* issuer,
                                                    VekHandle<GameObject> target)
    : character(issuer), type(orderType), time(GameHooks::MissionTime()) {
  // Goes through the raw pointer because the order holds a handle to a const object, unlike the
  // parameter.
  object = target.Get();
}

void SquadCommands::Init() {
  // Overwrites whatever radii a mission script set earlier, so the script has to call
  // SetFormationRadius after this.
  mFormationMovingRad = 0.0f;
  mFormationStoppedRad = 3.0f;
}

void SquadCommands::SetFormationRadius(float moving, float stopped) {
  mFormationMovingRad = moving;
  mFormationStoppedRad = stopped;
}

bool SquadCommands::IsSquadCommand(int command) {
  // Takes a CmdInfo command, not a SquadCommandType; the two enumerations must not be mixed.
  return command == CmdInfo::kFollow || command == CmdInfo::kHold;
}

void SquadCommands::SetHooks(const Hooks& hooks) { gHooks = hooks; }
const SquadCommands::Hooks& SquadCommands::GetHooks() { return gHooks; }

Controllable* SquadCommands::GetCurrentControllable(const Character* character) {
  if (character == nullptr) return nullptr;
  if (GameObject* remote = character->GetRemote()) return remote->GetControllable();
  if (Controllable* vehicle = character->GetVehicle()) return vehicle;
  return character->GetUnit();
}

int SquadCommands::GetGroupSize(const GameObject* leader) {
  int size = 1;
  SpawnManager* battle = SpawnManager::Instance();
  // Without a leader the answer is 1. The null test matters because units that follow nobody have
  // an empty follow target, which would equal a null leader and be counted.
  if (battle == nullptr || leader == nullptr) return size;
  for (int i = 0; i < battle->GetCharacterCount(); ++i) {
    const Controllable* current = GetCurrentControllable(battle->GetCharacter(i));
    if (current != nullptr && current->GetFollowTarget().Get() == leader) ++size;
  }
  return size;
}

void SquadCommands::ShoutOrder(SquadCommandOrder& order) {
  if (sShoutObserver != nullptr) sShoutObserver(order);
  if (GameHooks::GameOver()) return;
  const Character* issuer = order.character;
  Controllable* unit = issuer != nullptr ? issuer->GetUnit() : nullptr;
  GameObject* unitObject = unit != nullptr ? unit->GetGameObject() : nullptr;
  if (unitObject == nullptr) return;
  if (order.type == kBoard) {
    // A board order needs a free position in the issuer's unit.
    bool free = false;
    for (const Controllable* position : unitObject->GetControllables()) {
      free = free || position->GetController() == nullptr;
    }
    if (!free) return;
  }
  OrderContext context = kOnFoot;
  if (const Controllable* seat = issuer->GetVehicle()) {
    // A seated issuer counts as in a vehicle until the turret test says otherwise. If he has a
    // remote unit, that alone decides, and the seat's entity is not looked at. A remote unit
    // without a seat leaves the context on foot.
    context = kInVehicle;
    const GameObject* remote = issuer->GetRemote();
    const bool turret = remote != nullptr ? remote->IsRtti(kTurretRtti)
                                          : seat->GetEntity() != nullptr &&
                                                seat->GetEntity()->IsRtti(kTurretRtti);
    if (turret) context = kInTurret;
  }
  // Must stay ahead of the client check below: a client still plays the voice and shows the order,
  // while delivery to the bots is left to the host.
  DoVO(order, context);

  if (GameHooks::ClientWorld()) return;
  const Controller* own = unit->GetController();
  // A unit without a controller is treated as a human's. A bot's orders other than board and leave
  // end here, having only been spoken.
  const bool human = own == nullptr || IsPlayerController(own);
  if (!human && order.type != kBoard && order.type != kLeaveVehicle) return;
  // Board orders go by distance even from inside a vehicle, because the bots wanted are those
  // outside it. A human driver's hold order, by contrast, goes only to the positions of his own
  // vehicle.
  if (context == kOnFoot || order.type == kBoard) {
    DeliverNearby(order, context, unitObject);
  } else {
    DeliverToSeats(order, unit);
  }
}

void SquadCommands::AIShoutOrder(SquadCommandOrder& order, float chance) {
  const Character* issuer = order.character;
  const Controllable* seat = issuer != nullptr ? issuer->GetVehicle() : nullptr;
  if (order.type == kFollow && seat != nullptr) {
    // The caller's order is changed before the draw, so it stays a board order even when nothing
    // is shouted.
    order.type = kBoard;
    order.object = const_cast<Controllable*>(seat)->GetGameObject();
  }
  // The draw lies below 1, so a chance of 1 shouts every time; a chance of 0 still passes on a
  // draw of exactly 0.
  if (VekRandom::GetGlobalFloat() <= chance) ShoutOrder(order);
}

void SquadCommands::DoVO(SquadCommandOrder& order, OrderContext context) {
  const Character* issuer = order.character;
  Controllable* unit = issuer != nullptr ? issuer->GetUnit() : nullptr;
  GameObject* object = unit != nullptr ? unit->GetGameObject() : nullptr;
  const PlayableEntitySounds* sounds = object != nullptr ? object->GetPlayableEntitySounds() : nullptr;
  const PlayableEntitySoundsClass* table =
      sounds != nullptr ? sounds->GetPlayableEntitySoundsClass() : nullptr;
  // Leaving here also skips the status display, so a unit without a sound table shows no arrow
  // either.
  if (table == nullptr) return;
  const int player = unit->GetPlayerIndex();
  const bool local = player >= 0 && (GameHooks::LocalCharacter(0) == issuer ||
                                     GameHooks::LocalCharacter(1) == issuer);
  // Only the three known contexts may index the table; the value 2, which the enumeration leaves
  // out, gives -1 and thus neither sound nor display.
  const int slot = context == kInTurret || context == kOnFoot || context == kInVehicle
                       ? PlayableEntitySoundsClass::SlotOf(context, order.type)
                       : -1;
  if (slot >= 0) {
    const GameSound& sound = table->GetSound(slot, local);
    // The voice comes from the vehicle or remote unit the issuer acts through, and from his own
    // unit only as a fallback.
    const Controllable* current = GetCurrentControllable(issuer);
    const VekVector3 at = current != nullptr ? current->GetMatrix().GetTranslation()
                                             : object->GetMatrix().GetTranslation();
    uint8_t flags = sound.GetProperties().flags;
    // The local player's line is cleared of the flag for this play only: the sound's shared
    // properties stay as the data gave them for every later play.
    if (local && sound.GetProperties().kind == kLocalSoundKind) flags &= ~kLocalClearedFlag;
    sound.PlayWithFlags(&at, nullptr, false, true, flags);
  }
  const int joystick = GameHooks::JoystickIndex(player);
  // The type range is tested before it indexes sOrderToDirection. Follow (3) and board (4) both
  // give arrow 2, so the display cannot tell them apart by arrow.
  if (player >= 0 && slot >= 0 && joystick >= 0 && gHooks.showOrder != nullptr &&
      order.type >= 0 && order.type < kOrderTypeCount) {
    gHooks.showOrder(joystick, context, sOrderToDirection[order.type]);
  }
}
