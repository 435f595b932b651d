#pragma once
// EffectWriter: writes effect chunks "fx__" as the effect reader takes them: a header child
// whose first word is the file hash (the VekHash of the file name; particle emitter
// definitions are filed under it), then items each followed by one scope body.
//
//   ChunkWriter w;
//   EffectWriter fx(w);
//   fx.Begin("muzzle_flash");
//     fx.BeginManager("Blur");                       // an "Effect" item: the manager's settings
//       fx.Item(effect_keys::kEnable, {1.0f});
//     fx.EndScope();
//     fx.BeginParticleEmitter();                     // a definition filed as "muzzle_flash"
//       fx.Item(effect_keys::kStartDelay, {0.0f});
//       fx.BeginScope(effect_keys::kSpawner);
//         ...
//       fx.EndScope();
//     fx.EndScope();
//   fx.End();
//
// Keys are the constants of effects/EffectKeys.h; values are floats or strings, as the
// chunk writer's configuration items take them.

#include <cstdint>
#include <initializer_list>
#include <string>

#include "tools/chunk/ChunkWriter.h"

class EffectWriter {
 public:
  explicit EffectWriter(ChunkWriter& out) : mOut(out) {}

  // Opens the "fx__" chunk and writes its header (the file hash of name).
  void Begin(const std::string& name);
  // The same with a raw file hash (0 gives a file without a name).
  void BeginHashed(uint32_t fileHash);
  void End() { mOut.End(); }

  // An "Effect" item naming a manager, and the scope its settings go in.
  void BeginManager(const std::string& manager);
  // A particle emitter definition (it takes the file's name).
  void BeginParticleEmitter();
  // A class of the manager whose name key is kind, named name (none: the file's name).
  void BeginClass(uint32_t kind, const std::string& name = "");

  // Items and nested scopes inside an open scope.
  void Item(uint32_t key, std::initializer_list<ChunkWriter::Value> values = {}) { mOut.Item(key, values); }
  void BeginScope(uint32_t key, std::initializer_list<ChunkWriter::Value> values = {}) {
    mOut.BeginScope(key, values);
  }
  void EndScope() { mOut.EndScope(); }

  ChunkWriter& Raw() { return mOut; }

  // The body of a ready-made particle definition, inside an open particle emitter scope:
  // "flash" (a short bright burst, as at a muzzle), "blast" (a fiery burst with a smoke
  // emitter beside it) or "splash" (a few drops where rain meets the ground). False for another
  // name, with nothing written.
  bool ParticlePreset(const std::string& preset);

 private:
  ChunkWriter& mOut;
};
