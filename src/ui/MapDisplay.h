#pragma once
// MapDisplay: the HUD's map, one per viewport. Map mode 0 is a small radar that turns with the
// tracked object (the player's remote unit, else vehicle, else unit) and grows its window with
// the object's speed; mode 1 is the full map over the command posts' area, which replaces the
// status display of its view; mode 2 shows nothing. The spawn screen puts viewport 0's map in
// spawn mode, a larger layout from which a post is picked by its icon.
//
// Over the terrain's map picture it draws an icon for every registered map target (soldiers,
// vehicles, buildings) and command post, coloured as the viewing side sees their teams, under
// the visibility rules: allies always, enemies while a detector of the viewer's side covers
// them (fading out otherwise), everybody with "map.displayall". The target and post tables
// are shared by both displays. Targets are held by handle, so an object destroyed without
// removing itself (or removed while the other world is current) is skipped and its slot
// freed; a post is held only while it stands in the current world's post array.
//
// Sizes and offsets are given for an 800-pixel-wide screen and scaled by its real width.
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/VekHandle.h"
#include "core/VuvConsoleVar.h"
#include "core/VekVector3.h"
#include "ui/HudDisplay.h"
#include "ui/elements/VuvBitmapElement.h"
#include "ui/elements/VuvGroupElement.h"
#include "ui/elements/VuvHotSpot.h"
#include "ui/elements/VuvTextElement.h"

class Character;
class CommandPost;
class GameObject;
class Team;

class MapDisplay : public PerViewportDisplay<MapDisplay, HudTask::kMap> {
 public:
  enum MapMode : int32_t { kRadar = 0, kFull = 1, kHidden = 2 };
  static constexpr int kMaxTargets = 450;
  static constexpr int kMaxPosts = 16;
  static constexpr int kMaxDetectors = 64;
  static constexpr int kTerrainNameSize = 256;  // 255 characters and the terminator
  static constexpr uint32_t kCircleMask = 0xAC6A2D32;

  // A layout row: sizes and offsets for an 800-pixel-wide screen.
  struct Layout {
    float width, height, offsetX, offsetY, screenX, screenY;
    bool round;
  };
  static const Layout sStateData[7];

  struct TargetSlot {
    VekHandle<const GameObject> object;
    int team = 0;
    float scale = 0.0f;
    bool hideable = false;
  };
  struct PostSlot {
    CommandPost* post = nullptr;
    int team = 0;
    float scale = 0.0f;
  };
  static TargetSlot sTarget[kMaxTargets];
  static PostSlot sPost[kMaxPosts];
  static VuvConsoleVar<bool> gMapDisplayAll;  // "map.displayall": every target shown
  static inline bool sToggleLatch = false;

  MapDisplay();
  ~MapDisplay() override;

  // Both displays and empty tables.
  static void Create();
  // The full-map window, the icons and the objectives panel.
  void Init();
  // Hands the map group and the objectives group to the viewport's view and activates the task.
  static void Bind(int viewport);
  void SetEnabled(bool on) override;
  bool Update(float dt) override;

  // Gives both map displays the terrain's map picture, "<name>_map".
  static void SetTerrainName(const char* name);
  // A character changed team: the display bound to it lays out that team's objectives.
  static void ChangeTeams(const Character* character);
  // Registration of map targets and posts (both displays). Adding reuses the object's slot,
  // else takes the lowest free one; a full table refuses with a warning. Adding happens only in
  // the displaying world; removing works in any world.
  static void AddTargetAll(const GameObject* object, bool hideable);
  static void RemoveTargetAll(const GameObject* object);
  static void AddPostAll(CommandPost* post);
  static void RemovePostAll(const CommandPost* post);

  // Shows the map for a character (null on a dedicated host), hides it again.
  void Show(const Character* character);
  void Hide(const Character* character);
  bool IsShown() const { return mBound; }
  void SetSpawnMode(bool on);
  bool GetSpawnMode() const { return mSpawnMode; }
  void SetMapMode(int mode);
  int GetMapMode() const { return mMapMode; }
  // The post whose visible icon's hot spot holds the screen point; null when none.
  CommandPost* GetPost(float x, float y) const;
  // The map position of a world position, relative to the map's centre, scaled to the layout;
  // false when outside and not clamped.
  bool CalculateRadarCoordinates(const VekVector3& p, float& x, float& y, bool clamp) const;
  // Appends the team's objective texts, one a line, to a UTF-16 buffer of size bytes that the
  // caller started empty; always terminated.
  void FillObjectives(uint16_t* buffer, size_t size, int team) const;
  // Lays out the objectives of a team in the panel.
  void SetupObjectives(int team);

  // The layout row in use; the width of the full screen over 800.
  int CurrentRow() const;
  static float LayoutScale();
  static float SymbolScale();
  Character* GetBoundCharacter() const { return mBoundCharacter; }
  float GetCentreX(int mode) const { return mCentreX[mode]; }
  float GetCentreZ(int mode) const { return mCentreZ[mode]; }
  float GetHalfExtent(int mode) const { return mHalfExtent[mode]; }
  uint32_t GetTerrainTexture() const { return mTerrainTexture; }

  // The objectives panel: its title and the side's objectives, shown beside the full map.
  VuvScreenGroupElement& GetObjectivesGroup() { return mObjectives; }
  // The map group is the display's own group (mGroup).
  VuvMaskedBitmapElement mTerrainMap;
  VuvBitmapElement mPlayerIcon;
  VuvBitmapElement mDimmer;
  VuvBitmapElement mTargetIcons[kMaxTargets];
  VuvBitmapElement mPostIcons[kMaxPosts];
  VuvHotSpot mPostHotSpots[kMaxPosts];
  VuvBitmapElement mRings[kMaxPosts];
  float mRingTimers[kMaxPosts] = {};
  // The target icons' opacity, 0 .. 255, kept unrounded so that a fade takes the same time at
  // any frame rate.
  float mTargetAlpha[kMaxTargets] = {};
  VuvScreenGroupElement mObjectives;
  VuvTextElement mObjectivesTitle;
  struct ObjectiveRecord {
    VuvBitmapElement marker;
    VuvTextElement text;
  };
  std::unique_ptr<ObjectiveRecord[]> mObjectiveRecords;
  int mObjectiveCount = 0;
  VuvColor mRingColor = VuvColor::GREEN;

 private:
  void Relayout();
  void SetItemSizePosn();
  void ApplyTerrainWindow();
  void ComputeFullMapWindow();
  void Unbind();
  void InitObjectives();
  // The tracked object's game object, its matrix and heading; false when there is none.
  bool Tracked(const GameObject*& object, VekVector3& position, float& heading) const;
  const Team* ViewingTeam() const;
  void UpdateTargetIcons(float dt);
  void UpdatePostIcons();

  Character* mBoundCharacter = nullptr;
  bool mBound = false;
  uint32_t mTerrainTexture = 0;
  float mCentreX[3] = {};
  float mCentreZ[3] = {};
  float mHalfExtent[3] = {125.0f, 125.0f, 125.0f};
  float mScale[3] = {0.004f, 0.004f, 0.004f};
  VekVector3 mTrackedPosition{0.0f, 0.0f, 0.0f};
  float mTrackedHeading = 0.0f;
  bool mSpawnMode = false;
  int mMapMode = kRadar;
};
