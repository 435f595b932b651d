#include "ui/MineDisplay.h"

#include <algorithm>

namespace {

const EntityMine* sMarkers[MineDisplay::kMaxMarkers] = {};
int sCount = 0;

}  // namespace

void MineDisplay::AddMine(const EntityMine* mine) {
  if (mine == nullptr || sCount >= kMaxMarkers) return;
  if (std::find(sMarkers, sMarkers + sCount, mine) != sMarkers + sCount) return;
  sMarkers[sCount++] = mine;
}

void MineDisplay::RemoveMine(const EntityMine* mine) {
  const auto end = sMarkers + sCount;
  const auto at = std::find(sMarkers, end, mine);
  if (at == end) return;
  std::copy(at + 1, end, at);
  sMarkers[--sCount] = nullptr;
}

void MineDisplay::Init(int views) {
  std::fill(sMarkers, sMarkers + kMaxMarkers, nullptr);
  sCount = 0;
  for (int v = 0; v < views && v < kViewports; ++v) {
    if (sInstance[v]) sInstance[v]->Activate(HudTask::kMine);
  }
}

void MineDisplay::Reset() {
  std::fill(sMarkers, sMarkers + kMaxMarkers, nullptr);
  sCount = 0;
  Destroy();
}

int MineDisplay::GetMarkerCount() { return sCount; }

const EntityMine* MineDisplay::GetMarker(int i) { return i >= 0 && i < sCount ? sMarkers[i] : nullptr; }
