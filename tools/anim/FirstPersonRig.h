#pragma once
// The first-person view model's data: a model of two forearms and a rifle, skinned to the
// joints "bone_root", "hp_camera", "hp_weapons", "forearm_l" and "forearm_r" (all at the model
// origin), and the animation resource that poses it: the same joints as a skin ("zaf_") and a
// bank ("zaa_") with one short clip for every first-person animation name. The boxes sit
// below and ahead of the camera once the view model's offset has turned them round, so the
// rifle shows in the lower right of the view.

#include <string>
#include <vector>

#include "tools/anim/ZephyrSkinWriter.h"

class ChunkWriter;

// The joints of the first-person rig, in skin order.
SkinDesc MakeFirstPersonSkin();
// The distinct clip names of the 59 first-person animations.
std::vector<std::string> FirstPersonClipNames();
// A level's "skel" and "modl" named name, drawn with texture.
void WriteFirstPersonModel(ChunkWriter& w, const std::string& name, const std::string& texture);
// The animation resource named name: "zaf_" and "zaa_" with every clip of FirstPersonClipNames
// (frames frames each; the forearms rise a little over the clip). Names in skip are left out.
void WriteFirstPersonAnimation(ChunkWriter& w, const std::string& name, int frames = 8,
                               const std::vector<std::string>& skip = {});
