/*
 * Turns an item string such as "skin:arm:12" into level chunks. WriteAnimationItem tries the item
 * kinds in turn by their prefix, checks the fields after it and hands them to the writer for that
 * kind. The checks come before the first write, so kBad leaves the chunk writer untouched and sets
 * error, while kNotAnimation sets nothing. error must point at a string, since it is written
 * without a null test.
 */
#include "tools/anim/AnimLevelItems.h"

#include <vector>

#include "tools/anim/AnimChunkWriter.h"
#include "tools/anim/AnimFixtures.h"
#include "tools/anim/FirstPersonRig.h"
#include "tools/anim/GorvakRig.h"
#include "tools/anim/SoldierRig.h"
#include "tools/anim/WalkerRig.h"
#include "tools/chunk/ItemFields.h"
#include "tools/render/ModelWriter.h"
#include "tools/render/SkeletonWriter.h"
#include "anim/ZephyrFormat.h"

namespace {

// The skeleton, model, skin and bank share one name. The hp_ bones lie 1.5 to either side of the
// leaf along z and exist in the skeleton and model, not in the skin or its clip.
void WriteDoorRig(ChunkWriter& w, const std::string& name, const std::string& texture) {
  WriteSkeleton(w, SkeletonDesc{name,
                                {{"root", "", BoneAt(0.0f, 0.0f, 0.0f)},
                                 {"leaf", "root", BoneAt(0.0f, 0.0f, 0.0f)},
                                 {"hp_front", "", BoneAt(0.0f, 0.0f, 1.5f)},
                                 {"hp_back", "", BoneAt(0.0f, 0.0f, -1.5f)}}});
  ModelBox leaf;
  leaf.min = {-1.25f, 0.0f, -0.1f};
  leaf.max = {1.25f, 2.5f, 0.1f};
  leaf.bone = "leaf";
  WriteBoxModel(w, name, {leaf}, {"root", "leaf", "hp_front", "hp_back"}, texture, true);
  BankFile bank;
  // The leaf is 2.5 high and rises 2.6, so its lower edge ends 0.1 above where its top began.
  AddClip(bank, MakeSlideClip("open", 30, VekVector3{0.0f, 2.6f, 0.0f}));
  WriteZaf(w, name, WriteSkin(MakeDoorSkin()));
  WriteZaa(w, name, WriteBank(bank), nullptr);
}

}  // namespace

AnimItemResult WriteAnimationItem(ChunkWriter& w, const std::string& item, std::string* error) {
  if (item == "soldierrig") {
    WriteSoldierRig(w);
    WriteSoldierRigModel(w);
    return AnimItemResult::kWritten;
  }
  // rfind from position 0 can match only at the start, so it works as a prefix test, and the
  // "skin:" test further down cannot match inside this prefix.
  if (item.rfind("soldierskin:", 0) == 0) {
    const size_t colon = item.find(':', 12);
    // With "soldierskin:a:b" the prefix is 12 long and the colon is at 13, giving "a" and "b". An
    // empty field or a further colon is refused.
    if (colon == std::string::npos || colon == 12 || colon + 1 == item.size() ||
        item.find(':', colon + 1) != std::string::npos) {
      *error = item + ": expected soldierskin:MODEL:TEXTURE";
      return AnimItemResult::kBad;
    }
    WriteSoldierRigSkin(w, item.substr(12, colon - 12), item.substr(colon + 1));
    return AnimItemResult::kWritten;
  }
  if (item.rfind("walkerrig:", 0) == 0) {
    const std::string name = item.substr(10);
    if (name.empty() || name.find(':') != std::string::npos) {
      *error = item + ": expected walkerrig:NAME";
      return AnimItemResult::kBad;
    }
    WriteWalkerRig(w, name);
    return AnimItemResult::kWritten;
  }
  if (item.rfind("gorvakrig:", 0) == 0) {
    const std::string name = item.substr(10);
    if (name.empty() || name.find(':') != std::string::npos) {
      *error = item + ": expected gorvakrig:NAME";
      return AnimItemResult::kBad;
    }
    WriteGorvakRig(w, name);
    return AnimItemResult::kWritten;
  }
  if (item.rfind("fpmodel:", 0) == 0 || item.rfind("fpanimation:", 0) == 0) {
    // The third letter tells the two kinds apart: "fpmodel" has an m there, "fpanimation" an a.
    const bool model = item[2] == 'm';
    const size_t start = model ? 8 : 12;
    const size_t colon = item.find(':', start);
    const bool ok = model ? colon != std::string::npos && colon > start && colon + 1 < item.size()
                          : item.size() > start && colon == std::string::npos;
    if (!ok) {
      *error = item + (model ? ": expected fpmodel:NAME:TEXTURE" : ": expected fpanimation:NAME");
      return AnimItemResult::kBad;
    }
    if (model) {
      WriteFirstPersonModel(w, item.substr(start, colon - start), item.substr(colon + 1));
    } else {
      WriteFirstPersonAnimation(w, item.substr(start));
    }
    return AnimItemResult::kWritten;
  }
  if (item.rfind("doorrig:", 0) == 0) {
    const size_t colon = item.find(':', 8);
    if (colon == std::string::npos || colon == 8 || colon + 1 == item.size()) {
      *error = item + ": expected doorrig:NAME:TEXTURE";
      return AnimItemResult::kBad;
    }
    WriteDoorRig(w, item.substr(8, colon - 8), item.substr(colon + 1));
    return AnimItemResult::kWritten;
  }
  const bool skin = item.rfind("skin:", 0) == 0;
  const bool bank = item.rfind("bank:", 0) == 0;
  if (!skin && !bank) return AnimItemResult::kNotAnimation;
  // NAME, then one (skin) or two (bank) counts, separated by colons.
  std::vector<std::string> fields;
  // Splits at every colon and keeps empty fields: "bank:arm:12:30" gives "arm", "12" and "30".
  // Both prefixes are 5 long.
  for (size_t at = 5;;) {
    const size_t colon = item.find(':', at);
    fields.push_back(item.substr(at, colon == std::string::npos ? std::string::npos : colon - at));
    if (colon == std::string::npos) break;
    at = colon + 1;
  }
  int joints = 0;
  int frames = 0;
  // The field count is tested first, so fields[1] and, for a bank, fields[2] exist when they are
  // read.
  const bool ok = fields.size() == (skin ? 2u : 3u) && !fields[0].empty() &&
                  item_fields::ParseCount(fields[1], 1, zephyr::format::kMaxJoints, &joints) &&
                  (skin || item_fields::ParseCount(fields[2], 1, 65535, &frames));
  if (!ok) {
    *error = item + (skin ? ": expected skin:NAME:JOINTS with 1 to 64 joints"
                          : ": expected bank:NAME:JOINTS:FRAMES with 1 to 64 joints and 1 to "
                            "65535 frames");
    return AnimItemResult::kBad;
  }
  const std::string& name = fields[0];
  if (skin) {
    WriteZaf(w, name, WriteSkin(MakeTreeSkin(joints)));
  } else {
    BankFile file;
    // The swing is built on the same tree that a skin item with this joint count writes, so the
    // joint names match.
    AddClip(file, MakeSwingClip(name, MakeTreeSkin(joints), frames));
    WriteZaa(w, name, WriteBank(file), nullptr);
  }
  return AnimItemResult::kWritten;
}
