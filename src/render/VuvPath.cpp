#include "render/VuvPath.h"

#include <memory>

#include "core/VekNotBuilt.h"

namespace {
std::vector<std::unique_ptr<VuvPath>> gPaths;
}

void VuvPath::ReadData(VekFileChunk&) { VEK_NOT_BUILT("VuvPath::ReadData"); }
void VuvPath::ClearPaths() { gPaths.clear(); }

const VuvPath* VuvPath::Add(uint32_t nameHash, std::vector<VekVector3> points) {
  auto path = std::make_unique<VuvPath>();
  path->mName = nameHash;
  path->mPoints = std::move(points);
  gPaths.push_back(std::move(path));
  return gPaths.back().get();
}

const VuvPath* VuvPath::List::Find(uint32_t nameHash) {
  for (const auto& path : gPaths) {
    if (path->mName == nameHash) return path.get();
  }
  return nullptr;
}
