/*
 * Creates shared paths without throwing on failed allocation, and deletes each when its last
 * reference is released.
 */
#include "ai/AIPath.h"

#include <new>

AIPath* AIPath::Create() { return new (std::nothrow) AIPath(); }

void AIPath::PopHead() {
  if (!mNodes.empty()) mNodes.erase(mNodes.begin());
}

void AIPath::AddReference() {
  if (mReferences < kMaxReferences) ++mReferences;
}

void AIPath::Release() {
  if (--mReferences <= 0) delete this;
}
