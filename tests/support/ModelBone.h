#pragma once
// A bone of a code-built model, by names: placed in model space at a point, hung from a parent
// ("" for a root).

#include "core/VekHash.h"
#include "core/VekVector3.h"
#include "render/VuvModel.h"

inline VuvModel::Info::Bone ModelBone(const char* name, const VekVector3& at, const char* parent) {
  VuvModel::Info::Bone b;
  b.key = VekTEMPHash(name);
  b.matrix.Reset();
  b.matrix.SetTranslation(at);
  b.parent = *parent ? VekTEMPHash(parent) : 0;
  return b;
}
