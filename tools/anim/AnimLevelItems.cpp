#include "anim/AnimLevelItems.h"

#include <cstdlib>
#include <vector>

#include "anim/AnimChunkWriter.h"
#include "anim/AnimFixtures.h"
#include "anim/SoldierRig.h"
#include "entity/zephyr/ZephyrFormat.h"

namespace {

// A whole decimal number in [low, high].
bool ParseCount(const std::string& text, int low, int high, int* out) {
  if (text.empty() || text.size() > 6) return false;
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (*end != 0 || value < low || value > high) return false;
  *out = int(value);
  return true;
}

}  // namespace

AnimItemResult WriteAnimationItem(ChunkWriter& w, const std::string& item, std::string* error) {
  if (item == "soldierrig") {
    WriteSoldierRig(w);
    WriteSoldierRigModel(w);
    return AnimItemResult::kWritten;
  }
  const bool skin = item.rfind("skin:", 0) == 0;
  const bool bank = item.rfind("bank:", 0) == 0;
  if (!skin && !bank) return AnimItemResult::kNotAnimation;
  // NAME, then one (skin) or two (bank) counts, separated by colons.
  std::vector<std::string> fields;
  for (size_t at = 5;;) {
    const size_t colon = item.find(':', at);
    fields.push_back(item.substr(at, colon == std::string::npos ? std::string::npos : colon - at));
    if (colon == std::string::npos) break;
    at = colon + 1;
  }
  int joints = 0;
  int frames = 0;
  const bool ok = fields.size() == (skin ? 2u : 3u) && !fields[0].empty() &&
                  ParseCount(fields[1], 1, zephyr::format::kMaxJoints, &joints) &&
                  (skin || ParseCount(fields[2], 1, 65535, &frames));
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
    AddClip(file, MakeSwingClip(name, MakeTreeSkin(joints), frames));
    WriteZaa(w, name, WriteBank(file), nullptr);
  }
  return AnimItemResult::kWritten;
}
