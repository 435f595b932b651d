#pragma once
// MapDisplay: the radar, the full map and the spawn screen's post map. Placeholder until its
// display is built: a task in the common display frame that draws nothing and offers no post;
// it keeps the map mode, the spawn mode and the character it was shown for. Level data for it
// is passed over.

#include <cstddef>
#include <cstdint>

#include "ui/HudDisplay.h"

class Character;
class CommandPost;
class GameObject;

class MapDisplay : public PerViewportDisplay<MapDisplay, HudTask::kMap> {
 public:
  // Gives both map displays the terrain's name.
  static void SetTerrainName(const char* name);
  // A character changed team: the display bound to it rebuilds its markers.
  static void ChangeTeams(const Character* character);
  // An object shown on both maps (with its icon when shown) from now on, and no more.
  // (Inline: the gameplay libraries call them without linking the interface.)
  static void AddTargetAll(const GameObject*, bool) {}
  static void RemoveTargetAll(const GameObject*) {}

  // Shows the map for a character (null on a dedicated host), hides it again.
  void Show(const Character* character);
  void Hide(const Character* character);
  bool IsShown() const { return mShown; }
  void SetSpawnMode(bool on) { mSpawnMode = on; }
  bool GetSpawnMode() const { return mSpawnMode; }
  void SetMapMode(int mode) { mMapMode = mode; }
  int GetMapMode() const { return mMapMode; }
  // The post whose icon holds the screen point; null while no icons are drawn.
  CommandPost* GetPost(float x, float y) const;
  // Writes the team's objective texts into a UTF-16 buffer of size bytes (zero-terminated);
  // empty while no objectives are laid out.
  void FillObjectives(uint16_t* buffer, size_t size, int team) const;

 private:
  bool mShown = false;
  bool mSpawnMode = false;
  int mMapMode = 0;
};
