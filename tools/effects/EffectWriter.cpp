/*
 * Builds effect chunks by passing keys, values and scopes on to a ChunkWriter that it only
 * references, so that writer must outlive it. Opening calls leave a chunk open on the shared
 * writer, and the matching End or EndScope must follow in reverse order. The presets fill an
 * already open emitter scope through the same public calls, using small helpers for the spawner,
 * transformer and geometry parts.
 */
#include "tools/effects/EffectWriter.h"

#include "core/VekHash.h"
#include "effects/EffectKeys.h"

void EffectWriter::Begin(const std::string& name) { BeginHashed(VekHash(name.c_str()).Get()); }

// The header holds the hash as a 4-byte word, not as text, which is why BeginConfig, whose header
// takes a name string, is not used. The "fx__" chunk stays open for the items.
void EffectWriter::BeginHashed(uint32_t fileHash) {
  mOut.Begin("fx__");
  mOut.Begin("NAME");
  mOut.U32(fileHash);
  mOut.End();
}

void EffectWriter::BeginManager(const std::string& manager) {
  mOut.BeginScope(effect_keys::kEffect, {manager});
}

void EffectWriter::BeginParticleEmitter() { mOut.BeginScope(effect_keys::kParticleEmitter); }

void EffectWriter::BeginClass(uint32_t kind, const std::string& name) {
  // Without a name the item carries no values at all, rather than one empty string.
  if (name.empty()) {
    mOut.BeginScope(kind);
  } else {
    mOut.BeginScope(kind, {name});
  }
}

namespace {

namespace k = effect_keys;

// A spawner that spreads particles over a cone along +z, with the given speed and size.
void Spawner(EffectWriter& fx, float speed, float sizeLow, float sizeHigh) {
  fx.BeginScope(k::kSpawner);
  // X and Y range over 0.3 to either side while Z is fixed at 1, which makes the cone: a corner
  // direction leans about 23 degrees from +z.
  fx.BeginScope(k::kSpread);
  fx.Item(k::kPositionX, {-0.3f, 0.3f});
  fx.Item(k::kPositionY, {-0.3f, 0.3f});
  fx.Item(k::kPositionZ, {1.0f});
  fx.EndScope();
  fx.Item(k::kPositionScale, {0.05f});
  // Speeds run from half to the full value: 6 gives 3 to 6.
  fx.Item(k::kVelocityScale, {speed * 0.5f, speed});
  fx.Item(k::kSize, {0, sizeLow, sizeHigh});
  fx.EndScope();
}

// A transformer: the lifetime, a size key towards a size and a colour key fading out.
void Transformer(EffectWriter& fx, float lifetime, float endSize) {
  fx.BeginScope(k::kTransformer);
  fx.Item(k::kLifeTime, {lifetime});
  fx.BeginScope(k::kSize, {0});
  // The size and colour scopes repeat the transformer's own lifetime, so both changes span the
  // particle's whole life. Change the three together.
  fx.Item(k::kLifeTime, {lifetime});
  fx.Item(k::kReach, {endSize});
  fx.EndScope();
  fx.BeginScope(k::kColor, {0});
  fx.Item(k::kLifeTime, {lifetime});
  fx.Item(k::kReach, {255, 255, 255, 0});
  fx.EndScope();
  fx.EndScope();
}

void Geometry(EffectWriter& fx, const char* texture, const char* blend) {
  fx.BeginScope(k::kGeometry);
  fx.Item(k::kType, {"Particle"});
  fx.Item(k::kBlendMode, {blend});
  fx.Item(k::kTexture, {texture});
  fx.EndScope();
}

}  // namespace

// Each branch closes the scopes it opens and leaves the caller's emitter scope open, so the caller
// still has to end it.
bool EffectWriter::ParticlePreset(const std::string& preset) {
  if (preset == "flash") {
    Item(k::kStartDelay, {0.0f});
    Item(k::kBurstDelay, {0.05f});
    Item(k::kBurstCount, {4});
    Item(k::kMaxParticles, {4});
    Item(k::kBoundingRadius, {1.0f});
    Spawner(*this, 2.0f, 0.1f, 0.2f);
    Transformer(*this, 0.08f, 0.4f);
    Geometry(*this, "fx_flash", "Additive");
    return true;
  }
  if (preset == "blast") {
    Item(k::kStartDelay, {0.0f});
    Item(k::kBurstDelay, {0.05f});
    Item(k::kBurstCount, {12});
    Item(k::kMaxParticles, {24});
    Item(k::kBoundingRadius, {6.0f});
    Spawner(*this, 6.0f, 0.5f, 1.0f);
    Transformer(*this, 0.6f, 2.0f);
    Geometry(*this, "fx_fire", "Additive");
    // Opened inside the fire's emitter scope, after the fire's own parts are written; the EndScope
    // below closes just this nested emitter.
    BeginScope(k::kParticleEmitter);  // the smoke that rises beside the fire
    Item(k::kStartDelay, {0.1f});
    Item(k::kBurstDelay, {0.1f});
    Item(k::kBurstCount, {4});
    Item(k::kMaxParticles, {16});
    Spawner(*this, 1.5f, 0.8f, 1.2f);
    Transformer(*this, 2.0f, 3.0f);
    Geometry(*this, "fx_smoke", "Normal");
    EndScope();
    return true;
  }
  if (preset == "splash") {
    // A few pale drops thrown up where rain meets the ground, gone in a third of a second.
    Item(k::kStartDelay, {0.0f});
    Item(k::kBurstDelay, {0.05f});
    Item(k::kBurstCount, {3});
    Item(k::kMaxParticles, {3});
    Item(k::kBoundingRadius, {0.5f});
    Spawner(*this, 1.5f, 0.04f, 0.08f);
    Transformer(*this, 0.3f, 0.15f);
    Geometry(*this, "fx_splash", "Normal");
    return true;
  }
  return false;
}
