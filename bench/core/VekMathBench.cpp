// Cost of the hot math paths: table sine and cosine, matrix products (the engine's and the
// port layer's), the rigid and general inverses, and the ocean's per-frame inverse FFT.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/VekFourier.h"
#include "core/VekMath.h"
#include "core/VekMatrix.h"
#include "core/VekQuaternion.h"
#include "core/BXMatrix.h"

namespace {

void BM_TableSinCos(benchmark::State& state) {
  float angle = -3.0f;
  for (auto _ : state) {
    float s;
    float c;
    VekMath::SinCos(&s, &c, angle);
    benchmark::DoNotOptimize(s);
    benchmark::DoNotOptimize(c);
    // Gives each call a new angle: after 6,000 iterations it has gone from -3 to about 3. It isn't
    // wrapped, so longer runs go on to larger angles.
    angle += 0.001f;
  }
}
BENCHMARK(BM_TableSinCos);

// The matrix benchmarks all start from these values, so their times differ by the operation and
// not by the input.
VekMatrix SomeRigidMatrix() {
  VekMatrix m;
  m.SetRotateArbitraryAxis(0.9f, VekVector3(0.3f, 1.0f, -0.2f));
  m.SetTranslation(VekVector3(12.0f, -3.0f, 40.0f));
  return m;
}

void BM_MatrixProduct(benchmark::State& state) {
  VekMatrix a = SomeRigidMatrix();
  const VekMatrix b = SomeRigidMatrix().GetInverseFast();
  for (auto _ : state) {
    // Tells the compiler that `a` may have changed, which is why `a` isn't const. Otherwise the
    // product could be computed once, outside the loop.
    benchmark::DoNotOptimize(a);
    VekMatrix p = a * b;
    benchmark::DoNotOptimize(p);
  }
}
BENCHMARK(BM_MatrixProduct);

void BM_PortMatrixProduct(benchmark::State& state) {
  // The same two operands as in BM_MatrixProduct, converted before the loop so that ToD3DX isn't
  // timed.
  BXMatrix44 a = SomeRigidMatrix().ToD3DX();
  const BXMatrix44 b = SomeRigidMatrix().GetInverseFast().ToD3DX();
  BXMatrix44 out;
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    bxMatrixMultiply44(&out, &a, &b);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_PortMatrixProduct);

void BM_InverseFast(benchmark::State& state) {
  VekMatrix m = SomeRigidMatrix();
  for (auto _ : state) {
    benchmark::DoNotOptimize(m);
    VekMatrix inv = m.GetInverseFast();
    benchmark::DoNotOptimize(inv);
  }
}
BENCHMARK(BM_InverseFast);

void BM_InverseGeneral(benchmark::State& state) {
  VekMatrix m = SomeRigidMatrix();
  for (auto _ : state) {
    benchmark::DoNotOptimize(m);
    VekMatrix inv = m.GetInverse();
    benchmark::DoNotOptimize(inv);
  }
}
BENCHMARK(BM_InverseGeneral);

void BM_QuaternionSlerp(benchmark::State& state) {
  // Both have unit length, the first from 0.01 + 0.04 + 0.09 + 0.86 = 1. Their dot product is
  // about 0.81, so they are neither parallel nor opposite.
  const VekQuaternion a(0.1f, 0.2f, 0.3f, 0.927362f);
  const VekQuaternion b(-0.5f, 0.1f, 0.2f, 0.836660f);
  float t = 0.0f;
  for (auto _ : state) {
    VekQuaternion q = Interpolate(a, b, t);
    benchmark::DoNotOptimize(q);
    t = t < 1.0f ? t + 0.01f : 0.0f;
  }
}
BENCHMARK(BM_QuaternionSlerp);

// The ocean's frame: an unscaled inverse 2D transform of an N x N spectrum.
void BM_OceanInverseFFT(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<VekComplex> data(static_cast<size_t>(n) * n, VekComplex{0.25f, -0.5f});
  for (auto _ : state) {
    VekFourier::InvFFT2D(data.data(), n, n, false);
    benchmark::DoNotOptimize(data.data());
    // Makes the compiler treat the memory behind the pointer as read, so the transform's writes
    // must stay.
    benchmark::ClobberMemory();
  }
  // Items are grid points: N = 256 counts 65,536 for each transform.
  state.SetItemsProcessed(state.iterations() * n * n);
}
BENCHMARK(BM_OceanInverseFFT)->Arg(64)->Arg(128)->Arg(256);

}  // namespace
