#pragma once
// HintManager: the AI hints of the level, filed in a position grid over X and Z (-1024 to 1024),
// and the requests the helpers make for hints of one kind near a point. Lives for one game state:
// AIUtil::Init calls Initialize (which sizes the hint pool), level loading adds hints, AIUtil::
// Reset forgets them. Requests return hints in the grid's visiting order, unsorted; a request
// with a controller skips hints reserved within the last 4 s. Host world only, main thread.

#include <cstdint>

#include "core/VekVector3.h"

class BaseHint;
class CommandPost;
class CoverHint;
class JetJumpHint;
class LandHint;
class MinefieldHint;
class PatrolHint;
class SnipeHint;
class UnitController;

class HintManager {
 public:
  static constexpr int kPatrolScratch = 50;
  static constexpr float kPatrolRange = 300.0f;

  static int32_t gAttackingTeam;        // 1 after Initialize
  static int32_t gAttackerSnipeRange;   // 140 after Initialize
  static int32_t gDefenderSnipeRange;   // 140 after Initialize

  static void Initialize();
  static void Reset();
  static void SetAttackingTeam(int team) { gAttackingTeam = team; }

  // Files a hint (the manager keeps it): a land hint without a post takes the nearest post; a
  // minefield is filed with its radius, every other kind with radius 1. Without a grid (no
  // Initialize) the hint is given back to the pool with a warning.
  static void AddHint(BaseHint* hint);
  static int GetHintCount();

  static int RequestCoverHints(const UnitController* ctrl, const VekVector3& centre, int range,
                               int max, const BaseHint** out);
  static int RequestJetJumpHints(const UnitController* ctrl, const VekVector3& centre, int range,
                                 int max, const BaseHint** out);
  // Drops fields whose post exists and where the controller's team may not spawn.
  static int RequestMinefieldHints(const UnitController* ctrl, const VekVector3& centre,
                                   int range, int max, const BaseHint** out);
  // Keeps hints with a post the team may (enemy false) or may not (enemy true) spawn at, not
  // higher than the centre.
  static int RequestLandHints(const UnitController* ctrl, const VekVector3& centre, int range,
                              int max, const BaseHint** out, bool enemy);
  // Mode 0 only with anyMode; mode 1 for attackers, mode 2 for defenders; other modes always.
  static int RequestSnipeHints(const UnitController* ctrl, const VekVector3& centre, int range,
                               int max, bool anyMode, const BaseHint** out);
  // The post's patrol hints among the first kPatrolScratch within kPatrolRange of it.
  static int RequestPatrolHints(const UnitController* ctrl, const CommandPost* post, int max,
                                const BaseHint** out);
};
