/*
 * Writes a primitive source as one flat chunk. Bodies have no chunk of their own: "DATA" ends each
 * one, and order alone ties the name, parent and transform to it.
 */
#include "tools/collision/CollisionPrimWriter.h"

void WriteCollisionPrimData(ChunkWriter& w, uint32_t kind, float a, float b, float c) {
  w.Begin("DATA");
  w.U32(kind);
  w.F32(a);
  w.F32(b);
  w.F32(c);
  w.End();
}

void WriteCollisionPrimTransform(ChunkWriter& w, const VekVector3& at) {
  w.Begin("XFRM");
  const float rows[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, at.x, at.y, at.z};  // X, Y, Z, position
  for (float f : rows) w.F32(f);
  w.End();
}

void WriteCollisionPrim(ChunkWriter& w, const CollisionPrimSource& source) {
  w.Begin("prim");
  if (!source.model.empty()) {
    w.Begin("INFO");
    w.String(source.model);
    // Written as given, not taken from bodies.size(), so the two may differ.
    w.U32(source.count);
    w.End();
  }
  for (const CollisionPrimBody& body : source.bodies) {
    if (!body.name.empty()) w.Chunk("NAME", body.name);
    if (!body.parent.empty()) w.Chunk("PRNT", body.parent);
    // The point is read through the pointer here, so it must outlive this call.
    if (body.at != nullptr) WriteCollisionPrimTransform(w, *body.at);
    WriteCollisionPrimData(w, body.kind, body.a, body.b, body.c);
  }
  w.End();
}
