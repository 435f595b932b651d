#pragma once
// Generated animation data for tests, benchmarks and the demo: a branching skeleton of any
// size up to 64 joints and a clip that swings every joint of it; a door's two-joint rig and a
// clip that slides its leaf.

#include <string>

#include "tools/anim/ZephyrBankWriter.h"
#include "tools/anim/ZephyrSkinWriter.h"

// A rotation of angle radians about a (normalised) axis.
VekQuaternion AxisAngle(const VekVector3& axis, float angle);

// jointCount joints: "root" at index 0, then "joint1", "joint2", ...; joint i hangs from
// joint (i - 1) / 2, with a bind rotation and an offset that differ per joint. One joint set
// of the first joints.
SkinDesc MakeTreeSkin(int jointCount);

// A clip named name over frames frames: every joint of the skin swings about its own axis
// around its bind rotation; the root also travels forward (translation streams), the other
// joints keep their bind offsets (no translation streams).
ClipSamples MakeSwingClip(const std::string& name, const SkinDesc& skin, int frames);

// A door's rig: "root" at the origin and its child "leaf" at the origin, no bind rotations.
SkinDesc MakeDoorSkin();
// A clip named name over frames frames of the door's rig: "leaf" slides evenly from the
// origin to travel; "root" stays.
ClipSamples MakeSlideClip(const std::string& name, int frames, const VekVector3& travel);
