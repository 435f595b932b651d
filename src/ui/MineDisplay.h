#pragma once
// MineDisplay: the mine markers, one task per viewport. Placeholder until its display is
// built: the tasks run in the common display frame and draw nothing; it keeps the mines that
// asked for a marker (at most 8, in the order added).

#include "ui/HudDisplay.h"

class EntityMine;

class MineDisplay : public PerViewportDisplay<MineDisplay, HudTask::kMine> {
 public:
  static constexpr int kMaxMarkers = 8;

  // Gives a mine a marker (once; none when all markers are taken).
  static void AddMine(const EntityMine* mine);
  // Takes its marker away; the later ones move up.
  static void RemoveMine(const EntityMine* mine);
  // Empties the markers at the mission start and starts the tasks of the views in use.
  static void Init(int views = 0);
  // Forgets every marker; the tasks go.
  static void Reset();

  static int GetMarkerCount();
  static const EntityMine* GetMarker(int i);
};
