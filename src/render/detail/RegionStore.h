#pragma once
// The regions the renderer's factories made during a game state, deleted at its end.

#include <memory>
#include <vector>

class VuvRegion;

namespace vuv::detail {
std::vector<std::unique_ptr<VuvRegion>>& CreatedRegions();
}  // namespace vuv::detail
