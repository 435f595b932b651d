#pragma once
// SpawnDisplay: the spawn screen, where a player whose unit is gone (or who has not spawned
// yet) picks his side, one of up to five unit classes of it and a command post, confirms, and
// waits for his spawn wave with a countdown. There is one, for viewport 0.
//
// The layout comes from the interface script's screens "ifs_pc_SpawnSelect" (select mode) and
// "ifs_readyselect1" (ready mode), whose elements the screen finds by name once the level is
// loaded; an element the script does not provide, or provides as another kind, is held as null
// and every use checks it. The screen draws its countdown text, backdrop and the live preview
// of the chosen class (a soldier class or the Gorvak; other kinds show none) itself.
//
// The choice reaches the spawn rules through Character::SelectSpawn and the character's ready
// flag: entering ready mode sends it once, going back to select mode withdraws it. In a network
// game the request goes to the host instead (through the hook below), which checks it itself.
// Main thread only; in a network game the task runs in the client world.

#include <cstdint>

#include "sound/GameSound.h"
#include "ui/GorvakElement.h"
#include "ui/HudDisplay.h"
#include "ui/SoldierElement.h"
#include "ui/elements/Vuv3DModelElement.h"
#include "ui/elements/VuvTextElement.h"

class Character;
class CommandPost;
class EntityClass;
class Team;

class SpawnDisplay : public HudDisplay {
 public:
  enum Mode : int32_t { kSelect = 1, kReady = 2 };
  static constexpr int kSlots = 5;
  static constexpr int kTextUnits = 256;  // every text buffer, terminator included
  static constexpr uint32_t kGameBus = 0x985C8F54;
  static constexpr uint32_t kObjectivesTitleKey = 0xAD8B4E8B;
  static constexpr uint32_t kNoVehiclesKey = 0xF9028BE4;
  // Offline the rules spawn a ready player at once, without waiting for a wave: the screen
  // holds his ready flag back this long, counting it down, so that the ready screen's "Back"
  // (and Esc) can be used before he spawns.
  static constexpr float kOfflineReadySeconds = 3.0f;
  static constexpr uint32_t kSelectSound = 0x7A1089D1;
  static constexpr uint32_t kCloseSound = 0xAF57B9D5;
  static constexpr uint32_t kSoundEffects[kSlots] = {0x80BD2D68, 0x29F3F228, kSelectSound,
                                                     kCloseSound, 0x7B76A4D5};

  static inline SpawnDisplay* sInstance = nullptr;
  static inline bool gDrawDudes = true;
  // A network game: the choice (viewport, team, slot, post) goes to the host, and a withdrawal
  // cancels it; installed by the program.
  static inline void (*sNetSelectSpawn)(int viewport, int team, int slot, CommandPost* post) = nullptr;
  static inline void (*sNetCancelSpawn)(int viewport) = nullptr;

  // Mission start-up: builds the display; unless this is a dedicated host its task starts.
  static void Create();
  // The network game's client world: the task moves into it.
  static void CreateClient();
  // After loading: finds the screen's elements and chooses the start team (not on a dedicated
  // host).
  static void Init();
  static void Destroy();
  // The instance for any viewport (-1: the local player's).
  static SpawnDisplay* Instance(int viewport = -1) {
    (void)viewport;
    return sInstance;
  }
  // The mission frame, when the match is over: the screen closes.
  static void Hide() {
    if (sInstance) sInstance->Hide(nullptr);
  }
  static void EnableViewport(int, bool) {}
  // The console command "ToggleDudes": the screen closes and only its backdrop stays until
  // the command is given again.
  static int ToggleDudes();

  bool Update(float dt) override;
  void Show(Character* character);
  void Hide(Character* character);
  // The selected post as the spawn rules offer it.
  CommandPost* GetCommandPost() const;
  // Recomputes the countdown (and in ready mode returns to select mode when the post is gone).
  void UpdateTimer();

  // Seconds until a character spawns: from its wave and position in the wave and the spawn
  // clock's wave, position, seconds to the next position and to the next wave.
  static float CountdownSeconds(int characterWave, int characterPosition, int wave, int position,
                                float toNextPosition, float toNextWave, float interval,
                                float period);
  // The number the countdown shows for t seconds left: the whole seconds and one.
  static int CountdownNumber(float seconds) { return static_cast<int>(seconds) + 1; }
  // The host's countdown for a character waiting to spawn (none: 0): seconds until its turn
  // comes, from its wave and place in the wave and the spawn clock of the current world.
  static float WaitSeconds(const Character* character);
  // What the host's network update tells a waiting player's screen: the turn the countdown is
  // taken and its seconds then. The screen's own countdown, character and text stay as they
  // are (the host's own player keeps seeing his own number).
  static void NetCountdown(const Character* character, uint32_t& turn, float& seconds);

  Mode GetMode() const { return mMode; }
  void SetMode(Mode mode) { mMode = mode; }
  bool IsShown() const { return mShown; }
  int GetSelectedTeam() const { return mSelectedTeam; }
  int GetSelectedSlot() const { return mSelectedSlot; }
  void SetSelectedSlot(int slot) { mSelectedSlot = slot; }
  CommandPost* GetSelectedPost() const { return mSelectedPost; }
  bool IsSpawnRequested() const { return mSpawnRequested; }
  float GetReadyHold() const { return mReadyHold; }
  // Hides the screen while the pause menu's free camera flies and shows it again after; true
  // while it flies. The pause menu calls it as the camera starts and ends (the match may stand,
  // and this task then not run), the screen's frame every time.
  bool FollowFreeCamera();
  float GetSideFlipAngle() const { return mSideFlipAngle; }
  int GetShownCountdown() const { return mShownCountdown; }
  float GetCountdownSeconds() const { return mCountdownSeconds; }
  void SetCountdown(uint32_t turn, float seconds) {
    mCountdownTurn = turn;
    mCountdownSeconds = seconds;
  }
  Character* GetBoundCharacter() const { return mBound; }
  VuvTextElement& GetCountdownText() { return mCountdownText; }
  VuvScreenGroupElement& GetCentreGroup() { return mCentreGroup; }
  VuvScreenGroupElement& GetPreviewGroup() { return mPreviewGroup; }
  Vuv3DModelElement& GetBackdrop() { return mBackdrop; }
  // The preview shown for the chosen class, null when it has none.
  EntityElement* GetCurrentPreview() const { return mCurrentPreview; }
  SoldierElement& GetSoldierPreview() { return mSoldierPreview; }
  GorvakElement& GetGorvakPreview() { return mGorvakPreview; }
  VuvTextElement* GetSlotTitle(int i) const { return i >= 0 && i < kSlots ? mSlotTitle[i] : nullptr; }
  VuvTextElement* GetSlotInfo(int i) const { return i >= 0 && i < kSlots ? mSlotInfo[i] : nullptr; }
  VuvInterfaceElement* GetSlotWindow(int i) const {
    return i >= 0 && i < kSlots ? mSlotWindow[i] : nullptr;
  }
  VuvTextElement* GetPostText() const { return mPostText; }
  VuvTextElement* GetPostTitle() const { return mPostTitle; }
  // The sound of an effect name hash (the script's "SetSoundEffect"); unknown hashes are refused.
  bool SetSoundEffect(uint32_t effectHash, const char* soundName);

  // Team switching by the side icons: network games unless teams are assigned automatically,
  // offline when the mission allows it and metagame rules are off.
  static bool CanSwitchSides();
  // The selectable classes of a team (its classes without the special ones).
  static int SelectableCount(const Team* team);

  void SelectTeam(int team);
  void SetupSlots();
  // One frame of the select mode's input: the keyboard's up and down move between the classes
  // and Return presses "Ok"; a click selects a side icon, a slot, "Ok" or a post on the map.
  void UpdateInput();

 private:
  SpawnDisplay();
  ~SpawnDisplay() override;
  void Initialize();
  void SelectPost(CommandPost* post);
  void ChangeMode();
  void SetEntityElement(EntityClass* unitClass);
  void UpdateObjectText(const EntityClass* unitClass, int slot);
  void UpdateSpawnpointText(CommandPost* post);
  void SetSlotAlpha(int slot, uint8_t alpha);
  // Offline split screen: the screen stands on view 0 only, so the player of every further view
  // comes back as he was (his side and class, at the post the rules offer) once his respawn
  // delay has passed.
  void ReadyFurtherViews() const;
  void SelectSlot(int slot);
  // The next shown class slot after (step 1) or before (step -1) the selected one, wrapping.
  void StepSlot(int step);
  // "Ok": ready mode when the chosen side has a post to spawn at; without one the screen stays
  // and its post window says why.
  void PressOk();
  void PlaySound(uint32_t effectHash) const;
  bool HasLocalPlayer() const;
  void SetHudSpawnMode(bool on, bool messages);

  Mode mMode = kSelect;
  VuvTextElement mCountdownText;
  VuvScreenGroupElement mPreviewGroup;
  VuvScreenGroupElement mCentreGroup;
  VuvTextElement* mSlotInfo[kSlots] = {};
  VuvTextElement* mSlotTitle[kSlots] = {};
  VuvInterfaceElement* mSlotWindow[kSlots] = {};
  VuvInterfaceElement* mSideIconHot[2] = {};
  VuvInterfaceElement* mSideIcon[2] = {};
  Vuv3DModelElement* mSideModel[2] = {};
  VuvInterfaceElement* mOk = nullptr;
  VuvTextElement* mPostText = nullptr;
  VuvTextElement* mPostTitle = nullptr;
  VuvInterfaceElement* mPostWindow = nullptr;
  VuvTextElement* mObjectivesText = nullptr;
  VuvTextElement* mObjectivesTitle = nullptr;
  EntityElement* mCurrentPreview = nullptr;
  GorvakElement mGorvakPreview;
  SoldierElement mSoldierPreview;
  VuvInterfaceElement* mBackLabel = nullptr;
  Vuv3DModelElement mBackdrop;
  Character* mBound = nullptr;
  bool mShown = false;
  bool mFirstShow = true;
  float mSideFlipAngle = 0.0f;
  int mViewport = 0;
  int mShownCountdown = -1;
  const EntityClass* mLastObjectClass = nullptr;
  uint32_t mCountdownTurn = 0;
  float mCountdownSeconds = 0.0f;
  GameSound mSounds[kSlots];
  bool mSpawnRequested = false;
  float mReadyHold = 0.0f;
  bool mUnderFreeCamera = false;  // hidden while the pause menu's free camera flies  // offline: seconds until the ready flag is set
  int mSelectedTeam = 0;
  CommandPost* mSelectedPost = nullptr;
  int mSelectedSlot = 0;
  bool mInitialized = false;
};

// SpawnVehicleList: the vehicles offered at a post, as a text: each class once, separated by
// ", ", within the screen's 256 units. At 32 classes the last one held is replaced by each
// later one, while the text keeps growing.
class SpawnVehicleList {
 public:
  static constexpr int kMaxEntries = 32;
  virtual ~SpawnVehicleList() = default;
  void AddEntity(const EntityClass* unitClass);
  int GetCount() const { return mCount; }
  const uint16_t* GetText() const { return mText; }

 private:
  int mCount = 0;
  const EntityClass* mEntries[kMaxEntries] = {};
  uint16_t mText[SpawnDisplay::kTextUnits] = {};
};
