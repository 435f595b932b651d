#pragma once
// MineDisplay: the mine markers. Placeholder until the interface is built: it keeps the mines
// that asked for a marker (at most 8, in the order added) and draws nothing.

class EntityMine;

class MineDisplay {
 public:
  static constexpr int kMaxMarkers = 8;

  // Gives a mine a marker (once; none when all markers are taken).
  static void AddMine(const EntityMine* mine);
  // Takes its marker away; the later ones move up.
  static void RemoveMine(const EntityMine* mine);
  // Empties the markers at the mission start.
  static void Init();
  // Forgets every marker.
  static void Reset();

  static int GetMarkerCount();
  static const EntityMine* GetMarker(int i);
};
