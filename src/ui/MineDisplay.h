#pragma once
// MineDisplay: the mine markers, one task per viewport. Above each mine that the viewport's
// player placed and that has a limited life, the task writes the seconds left (rounded up) in
// light blue, faded with distance as every world marker is. A view keeps at most 8 mines, in
// the order added; a further mine gets no marker. A mine reaches the display when it settles
// and leaves it when it goes (the program's mine hook), whatever world is current.
//
// Main thread only.

#include "ui/HudDisplay.h"
#include "ui/elements/VuvGroupElement.h"
#include "ui/elements/VuvTextElement.h"

class EntityMine;

class MineDisplay : public PerViewportDisplay<MineDisplay, HudTask::kMine> {
 public:
  static constexpr int kMaxMarkers = 8;

  MineDisplay();
  ~MineDisplay() override;

  // Gives a mine a marker in every view in use whose player owns it (once per view; none when
  // the view's markers are all taken or the mine never runs out).
  static void AddMine(const EntityMine* mine);
  // Takes its marker away in every view; the later ones move up.
  static void RemoveMine(const EntityMine* mine);
  // Empties the markers at the mission start and starts the tasks of the views in use.
  static void Init(int views = 0);
  // Forgets every marker and releases the texts' glyphs; the tasks go.
  static void Reset();

  bool Update(float dt) override;

  // The markers of a view (0 when it has no task).
  static int GetMarkerCount(int viewport = 0);
  static const EntityMine* GetMarker(int i, int viewport = 0);

  VuvScreenGroupElement mMarkerGroups[kMaxMarkers];
  VuvTextElement mMarkerTexts[kMaxMarkers];

 private:
  void Empty();

  int mCount = 0;
  const EntityMine* mMines[kMaxMarkers] = {};
};
