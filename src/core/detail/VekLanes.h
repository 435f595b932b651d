#pragma once
// Four floats in one vector register, for the matrix code of the math types. A multiply and
// a separate add round in each lane exactly like the scalar a * b + c (the build forbids
// contraction into fused operations), so four-wide code gives the bits of plain float code.

#include <cstring>

#include "core/VekVector4.h"

namespace vek::detail {

typedef float Lanes __attribute__((vector_size(16)));

inline Lanes Load(const VekVector4& v) {
  Lanes l;
  std::memcpy(&l, &v, sizeof l);
  return l;
}

inline void Store(VekVector4& v, Lanes l) { std::memcpy(&v, &l, sizeof l); }

}  // namespace vek::detail
