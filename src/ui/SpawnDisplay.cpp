#include "ui/SpawnDisplay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <strings.h>

#include "core/VekHash.h"
#include "core/VuvCommandConsole.h"
#include "entity/EntitySoldierClass.h"
#include "entity/GameObjectClass.h"
#include "net/game/NetGame.h"
#include "net/transport/NetComm.h"
#include "rules/Character.h"
#include "rules/CommandPost.h"
#include "rules/PlayerPrefs.h"
#include "rules/PlayerStats.h"
#include "rules/SpawnManager.h"
#include "rules/Team.h"
#include "rules/VehicleSpawn.h"
#include "vehicle/EntityGorvakClass.h"
#include "weapon/WeaponClass.h"
#include "sound/snd/SndBus.h"
#include "ui/BootDisplay.h"
#include "ui/FlashyTextElement.h"
#include "ui/HudFrame.h"
#include "ui/MapDisplay.h"
#include "ui/MessageDisplay.h"
#include "ui/PauseMenu.h"
#include "effects/ScreenTransition.h"
#include "ui/TeamDisplay.h"
#include "ui/ToolTipsDisplay.h"
#include "ui/UIHooks.h"
#include "ui/elements/LocalizeDB.h"
#include "ui/elements/VuvHotSpot.h"
#include "ui/elements/VuvInterfaceScreen.h"
#include "view/CameraManager.h"
#include "view/input/GUIInputs.h"
#include "view/input/RawControllerInputs.h"
#include "view/input/SKInputManager.h"
#include "view/input/VuvInputManager.h"
#include "view/input/VuvMouse.h"

namespace {

constexpr const char* kSelectScreen = "ifs_pc_SpawnSelect";
constexpr const char* kReadyScreen = "ifs_readyselect1";
constexpr const char* kPauseScreen = "ifs_pausemenu";
constexpr float kPi = 3.14159265f;
constexpr uint8_t kDimAlpha = 128;
constexpr uint8_t kLitAlpha = 255;
// The tool tips the screen raises: choosing a spawn location, and waiting for reinforcement.
constexpr int kSelectTip = 14;
constexpr int kReadyTip = 11;
constexpr int kSoldierTip = 13;

// The emblem model of a side code 1 to 4; 0 (no model) for any other.
uint32_t EmblemModel(int sideCode) {
  static constexpr const char* kEmblems[] = {"side_emblem_1", "side_emblem_2", "side_emblem_3",
                                             "side_emblem_4"};
  return sideCode >= 1 && sideCode <= 4 ? VekHash(kEmblems[sideCode - 1]).Get() : 0;
}

// A text element of the interface script by name; null when missing or of another kind.
VuvTextElement* FindText(const char* name) {
  VuvInterfaceElement* element = VuvInterfaceElement::Find(name);
  return element && element->IsText() ? static_cast<VuvTextElement*>(element) : nullptr;
}

Vuv3DModelElement* FindModel(const char* name) {
  VuvInterfaceElement* element = VuvInterfaceElement::Find(name);
  return element && element->IsModel() ? static_cast<Vuv3DModelElement*>(element) : nullptr;
}

bool Hit(const VuvInterfaceElement* element, float x, float y) {
  return element && element->mHotSpot && element->mHotSpot->IsPointInside(x, y);
}

void SetShown(VuvInterfaceElement* element, bool on) {
  if (element) element->mVisible = on;
}

// Appends UTF-16 units to a 256-unit text while more than 4 units are free, never past 255.
void Append(uint16_t* text, const uint16_t* more) {
  int length = 0;
  while (text[length]) ++length;
  if (SpawnDisplay::kTextUnits - 1 - length <= 4 || more == nullptr) return;
  while (*more && length < SpawnDisplay::kTextUnits - 1) text[length++] = *more++;
  text[length] = 0;
}

void AppendAscii(uint16_t* text, const char* more) {
  uint16_t wide[SpawnDisplay::kTextUnits] = {};
  for (int i = 0; more[i] && i < SpawnDisplay::kTextUnits - 1; ++i) wide[i] = uint8_t(more[i]);
  Append(text, wide);
}

// A display name, or "0x%08X" of the name hash without one.
void AppendName(uint16_t* text, const uint16_t* displayName, uint32_t nameHash) {
  if (displayName) {
    Append(text, displayName);
    return;
  }
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08X", nameHash);
  AppendAscii(text, hex);
}

void AppendClassName(uint16_t* text, const EntityClass* unitClass) {
  AppendName(text, unitClass->GetDisplayName(), unitClass->GetTypeId());
}

bool NetworkGame() { return HudFrame::NetworkGame(); }

Team* TeamOf(int number) {
  SpawnManager* spawns = SpawnManager::Instance();
  return spawns ? spawns->GetTeamPtr(number) : nullptr;
}

CommandPost* Offered(CommandPost* post, int team) {
  const SpawnManager* spawns = SpawnManager::Instance();
  return spawns ? spawns->Request(post, team) : nullptr;
}

// The post the screen offers first: one the spawn rules draw at random among the team's posts
// (a draw of the simulation's generator), as the rules offer it.
CommandPost* OfferedAtRandom(int team) {
  const SpawnManager* spawns = SpawnManager::Instance();
  return spawns ? spawns->Request(spawns->GetRandomSpawnPoint(team), team) : nullptr;
}

MapDisplay* Map() { return MapDisplay::Instance(0); }

// The console command that hides the screen's figures (and shows them again), and its key.
const VuvCommandConsole sToggleDudesCommand("ToggleDudes",
                                            [](VuvConsoleOutput*, uint32_t, const char*) { return SpawnDisplay::ToggleDudes(); });
const VuvCommandConsole sToggleDudesKey(58, "ToggleDudes");

}  // namespace

// ---- SpawnVehicleList ----

void SpawnVehicleList::AddEntity(const EntityClass* unitClass) {
  if (unitClass == nullptr) return;
  for (int i = 0; i < mCount; ++i) {
    if (mEntries[i] == unitClass) return;
  }
  if (mCount > 0) AppendAscii(mText, ", ");
  AppendClassName(mText, unitClass);
  mEntries[mCount++] = unitClass;
  if (mCount == kMaxEntries) mCount = kMaxEntries - 1;
}

// ---- life cycle ----

SpawnDisplay::SpawnDisplay() = default;

SpawnDisplay::~SpawnDisplay() {
  VuvInterfaceScreen::RemoveInterfaceElement(0, &mCentreGroup);
  VuvInterfaceScreen::RemoveInterfaceElement(0, &mPreviewGroup);
  mCentreGroup.RemoveAllElements();
  mPreviewGroup.RemoveAllElements();
  DeactivateThread();
}

void SpawnDisplay::Create() {
  // An instance a state left without its teardown went with its heap: forgotten.
  sInstance = new SpawnDisplay();
  if (!HudFrame::IsDedicatedHost()) sInstance->Activate(HudTask::kSpawn);
}

void SpawnDisplay::CreateClient() {
  if (sInstance == nullptr) return;
  sInstance->DeactivateThread();
  NetGame::EnterClient();
  sInstance->Activate(HudTask::kSpawnClient);
  NetGame::LeaveClient();
}

void SpawnDisplay::Init() {
  if (sInstance && !HudFrame::IsDedicatedHost()) sInstance->Initialize();
}

void SpawnDisplay::Destroy() {
  delete sInstance;
  sInstance = nullptr;
}

int SpawnDisplay::ToggleDudes() {
  gDrawDudes = !gDrawDudes;
  return 0;
}

bool SpawnDisplay::SetSoundEffect(uint32_t effectHash, const char* soundName) {
  for (int i = 0; i < kSlots; ++i) {
    if (kSoundEffects[i] == effectHash) {
      mSounds[i].SetID(soundName);
      return true;
    }
  }
  return false;
}

void SpawnDisplay::PlaySound(uint32_t effectHash) const {
  for (int i = 0; i < kSlots; ++i) {
    if (kSoundEffects[i] == effectHash && mSounds[i].GetID() != 0) {
      mSounds[i].Play(nullptr, nullptr, false, false);
    }
  }
}

bool SpawnDisplay::CanSwitchSides() {
  if (NetworkGame()) return !HudFrame::sAutoAssignTeams;
  const bool allowed = UIHooks::canSwitchSides != nullptr && UIHooks::canSwitchSides();
  const bool metagame = UIHooks::metagameRules != nullptr && UIHooks::metagameRules();
  return allowed && !metagame;
}

int SpawnDisplay::SelectableCount(const Team* team) {
  if (team == nullptr) return 0;
  const int n = team->GetClassCount() - team->GetSpecialCount();
  return n > 0 ? n : 0;
}

bool SpawnDisplay::HasLocalPlayer() const { return NetGame::GetLocalIndex(mViewport) >= 0; }

void SpawnDisplay::Initialize() {
  mInitialized = true;
  const float width = float(VuvInterfaceScreen::GetScreenWidth());
  const float height = float(VuvInterfaceScreen::GetScreenHeight());

  // 1, 2. The groups on view 0's screen; the countdown in the centre group.
  const int view = CameraManager::Instance().GetRendererView(0);
  const int screen = view >= 0 ? view : 0;
  // Both groups wait hidden until the screen first opens: a player who has not yet seen it
  // (a respawn delay runs) sees no preview over the world.
  mCentreGroup.mVisible = false;
  mPreviewGroup.mVisible = false;
  VuvInterfaceScreen::AddInterfaceElement(screen, &mCentreGroup, 0.5f, 0.5f, true);
  mPreviewGroup.SetZOrder(255);
  VuvInterfaceScreen::AddInterfaceElement(screen, &mPreviewGroup, 0.0f, 0.0f, false);
  mCountdownText.mVisible = false;
  mCountdownText.mColor = VuvColor::YELLOW;
  mCountdownText.SetPosition(0.0f, 0.0f);
  // Centred both ways on the screen's middle, in the large game font with a shadow: without a
  // font the number would never be drawn.
  mCountdownText.SetTextAlign(2, 2);
  mCountdownText.mTextStyle = 1;
  mCountdownText.SetFont("gamefont_large");
  if (!mCountdownText.HasParent()) mCentreGroup.AddElement(&mCountdownText);

  // 3. The post window.
  mPostText = FindText("ifs_pc_SpawnSelect.Info.PopupWindow.Text");
  mPostTitle = FindText("ifs_pc_SpawnSelect.Info.PopupWindow.titleBarElement");
  mPostWindow = VuvInterfaceElement::Find("ifs_pc_SpawnSelect.Info.PopupWindow");

  // 4. The start team.
  int startTeam = 1;
  if (NetworkGame()) {
    startTeam = NetGame::GetStartTeam(NetGame::GetLocalIndex(mViewport));
  } else if (const SpawnManager* spawns = SpawnManager::Instance()) {
    if (const Character* player = spawns->FindPlayer(0)) startTeam = player->GetTeamIndex();
  }

  // 5, 6. The side icons and emblems.
  const Team* start = TeamOf(startTeam);
  for (int i = 0; i < 2; ++i) {
    char name[96];
    std::snprintf(name, sizeof name, "ifs_pc_SpawnSelect.Info.SideIcon%d", i);
    mSideIcon[i] = VuvInterfaceElement::Find(name);
    std::snprintf(name, sizeof name, "ifs_pc_SpawnSelect.Info.SideIcon%d.ChunkC", i);
    mSideIconHot[i] = VuvInterfaceElement::Find(name);
    if (mSideIconHot[i]) mSideIconHot[i]->CreateHotSpot(38.4f);
    std::snprintf(name, sizeof name, "ifs_pc_SpawnSelect.Info.SideModel%d", i);
    mSideModel[i] = FindModel(name);
    const Team* side = TeamOf(i + 1);
    if (mSideModel[i]) {
      mSideModel[i]->SetModel(side ? EmblemModel(side->GetSideCode()) : 0);
      if (start) mSideModel[i]->mColor = start->GetColor(i + 1);
    }
  }
  if (UIHooks::callScript) UIHooks::callScript("ifs_pc_spawnselect_animateicons", float(startTeam - 1));

  // 7. "Ok" and the back label.
  mOk = VuvInterfaceElement::Find("ifs_pc_SpawnSelect.Info.Ok.ChunkC");
  if (mOk) mOk->CreateHotSpot(32.0f);
  mBackLabel = VuvInterfaceElement::Find("ifs_readyselect1.Helptext_Back.btn.label");

  // 8. The slot windows and their hot spots.
  const float h = 0.05f * height + 1.6f * (0.05f * height);
  for (int i = 0; i < kSlots; ++i) {
    char name[96];
    std::snprintf(name, sizeof name, "ifs_pc_SpawnSelect.Info.SlotWindow%d.titleBarElement", i);
    mSlotTitle[i] = FindText(name);
    std::snprintf(name, sizeof name, "ifs_pc_SpawnSelect.Info.SlotWindow%d.InfoText", i);
    mSlotInfo[i] = FindText(name);
    std::snprintf(name, sizeof name, "ifs_pc_SpawnSelect.Info.SlotWindow%d", i);
    mSlotWindow[i] = VuvInterfaceElement::Find(name);
    if (mSlotInfo[i] && h < 135.0f) mSlotInfo[i]->SetTextScale(h / 135.0f, h / 135.0f);
    if (mSlotWindow[i]) {
      if (mSlotWindow[i]->mHotSpot == nullptr) mSlotWindow[i]->mHotSpot = new VuvHotSpot();
      mSlotWindow[i]->mHotSpot->SetRect(-0.35f * width / 2.0f, -(32.0f + h / 2.0f),
                                        0.35f * width / 2.0f, h / 2.0f);
    }
  }

  // 9. The objectives.
  mObjectivesTitle = FindText("ifs_pc_SpawnSelect.Info.ObjectiveWindow.titleBarElement");
  if (mObjectivesTitle) mObjectivesTitle->SetText(LocalizeDB::Find(kObjectivesTitleKey, false));
  mObjectivesText = FindText("ifs_pc_SpawnSelect.Info.ObjectiveWindow.Text");

  // 10, 11. The first class; both previews stand at the bottom middle of the screen, only the
  // current one shown.
  mCurrentPreview = nullptr;
  SetEntityElement(start ? start->GetClass(0) : nullptr);
  const float s = width / 800.0f;
  EntityElement* previews[2] = {&mSoldierPreview, &mGorvakPreview};
  const float depths[2] = {0.006f / s, 1.2f * 0.006f / s};
  for (int i = 0; i < 2; ++i) {
    EntityElement& preview = *previews[i];
    preview.mDepth = depths[i];
    preview.SetPosition(width * 0.5f, height / 1.2f);
    preview.mVisible = &preview == mCurrentPreview;
    preview.SetZOrder(0);
    preview.SetScale(1.0f - 0.05f * s);
    if (!preview.HasParent()) mPreviewGroup.AddElement(&preview);
  }

  // 12. The backdrop.
  mBackdrop.SetModel(VekHash("shell_cube").Get());
  mBackdrop.mDepth = 0.009f;
  mBackdrop.mScale = 1.25f * s;
  mBackdrop.mVisible = false;
  if (!mBackdrop.HasParent()) mCentreGroup.AddElement(&mBackdrop);
  mBackdrop.SendToBack();

  // 13.
  SelectTeam(startTeam);
}

// ---- selection ----

void SpawnDisplay::SelectPost(CommandPost* post) {
  mSelectedPost = post;
  if (mBound) mBound->SelectPost(post);
  UpdateSpawnpointText(post);
  PlaySound(kSelectSound);
}

void SpawnDisplay::SelectTeam(int team) {
  mSelectedTeam = team;
  const Team* t = TeamOf(team);
  const int count = SelectableCount(t);
  // A team without selectable classes keeps slot 0.
  if (mSelectedSlot > count - 1) mSelectedSlot = count - 1;
  if (mSelectedSlot < 0) mSelectedSlot = 0;
  SetEntityElement(t ? t->GetClass(mSelectedSlot) : nullptr);
  PlaySound(kSelectSound);
  SelectPost(OfferedAtRandom(team));
  uint16_t objectives[512] = {};
  if (MapDisplay* map = Map()) map->FillObjectives(objectives, sizeof objectives, team);
  if (mObjectivesText) mObjectivesText->SetText(objectives);
  PlaySound(kSelectSound);
  SetupSlots();
}

void SpawnDisplay::SetSlotAlpha(int slot, uint8_t alpha) {
  if (slot < 0 || slot >= kSlots) return;
  if (mSlotInfo[slot]) mSlotInfo[slot]->mColor.a = alpha;
  if (mSlotTitle[slot]) mSlotTitle[slot]->mColor.a = alpha;
}

void SpawnDisplay::SetupSlots() {
  const Team* team = TeamOf(mSelectedTeam);
  const int n = SelectableCount(team);
  for (int i = 0; i < kSlots; ++i) {
    EntityClass* unitClass = i < n ? team->GetClass(i) : nullptr;
    if (unitClass == nullptr || !unitClass->IsRtti(GameObjectClass::rttiHashGameObjectClass)) {
      SetShown(mSlotInfo[i], false);
      SetShown(mSlotTitle[i], false);
      SetShown(mSlotWindow[i], false);
      continue;
    }
    UpdateObjectText(unitClass, i);
    if (mSlotTitle[i]) {
      uint16_t title[kTextUnits] = {};
      AppendClassName(title, unitClass);
      mSlotTitle[i]->SetText(title);
      if (mSlotTitle[i]->IsFlashyText()) {
        auto* flashy = static_cast<FlashyTextElement*>(mSlotTitle[i]);
        flashy->mFirstPhaseTime = 0.05f * float(i);
        flashy->StartFlashiness();
      }
    }
    SetShown(mSlotInfo[i], true);
    SetShown(mSlotTitle[i], true);
    SetShown(mSlotWindow[i], true);
    SetSlotAlpha(i, kDimAlpha);
  }
  if (mSelectedSlot > kSlots - 1) mSelectedSlot = 0;
  SetSlotAlpha(mSelectedSlot, kLitAlpha);
  SetEntityElement(team ? team->GetClass(mSelectedSlot) : nullptr);
}

void SpawnDisplay::SetEntityElement(EntityClass* unitClass) {
  if (mCurrentPreview) mCurrentPreview->mVisible = false;
  mCurrentPreview = nullptr;
  if (unitClass == nullptr) return;
  if (unitClass->IsRtti(EntitySoldierClass::rttiHashEntitySoldierClass)) {
    mSoldierPreview.mAimDirection = VekVector3{0.0f, 10.0f, 4000.0f};
    mSoldierPreview.SetClass(static_cast<const EntitySoldierClass*>(unitClass));
    mCurrentPreview = &mSoldierPreview;
  } else if (unitClass->IsRtti(EntityGorvakClass::rttiHashEntityGorvakClass)) {
    mGorvakPreview.SetClass(static_cast<const EntityGorvakClass*>(unitClass));
    mCurrentPreview = &mGorvakPreview;
  }
  if (mCurrentPreview == nullptr) return;
  if (unitClass->IsRtti(GameObjectClass::rttiHashGameObjectClass)) {
    mCurrentPreview->mModel = static_cast<const GameObjectClass*>(unitClass)->GetModel();
  }
  mCurrentPreview->Setup();
  mCurrentPreview->SetZOrder(190);
  mCurrentPreview->SetSelected(true);
  mCurrentPreview->mVisible = true;
}

void SpawnDisplay::UpdateObjectText(const EntityClass* unitClass, int slot) {
  if (!HasLocalPlayer() || unitClass == mLastObjectClass) return;
  mLastObjectClass = unitClass;
  uint16_t text[kTextUnits] = {};
  const auto* objectClass = static_cast<const GameObjectClass*>(unitClass);
  for (int w = 0; w < objectClass->GetWeaponCount(); ++w) {
    if (const WeaponClass* weapon = objectClass->GetWeaponClass(w)) {
      AppendName(text, weapon->displayName, weapon->GetTypeId());
    }
    AppendAscii(text, "\n");
  }
  if (mSlotInfo[slot]) mSlotInfo[slot]->SetText(text);
}

void SpawnDisplay::UpdateSpawnpointText(CommandPost* post) {
  // No post to spawn at: the window keeps what it said (the team display's line above says that
  // his side holds none).
  if (post == nullptr) return;
  if (mPostTitle) {
    static const uint16_t kNoName[] = {0};
    const uint16_t* name = post->GetName();
    mPostTitle->SetText(name ? name : kNoName);
    if (mPostTitle->IsFlashyText()) static_cast<FlashyTextElement*>(mPostTitle)->StartFlashiness();
  }
  const GameObject* carrier = post->GetCarrier();
  const int team = carrier ? post->GetTeam() : 0;
  SpawnVehicleList list;
  for (const VehicleSpawn* spawn : VehicleSpawn::sVehicleSpawnList) {
    // A pad names its post in the world it was loaded in; in a network game the screen shows
    // the client world's copy of it.
    if (spawn == nullptr || NetGame::ConvertCP(spawn->GetPost()) != post) continue;
    // A pad's vehicle, and what delivers it there (a carrier; a flyer is listed once).
    list.AddEntity(spawn->GetVehicleClass(team));
    list.AddEntity(spawn->GetDeliveryClass(team));
  }
  uint16_t text[kTextUnits] = {};
  Append(text, list.GetText());
  if (list.GetCount() == 0) Append(text, LocalizeDB::Find(kNoVehiclesKey, false));
  if (mPostText) mPostText->SetText(text);
}

CommandPost* SpawnDisplay::GetCommandPost() const { return Offered(mSelectedPost, mSelectedTeam); }

void SpawnDisplay::SetHudSpawnMode(bool on, bool messages) {
  if (TeamDisplay* team = TeamDisplay::Instance(mViewport)) team->SetSpawnMode(on);
  if (messages) {
    if (MessageDisplay* first = MessageDisplay::Instance(mViewport, 0)) first->SetSpawnMode(on);
    if (BootDisplay* boot = BootDisplay::Instance(mViewport)) boot->SetSpawnMode(on);
  }
  ToolTipsDisplay::SetSpawnMode(on);
}

// ---- open and close ----

void SpawnDisplay::Show(Character* character) {
  if (MapDisplay* map = Map()) map->GetGroup().SetZOrder(1);
  if (!mShown) {
    if (Snd::Bus* bus = Snd::Bus::FindByHashID(kGameBus)) bus->Fade(5.0f, 1.0f, -1.0f);
    mShown = true;
    ScreenTransition::SetTransition(0, ScreenTransition::kTransitionFade);
    if (character) {
      mSelectedTeam = character->GetTeamIndex();
      mSelectedSlot = character->GetClassSlot();
    }
    SetupSlots();
    if (Offered(mSelectedPost, mSelectedTeam) == nullptr) SelectPost(OfferedAtRandom(mSelectedTeam));
    uint16_t objectives[512] = {};
    if (MapDisplay* map = Map()) map->FillObjectives(objectives, sizeof objectives, mSelectedTeam);
    if (mObjectivesText) mObjectivesText->SetText(objectives);
  }
  mBound = character;
  // The player's time counters stand still while he chooses.
  if (character && !NetGame::IsClient()) {
    if (PlayerStats* record = character->GetPlayerStats(); record && record->GetPause() == 0) {
      record->SetPause(1);
    }
  }
  if (!HasLocalPlayer()) return;

  mPreviewGroup.mVisible = true;
  mCentreGroup.mVisible = true;
  if (MapDisplay* map = Map()) map->SetSpawnMode(true);
  SetHudSpawnMode(true, true);
  mCountdownText.mVisible = false;
  if (MapDisplay* map = Map()) map->GetObjectivesGroup().mVisible = false;
  if (mMode == kSelect) {
    if (!CanSwitchSides()) {
      for (int i = 0; i < 2; ++i) {
        SetShown(mSideIcon[i], false);
        SetShown(mSideIconHot[i], false);
        SetShown(mSideModel[i], false);
      }
    }
    if (VuvMouse* mouse = VuvInputManager::GetMouse(0)) {
      mouse->SetCursorPos(int32_t(VuvInterfaceScreen::GetScreenWidth() / 2),
                          int32_t(VuvInterfaceScreen::GetScreenHeight() / 2));
    }
    if (MapDisplay* map = Map()) map->SetMapMode(1);
    mCountdownText.SetText("");
    // The tip of the world behind the screen closes; the screen's own tip takes its place.
    ToolTipsDisplay::CloseCurrentTipNow();
    ToolTipsDisplay::UpdateToolTipStatus(kSelectTip, true);
    SetupSlots();
    mBackdrop.mVisible = true;
    UpdateSpawnpointText(Offered(mSelectedPost, mSelectedTeam));
    ToolTipsDisplay::CloseCurrentTipNow();
    ToolTipsDisplay::UpdateToolTipStatus(kSelectTip, true);
  } else if (mMode == kReady) {
    if (MapDisplay* map = Map()) map->SetMapMode(PlayerPrefs::MapModeFromPlayerId(mViewport, false));
    if (MessageDisplay* first = MessageDisplay::Instance(mViewport, 0)) first->SetSpawnMode(false);
    if (BootDisplay* boot = BootDisplay::Instance(mViewport)) boot->SetSpawnMode(false);
    ToolTipsDisplay::CloseCurrentTipNow();
    ToolTipsDisplay::UpdateToolTipStatus(kReadyTip, true);
    mCountdownText.mVisible = true;
    mBackdrop.mVisible = false;
  }
  if (mFirstShow) {
    mFirstShow = false;
  } else {
    CameraManager::Instance().SetChaseCameraRandomShot(0);
  }
}

void SpawnDisplay::Hide(Character* character) {
  if (character == nullptr) {
    mBound = nullptr;
  } else if (mBound == nullptr) {
    mBound = character;
  }
  const bool wasShown = mShown;
  if (mShown) {
    mShown = false;
    ScreenTransition::SetTransition(0, ScreenTransition::kTransitionFade);
  }
  if (mBound && !NetGame::IsClient()) {
    if (PlayerStats* record = mBound->GetPlayerStats(); record && record->GetPause() != 0) {
      record->SetPause(record->GetPause() - 1);
    }
  }
  mMode = kSelect;
  mReadyHold = 0.0f;
  if (!wasShown || !HasLocalPlayer()) return;
  if (UIHooks::popScreen && UIHooks::CurrentScreen(mViewport)[0] != '\0') UIHooks::popScreen(mViewport);
  PlaySound(kCloseSound);
  mCountdownText.mVisible = false;
  mPreviewGroup.mVisible = false;
  mCentreGroup.mVisible = false;
  mCountdownText.SetText("");
  if (MapDisplay* map = Map()) {
    map->SetMapMode(PlayerPrefs::MapModeFromPlayerId(mViewport, false));
    map->SetSpawnMode(false);
  }
  SetHudSpawnMode(false, true);
  mBackdrop.mVisible = false;
  ToolTipsDisplay::UpdateToolTipStatus(kSoldierTip, false);
  // The objectives stay folded away when the screen closes, whatever map the player returns to.
  if (MapDisplay* map = Map()) map->GetObjectivesGroup().mVisible = false;
}

void SpawnDisplay::ChangeMode() {
  const char* current = UIHooks::CurrentScreen(mViewport);
  auto replaceWith = [&](const char* name) {
    if (!UIHooks::CanPush(name)) return;
    if (UIHooks::popScreen && current[0] != '\0') UIHooks::popScreen(mViewport);
    UIHooks::pushScreen(mViewport, name, 0);
  };
  if (mMode == kSelect) {
    if (mCurrentPreview) mCurrentPreview->mVisible = true;
    if (strcasecmp(current, kSelectScreen) != 0 && strcasecmp(current, kPauseScreen) != 0) {
      replaceWith(kSelectScreen);
    }
    mCountdownText.mVisible = false;
    if (MapDisplay* map = Map()) map->SetMapMode(1);
    if (TeamDisplay* team = TeamDisplay::Instance(mViewport)) team->SetSpawnMode(true);
  } else if (mMode == kReady) {
    if (mCurrentPreview) mCurrentPreview->mVisible = false;
    if (strcasecmp(current, kReadyScreen) != 0) replaceWith(kReadyScreen);
    if (MapDisplay* map = Map()) map->SetMapMode(PlayerPrefs::MapModeFromPlayerId(mViewport, false));
    mCountdownText.mVisible = true;
    SetHudSpawnMode(false, true);
  }
}

// ---- the frame ----

bool SpawnDisplay::FollowFreeCamera() {
  // The free camera, opened from the pause menu over this screen, shows the world alone: the
  // screen's own groups and its map stay hidden, and it puts no screen of its own over the
  // camera's (a frame of the match running under it, Backspace, would), until the camera ends.
  if (HasLocalPlayer() && PauseMenu::Instance(mViewport).IsFreeCameraOn()) {
    mUnderFreeCamera = true;
    mPreviewGroup.mVisible = false;
    mCentreGroup.mVisible = false;
    if (MapDisplay* map = Map(); map && mShown) map->GetGroup().mVisible = false;
    return true;
  }
  if (mUnderFreeCamera) {
    mUnderFreeCamera = false;
    if (mShown) Show(mBound);
  }
  return false;
}

float SpawnDisplay::CountdownSeconds(int characterWave, int characterPosition, int wave,
                                     int position, float toNextPosition, float toNextWave,
                                     float interval, float period) {
  const int d = characterWave - wave - 1;
  if (d < 0) return float(characterPosition - position - 1) * interval + toNextPosition;
  return float(characterPosition) * interval + float(d) * period + toNextWave;
}

float SpawnDisplay::WaitSeconds(const Character* character) {
  const SpawnManager* spawns = SpawnManager::Instance();
  if (character == nullptr || spawns == nullptr) return 0.0f;
  return CountdownSeconds(character->GetSpawnWave(), character->GetTicket(), spawns->GetWaveNumber(),
                          spawns->GetStepNumber(), spawns->GetStepTimer(), spawns->GetWaveTimer(),
                          SpawnManager::GetWaveStep(), SpawnManager::GetWavePeriod());
}

void SpawnDisplay::NetCountdown(const Character* character, uint32_t& turn, float& seconds) {
  turn = NetGame::GetTurnNumber();
  seconds = WaitSeconds(character);
}

void SpawnDisplay::UpdateTimer() {
  if (mMode == kReady &&
      (mSelectedPost == nullptr || !mSelectedPost->CanTeamSpawnHere(mSelectedTeam))) {
    mMode = kSelect;
    return;
  }
  float t = 0.0f;
  // In the client world (a client's, or the one a playing host predicts beside its own) the
  // countdown is the host's, as its update brought it.
  if (NetGame::IsClientWorld()) {
    t = mCountdownSeconds -
        float(NetGame::GetTurnNumber() - mCountdownTurn) * netSecondsPerTurn;
    if (t < 0.0f) t = 0.0f;
    if (!mCountdownText.mVisible) return;
    const int n = CountdownNumber(t);
    if (n == mShownCountdown) return;
    mShownCountdown = n;
    mCountdownText.SetTextFormatted("%d", n);
    // The last second: the player spawns at its end, and his spawn protection counts from it.
    if (n == 1) {
      SpawnManager* spawns = SpawnManager::Instance();
      if (Character* player = spawns ? spawns->FindPlayer(NetGame::GetLocalIndex(0)) : nullptr) {
        player->SetSpawnTime(int(NetComm::GetTime() + 1.0f));
      }
    }
    return;
  }
  // Offline a ready player spawns at once (no wave gate): what he waits for is the screen's
  // own hold.
  t = NetworkGame() ? WaitSeconds(mBound) : mReadyHold;
  mCountdownTurn = NetGame::GetTurnNumber();
  mCountdownSeconds = t;
  if (!HasLocalPlayer()) return;
  if (mCountdownText.mVisible) {
    const int n = CountdownNumber(t);
    if (n != mShownCountdown) {
      mShownCountdown = n;
      mCountdownText.SetTextFormatted("%d", n);
    }
  } else {
    mCountdownText.SetText("");
  }
}

void SpawnDisplay::SelectSlot(int slot) {
  const Team* team = TeamOf(mSelectedTeam);
  if (team == nullptr) return;
  SetSlotAlpha(mSelectedSlot, kDimAlpha);
  mSelectedSlot = slot;
  SetEntityElement(team->GetClass(slot));
  PlaySound(kSelectSound);
  SetSlotAlpha(slot, kLitAlpha);
}

void SpawnDisplay::StepSlot(int step) {
  const int count = std::min(SelectableCount(TeamOf(mSelectedTeam)), int(kSlots));
  for (int n = 1; n < count; ++n) {
    const int slot = ((mSelectedSlot + step * n) % count + count) % count;
    if (mSlotWindow[slot] && mSlotWindow[slot]->mVisible) {
      SelectSlot(slot);
      return;
    }
  }
}

void SpawnDisplay::PressOk() {
  // Nowhere to spawn: the screen stays (the team display's line says that his side holds no
  // post).
  if (Offered(mSelectedPost, mSelectedTeam) == nullptr) return;
  mMode = kReady;
  const SpawnManager* spawns = SpawnManager::Instance();
  Show(spawns ? spawns->FindPlayer(NetGame::GetLocalIndex(mViewport)) : nullptr);
  ScreenTransition::SetTransition(mViewport, ScreenTransition::kTransitionFade);
  SKInputManager::GetPlayerJoystick(mViewport)->ClearInputsToOff();
}

void SpawnDisplay::UpdateInput() {
  const GUIInputs& gui = *SKInputManager::GetPlayerGuiInputs(mViewport);
  // The keyboard: a new press of up or down (held, they would run through the classes every
  // frame), and Return, which the menu inputs tell apart from a click.
  const auto newPress = [&gui](int input) {
    return gui.current[input] >= GUIInputs::kPressed && gui.previous[input] < GUIInputs::kPressed;
  };
  if (newPress(GUIInputs::kUp) || newPress(GUIInputs::kDown)) {
    StepSlot(newPress(GUIInputs::kUp) ? -1 : 1);
    return;
  }
  if (gui.processed[GUIInputs::kReturn] >= GUIInputs::kPressed) {
    PressOk();
    return;
  }
  if (gui.processed[GUIInputs::kAccept] < GUIInputs::kPressed) return;
  const float x = float(gui.mouseX);
  const float y = float(gui.mouseY);
  const Team* team = TeamOf(mSelectedTeam);

  // The other side's icon.
  const int k = mSelectedTeam % 2;
  if (Hit(mSideIconHot[k], x, y) && CanSwitchSides()) {
    // Offline the player goes over whole at the click: his character joins the other side's
    // list at once, so that its countdown, its map and the statistics count him there. A side
    // with no room left keeps him where he is. (A network game sends the side with "Ok".)
    if (!NetworkGame() && mBound) {
      mBound->SelectTeam(k + 1);
      if (mBound->GetTeamIndex() != k + 1) return;
    }
    const Team* other = TeamOf(k + 1);
    for (int i = 0; i < 2; ++i) {
      if (mSideModel[i] && other) mSideModel[i]->mColor = other->GetColor(i + 1);
    }
    SelectTeam(k + 1);
    if (UIHooks::callScript) UIHooks::callScript("ifs_pc_spawnselect_animateicons", float(k));
    mSideFlipAngle = kPi;
    SetSlotAlpha(mSelectedSlot, kDimAlpha);
    mSelectedSlot = 0;
    const Team* now = TeamOf(mSelectedTeam);
    SetEntityElement(now ? now->GetClass(0) : nullptr);
    PlaySound(kSelectSound);
    SetSlotAlpha(0, kLitAlpha);
    return;
  }
  // The slots.
  const int selectable = SelectableCount(team);
  for (int i = 0; i < kSlots; ++i) {
    if (i < selectable && mSlotWindow[i] && mSlotWindow[i]->mVisible && Hit(mSlotWindow[i], x, y)) {
      SelectSlot(i);
      return;
    }
  }
  // "Ok".
  if (Hit(mOk, x, y)) {
    PressOk();
    return;
  }
  // The map.
  if (MapDisplay* map = Map()) {
    CommandPost* post = map->GetPost(x, y);
    if (post && post->GetCarrier() && post->GetTeam() == mSelectedTeam) {
      SelectPost(Offered(post, mSelectedTeam));
    }
  }
}

void SpawnDisplay::ReadyFurtherViews() const {
  const SpawnManager* spawns = SpawnManager::Instance();
  if (spawns == nullptr || NetworkGame() || NetGame::IsClient() || UIHooks::IsGameOver()) return;
  for (int view = 1; view < SpawnManager::sSession.localPlayers; ++view) {
    if (view == mViewport) continue;
    Character* player = spawns->FindPlayer(NetGame::GetLocalIndex(view));
    if (player && !player->IsReady() && player->GetUnit() == nullptr && player->GetRespawnTimer() <= 0.0f) {
      player->SetReady(true);
    }
  }
}

bool SpawnDisplay::Update(float dt) {
  static const VekVector3 kLightDirection{-0.57735f, -0.57735f, -0.57735f};
  VuvInterfaceScreen::s_lightingSunDirection = kLightDirection;
  VuvInterfaceScreen::s_lightingSunColor = VuvColor(255, 255, 255, 255);
  VuvInterfaceScreen::s_lightingAmbientColor = VuvColor(144, 144, 144, 255);
  if (mCurrentPreview) mCurrentPreview->SetSelected(true);
  if (!mInitialized) return true;

  if (!gDrawDudes) {
    mCountdownText.SetText("");
    if (UIHooks::popScreen && UIHooks::CurrentScreen(mViewport)[0] != '\0') {
      UIHooks::popScreen(mViewport);
    }
    Hide(nullptr);
    TeamDisplay::EnableViewport(0, false);
    mBackdrop.mVisible = true;
    mBackdrop.mColor.a = 255;
    mCentreGroup.mVisible = true;
    return true;
  }
  if (HasLocalPlayer() && PauseMenu::IsPaused(mViewport)) return true;

  const SpawnManager* spawns = SpawnManager::Instance();
  Character* player = spawns ? spawns->FindPlayer(NetGame::GetLocalIndex(mViewport)) : nullptr;
  if (player == nullptr || UIHooks::IsGameOver()) {
    // Without the player's character the screen stays as it is: it closes at the match's end
    // or where the view has no local player.
    if (UIHooks::IsGameOver() || !HasLocalPlayer()) Hide(player);
  } else if (player->GetUnit() != nullptr || player->GetRespawnTimer() > 0.0f) {
    if (mShown) Hide(player);
  } else if (!mShown) {
    Show(player);
  }
  ReadyFurtherViews();
  if (FollowFreeCamera()) return true;
  if (!mShown || dt == 0.0f) return true;

  // The post may have gone: take the one the rules offer now.
  if (CommandPost* offered = Offered(mSelectedPost, mSelectedTeam); offered != mSelectedPost) {
    SelectPost(offered);
  }
  if (mSideFlipAngle > 0.0f) {
    mSideFlipAngle -= 15.0f * dt;
  } else {
    mSideFlipAngle = 0.0f;
  }

  if (mMode == kSelect) {
    if (mSpawnRequested) {
      mSpawnRequested = false;
      mReadyHold = 0.0f;
      if (NetworkGame()) {
        if (sNetCancelSpawn) sNetCancelSpawn(mViewport);
      } else if (mBound) {
        mBound->SetReady(false);
      }
    }
    if (mCurrentPreview) mCurrentPreview->Update(dt);
    UpdateInput();
  } else if (mMode == kReady) {
    if (!mSpawnRequested && mBound) {
      mSpawnRequested = true;
      CommandPost* post = Offered(mSelectedPost, mSelectedTeam);
      if (NetworkGame() && sNetSelectSpawn) sNetSelectSpawn(mViewport, mSelectedTeam, mSelectedSlot, post);
      mBound->SelectSpawn(mSelectedTeam, mSelectedSlot, post);
      if (!NetworkGame()) mReadyHold = kOfflineReadySeconds;
    }
    if (mReadyHold > 0.0f) {
      mReadyHold -= dt;
      if (mReadyHold <= 0.0f) {
        mReadyHold = 0.0f;
        if (mBound) mBound->SetReady(true);
      }
    }
    const GUIInputs& gui = *SKInputManager::GetPlayerGuiInputs(mViewport);
    if (gui.processed[GUIInputs::kBack] >= GUIInputs::kPressed) {
      mMode = kSelect;
    } else if (gui.processed[GUIInputs::kAccept] >= GUIInputs::kPressed) {
      if (Hit(mBackLabel, float(gui.mouseX), float(gui.mouseY))) {
        mMode = kSelect;
      } else {
        CameraManager::Instance().SetChaseCameraRandomShot(0);
      }
    }
  }
  if (HasLocalPlayer()) ChangeMode();
  UpdateTimer();
  return true;
}
