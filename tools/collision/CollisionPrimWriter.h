#pragma once
// CollisionPrimWriter: writes "prim" chunks as CollisionBodyPrimitive::Read reads them. A
// source is a model name, the primitive count that "INFO" announces and the bodies in order;
// each body writes its "NAME", "PRNT" and "XFRM" children (those it has) before its "DATA".
//
//   ChunkWriter w;
//   WriteCollisionPrim(w, {"boat", 2, {{"hull", "", nullptr, 4, 1, 2, 3}, ...}});

#include <cstdint>
#include <string>
#include <vector>

#include "tools/chunk/ChunkWriter.h"
#include "core/VekVector3.h"

struct CollisionPrimBody {
  std::string name;    // empty: no "NAME" chunk (the previous name carries over)
  std::string parent;  // empty: no "PRNT" chunk
  const VekVector3* at = nullptr;  // null: no "XFRM" chunk; else identity axes at this point
  uint32_t kind = 0;               // file kind: 0, 1, 3 sphere; 2 cylinder; 4 box
  float a = 0.0f;                  // radius or half extent X
  float b = 0.0f;                  // height or half extent Y
  float c = 0.0f;                  // half extent Z
};

struct CollisionPrimSource {
  std::string model;  // empty: no "INFO" chunk
  uint32_t count = 0;
  std::vector<CollisionPrimBody> bodies;
};

void WriteCollisionPrim(ChunkWriter& w, const CollisionPrimSource& source);
// One "DATA" chunk.
void WriteCollisionPrimData(ChunkWriter& w, uint32_t kind, float a, float b, float c);
// One "XFRM" chunk: the identity axes and a translation.
void WriteCollisionPrimTransform(ChunkWriter& w, const VekVector3& at);
