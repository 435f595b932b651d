#pragma once
// PE_ChunkLoader: reads particle emitter definitions from scopes of the effect chunk.
//
// Every scope reader loops over its items and dispatches on the key; unknown keys and keys a
// scope does not accept are passed over, and so (with a warning) is an item holding a value
// that is not a finite number; later items overwrite earlier ones, and a key that
// opens a nested scope takes the scope that follows its item. The format nests (next
// definitions, per-particle emitters, next keys): nesting deeper than kMaxDepth is cut with a
// warning and the deeper scope is passed over, so data cannot exhaust the stack.

#include "effects/ParticleSpawner.h"
#include "effects/ParticleTransformer.h"

class ParticleEmitterClass;
struct ParticleGeometry;
class VekConfig;

class PE_ChunkLoader {
 public:
  static constexpr int kMaxDepth = 32;

  // A new definition read from the emitter scope; the caller owns it.
  static ParticleEmitterClass* Read(VekConfig& config) { return LoadEmitter(config); }
  static ParticleEmitterClass* LoadEmitter(VekConfig& config);

  static void LoadSpawner(ParticleSpawner& spawner, VekConfig& config);
  static void LoadTransformer(ParticleTransformer& transformer, VekConfig& config);
  static void LoadGeometry(ParticleGeometry& geometry, VekConfig& config);
  static void LoadSpreadData(ParticleSpawner::SpreadData& spread, VekConfig& config);
  static void LoadRotationData(ParticleSpawner::RotationData& rotation, VekConfig& config);
  static ParticleTransformer::ColorTransformer* LoadColorTrans(VekConfig& config);
  static ParticleTransformer::SizeTransformer* LoadSizeTrans(VekConfig& config);
  static ParticleTransformer::RotationTransformer* LoadRotationTrans(VekConfig& config);
  static ParticleTransformer::PositionTransformer* LoadPositionTrans(VekConfig& config);
};
