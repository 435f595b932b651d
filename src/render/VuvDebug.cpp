#include "render/VuvDebug.h"

#include "core/VekError.h"

namespace {
VuvDebug::Line sLines[VuvDebug::kMaxLines];
int sLineCount = 0;
}  // namespace

void VuvDebug::DrawLine3D(VekVector3 from, VekVector3 to, VuvColor colour) {
  if (sLineCount >= kMaxLines) return;
  sLines[sLineCount++] = Line{from, to, colour};
}

int VuvDebug::GetLineCount() { return sLineCount; }

const VuvDebug::Line& VuvDebug::GetLine(int index) {
  VEK_ASSERT(index >= 0 && index < sLineCount);
  if (index < 0) index = 0;
  if (index >= kMaxLines) index = kMaxLines - 1;
  return sLines[index];
}

void VuvDebug::EndFrame() { sLineCount = 0; }
