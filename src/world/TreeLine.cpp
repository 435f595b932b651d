/*
 * Turns tree-line blocks into placed objects in two stages. CreateTreeLine pairs each Path item
 * with the block that follows it, and CreateTreeLineOnPath reads that block's settings to the end
 * before it walks the path's points, handing one class and one matrix a step to the installed
 * SkyEntityHooks. The path must therefore be in the path list, and the hooks installed, before the
 * block is read; otherwise nothing is built.
 */
#include "world/TreeLine.h"

#include "core/VekError.h"
#include "core/VekMatrix.h"
#include "core/VekMemChunk.h"
#include "core/VekRandom.h"
#include "render/VuvPath.h"
#include "world/PropFormat.h"
#include "world/SkyDome.h"

void TreeLine::CreateTreeLine(VekMemChunk& block) {
  while (block.HasNextChild()) {
    VekMemChunk child = block.ReadNextChild();
    if (!child.IsValid()) break;
    const propkey::Item item = propkey::ReadItem(child);
    if (item.key != propkey::kPath) continue;
    const uint32_t pathHash = child.Read32();
    VekMemChunk pathBlock;
    if (!propkey::NextBlock(block, pathBlock)) {
      VEK_WARN("props: a Path item without its block");
      break;
    }
    CreateTreeLineOnPath(pathHash, pathBlock);
  }
}

void CreateTreeLineOnPath(uint32_t pathHash, VekMemChunk& block) {
  float spacing = TreeLine::kDefaultSpacing;
  bool flip = false;
  uint32_t classes[TreeLine::kMaxClasses];
  uint32_t numClasses = 0;
  const SkyEntityHooks* hooks = SkyEntityHooks::sInstalled;
  while (block.HasNextChild()) {
    VekMemChunk child = block.ReadNextChild();
    if (!child.IsValid()) break;
    const propkey::Item item = propkey::ReadItem(child);
    switch (item.key) {
      case propkey::kDistance:
        spacing = child.ReadFloat();
        break;
      case propkey::kTreeClass: {
        const uint32_t classHash = child.Read32();
        // Unknown classes never enter the list, so a line with no usable class has numClasses 0
        // and skips the modulo below.
        if (hooks == nullptr || hooks->hasClass == nullptr || !hooks->hasClass(classHash)) break;
        if (numClasses == TreeLine::kMaxClasses) {
          VEK_WARN("props: more than %d tree classes on a line; 0x%08x ignored", TreeLine::kMaxClasses, classHash);
          break;
        }
        classes[numClasses++] = classHash;
        break;
      }
      case propkey::kFlip:
        flip = true;
        break;
      default:
        break;
    }
  }
  const VuvPath* path = VuvPath::_PathList.Find(pathHash);
  if (path == nullptr || path->GetNumPoints() < 1) return;
  if (!(spacing > 0.0f)) {
    VEK_WARN("props: a tree line spacing of %g m never advances; no line on path 0x%08x", double(spacing), pathHash);
    return;
  }
  const VekVector3 up(0.0f, 1.0f, 0.0f);
  VekVector3 cur = *path->GetPointPosition(0);
  int steps = 0;
  for (int i = 1; i < path->GetNumPoints(); ++i) {
    const VekVector3 p = *path->GetPointPosition(i);
    // The walk heads straight from where it stands to the next point and carries any remainder
    // over the corner. With spacing 18 and points 50 m apart it steps to 18 and 36, building at 9
    // and 27, and the last 14 m count towards the next point.
    while (SquaredLength(p - cur) > spacing * spacing) {
      if (steps++ == TreeLine::kMaxSteps) {
        VEK_WARN("props: the tree line on path 0x%08x stops after %d steps of %g m", pathHash,
                 TreeLine::kMaxSteps, double(spacing));
        return;
      }
      const VekVector3 dir = (p - cur) / Length(p - cur);
      if (numClasses != 0) {
        const VekVector3 centre = cur + (dir * spacing) * 0.5f;
        // Crossing with up keeps the object upright on a slope; flip turns it half round, as x and
        // z both change sign.
        const VekVector3 side = CrossProduct(dir, up) * (flip ? -1.0f : 1.0f);
        const VekVector3 z = Normalize(side);
        const VekVector3 x = Normalize(CrossProduct(up, side));
        const VekVector3 y = CrossProduct(z, x);
        const uint32_t pick = VekRandom::_Global.GetUInt32() % numClasses;
        if (hooks->build != nullptr) hooks->build(classes[pick], VekMatrix(x, y, z, centre));
      }
      cur = cur + dir * spacing;
    }
  }
}
