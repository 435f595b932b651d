/*
 * Writes small particle emitter definitions as chunk items, reads them back through
 * PE_ChunkLoader::Read and checks the fields of the resulting ParticleEmitterClass. Load is the
 * shared path: it sets the number of views, has the items written and parsed, and hands the
 * definition to the test. Scope nests items under a key, and Expect compares a RandomRange part by
 * part. A table covers value conversions, defaults and nesting, and the tests after it feed input
 * the loader must cut or refuse. Those capture the log before loading, since a refusal shows both
 * as a setting left alone and as a warning.
 */
#include "effects/PE_ChunkLoader.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>

#include "core/VekConfig.h"
#include "effects/EffectKeys.h"
#include "effects/ParticleEmitterClass.h"
#include "support/ConfigChunkFile.h"
#include "support/LogCapture.h"
#include "view/CameraManager.h"

namespace k = effect_keys;

namespace {

using Write = std::function<void(ChunkWriter&)>;

// One definition read from an emitter scope of the writer's items.
std::unique_ptr<ParticleEmitterClass> Load(const Write& items, int views = 1) {
  // The view count has to be set before the read, because the loader scales the particle limit and
  // burst delay by it. It is global state, so it goes back to 1 after the read; otherwise a
  // two-view case would change the numbers of the cases after it.
  CameraManager::Instance().SetNumCameras(views);
  std::unique_ptr<ParticleEmitterClass> loaded;
  ReadConfigChunkFile("fx__", "test", items, [&loaded](VekFileChunk& chunk) {
    VekConfig config(&chunk);
    // Read returns a raw pointer that the unique_ptr takes over. The config exists only inside
    // this callback, while the definition is used after it. If the callback never ran, the result
    // would stay null, which is why callers assert on it first.
    loaded.reset(PE_ChunkLoader::Read(config));
  });
  CameraManager::Instance().SetNumCameras(1);
  return loaded;
}

// A range is held as its lowest value plus a span, so the items 0.5 and 0.2 become base 0.2 and
// span 0.3 whatever their order. Equal or single values give span 0 and random false. The float
// comparison allows for the rounding of that subtraction.
void Expect(const RandomRange& r, float base, float span, bool random, const char* what) {
  EXPECT_FLOAT_EQ(r.base, base) << what;
  EXPECT_FLOAT_EQ(r.span, span) << what;
  EXPECT_EQ(r.random, random) << what;
}

// A scope under the key holding the items.
void Scope(ChunkWriter& w, uint32_t key, const Write& items, std::initializer_list<ChunkWriter::Value> values = {}) {
  // The values belong to the scope itself, not to its items; a transformer list carries its slot
  // number there.
  w.BeginScope(key, values);
  items(w);
  w.EndScope();
}

}  // namespace

TEST(ParticleDefinitions, ParticleDefinitionValueCases) {
  using D = const ParticleEmitterClass&;
  // One definition to write, the number of views to load it under, and the check of the result. In
  // the spawner's size and colour items the first number is a slot, so {0, 0.5, 1.5} is slot 0
  // with the range 0.5 to 1.5.
  struct Case {
    const char* what;
    int views;
    Write write;
    std::function<void(D)> check;
  } cases[] = {
      {"range of two values", 1, [](ChunkWriter& w) { w.Item(k::kStartDelay, {0.5f, 0.2f}); },
       [](D d) { Expect(d.startDelay, 0.2f, 0.3f, true, "start delay"); }},
      {"equal values fixed", 1, [](ChunkWriter& w) { w.Item(k::kStartDelay, {0.5f, 0.5f}); },
       [](D d) { Expect(d.startDelay, 0.5f, 0.0f, false, "start delay"); }},
      {"slot range fixed", 1,
       [](ChunkWriter& w) { Scope(w, k::kSpawner, [](ChunkWriter& s) { s.Item(k::kSize, {0, 0.7f}); }); },
       [](D d) { Expect(d.spawner.size, 0.7f, 0.0f, false, "size"); }},
      {"slot range random", 1,
       [](ChunkWriter& w) { Scope(w, k::kSpawner, [](ChunkWriter& s) { s.Item(k::kSize, {0, 0.5f, 1.5f}); }); },
       [](D d) { Expect(d.spawner.size, 0.5f, 1.0f, true, "size"); }},
      {"colour scale", 1, [](ChunkWriter& w) { w.Item(k::kAlpha, {255}); },
       [](D d) { Expect(d.color[3], 1.0f, 0.0f, false, "alpha"); }},
      {"two views", 2,
       [](ChunkWriter& w) {
         // With two views the particle limit is halved and the burst delay doubled: 40 becomes 20
         // and 0.1 becomes 0.2. Ranges scale at both ends, so 10 to 30 in the next case becomes
         // base 5, span 10.
         w.Item(k::kMaxParticles, {40});
         w.Item(k::kBurstDelay, {0.1f});
       },
       [](D d) {
         Expect(d.maxParticles, 20.0f, 0.0f, false, "max");
         Expect(d.burstDelay, 0.2f, 0.0f, false, "delay");
       }},
      {"two views range", 2, [](ChunkWriter& w) { w.Item(k::kMaxParticles, {10, 30}); },
       [](D d) { Expect(d.maxParticles, 5.0f, 10.0f, true, "max"); }},
      {"two views unlimited", 2,
       [](ChunkWriter& w) {
         // A limit of -1 means unlimited and must not be halved to -0.5. The delay is still
         // doubled, 0.3 to 0.6.
         w.Item(k::kMaxParticles, {-1});
         w.Item(k::kBurstDelay, {0, 0.3f});
       },
       [](D d) {
         Expect(d.maxParticles, -1.0f, 0.0f, false, "max");
         Expect(d.burstDelay, 0.0f, 0.6f, true, "delay");
       }},
      {"burst delay fix-up", 1,
       [](ChunkWriter& w) {
         // No particle limit together with no delay between bursts is replaced by a random delay
         // of 0.1 to 0.2. A delay of 0 stays as it is when the limit is not -1.
         w.Item(k::kMaxParticles, {-1});
         w.Item(k::kBurstDelay, {0});
       },
       [](D d) { Expect(d.burstDelay, 0.1f, 0.1f, true, "delay"); }},
      {"LOD record by radius", 1, [](ChunkWriter& w) { w.Item(k::kBoundingRadius, {20}); },
       [](D d) { EXPECT_EQ(d.lodSize, ParticleEmitterClass::kLodMedium); }},
      {"large LOD", 1, [](ChunkWriter& w) { w.Item(k::kBoundingRadius, {20.5f}); },
       [](D d) { EXPECT_EQ(d.lodSize, ParticleEmitterClass::kLodLarge); }},
      {"small LOD", 1, [](ChunkWriter& w) { w.Item(k::kBoundingRadius, {5}); },
       [](D d) { EXPECT_EQ(d.lodSize, ParticleEmitterClass::kLodSmall); }},
      {"defaults", 1, [](ChunkWriter&) {},
       [](D d) {
         // The default radius of 5 lies in the small class. The cases above fix the edges: 20 is
         // still medium and 20.5 is large.
         EXPECT_EQ(d.boundingRadius, 5.0f);
         EXPECT_EQ(d.lodSize, ParticleEmitterClass::kLodSmall);
         Expect(d.startDelay, 0.0f, 0.0f, false, "start delay");
         Expect(d.maxParticles, 0.0f, 0.0f, false, "max");
         EXPECT_EQ(d.transformer.lifetime, 0.0f);
         Expect(d.spawner.color[0], 0.9f, 0.1f, true, "red");
         Expect(d.spawner.rotationVelocity, -50.0f, 100.0f, true, "spin");
       }},
      {"partial spread", 1,
       [](ChunkWriter& w) {
         // The spread scope alone selects the shape, and only y is given. The other two axes must
         // come out with their defaults, x random from 0 to 1 and z fixed at 1.5.
         Scope(w, k::kSpawner, [](ChunkWriter& s) {
           Scope(s, k::kSpread, [](ChunkWriter& p) { p.Item(k::kPositionY, {2}); });
         });
       },
       [](D d) {
         EXPECT_EQ(d.spawner.shape, ParticleSpawner::kSpread);
         Expect(d.spawner.shapeBlock.entry[0], 0.0f, 1.0f, true, "x");
         Expect(d.spawner.shapeBlock.entry[1], 2.0f, 0.0f, false, "y");
         Expect(d.spawner.shapeBlock.entry[2], 1.5f, 0.0f, false, "z");
       }},
      {"Hue after Vuv", 1,
       [](ChunkWriter& w) {
         // Both items fill the same colour ranges, and the later one decides whether they are read
         // as HSV. Hue is scaled by 255 like the other channels: 51 / 255 = 0.2.
         Scope(w, k::kSpawner, [](ChunkWriter& s) {
           s.Item(k::kVuv, {0, 255});
           s.Item(k::kHue, {0, 51});
         });
       },
       [](D d) {
         EXPECT_TRUE(d.spawner.hsv);
         Expect(d.spawner.color[0], 0.2f, 0.0f, false, "hue");
       }},
      {"Vuv after Hue", 1,
       [](ChunkWriter& w) {
         Scope(w, k::kSpawner, [](ChunkWriter& s) {
           s.Item(k::kHue, {0, 51});
           s.Item(k::kVuv, {0, 255});
         });
       },
       [](D d) { EXPECT_FALSE(d.spawner.hsv); }},
      {"key lifetime 0", 1,
       [](ChunkWriter& w) {
         // A key lifetime of 0 must store an inverse of 0 instead of dividing by zero. The item
         // kReach or kMove sets the mode of its key, and a key under kNext hangs on the first one
         // without raising sizeCount, which stays 1.
         Scope(w, k::kTransformer, [](ChunkWriter& t) {
           t.Item(k::kLifeTime, {3});
           Scope(t, k::kSize, [](ChunkWriter& key) {
             key.Item(k::kLifeTime, {0});
             key.Item(k::kReach, {2});
             Scope(key, k::kNext, [](ChunkWriter& n) { n.Item(k::kMove, {1}); });
           });
         });
       },
       [](D d) {
         ASSERT_NE(d.transformer.sizeLists[0], nullptr);
         EXPECT_EQ(d.transformer.sizeCount, 1);
         EXPECT_EQ(d.transformer.sizeLists[0]->inverseLifetime, 0.0f);
         EXPECT_EQ(d.transformer.sizeLists[0]->mode, ParticleTransformer::kScalarReach);
         ASSERT_NE(d.transformer.sizeLists[0]->next, nullptr);
         EXPECT_EQ(d.transformer.sizeLists[0]->next->mode, ParticleTransformer::kScalarMove);
         EXPECT_EQ(d.transformer.lifetime, 3.0f);
       }},
      {"chain of three", 1,
       [](ChunkWriter& w) {
         w.Item(k::kStartDelay, {1});
         Scope(w, k::kParticleEmitter, [](ChunkWriter& e) {
           e.Item(k::kStartDelay, {2});
           Scope(e, k::kParticleEmitter, [](ChunkWriter& f) { f.Item(k::kStartDelay, {3}); });
         });
       },
       [](D d) {
         // These assertions leave only the check's lambda, so a broken chain is not dereferenced
         // and the loop goes on to the next case.
         ASSERT_NE(d.next, nullptr);
         ASSERT_NE(d.next->next, nullptr);
         EXPECT_EQ(d.next->next->startDelay.base, 3.0f);
         EXPECT_EQ(d.next->next->next, nullptr);
       }},
      {"geometry names", 1,
       [](ChunkWriter& w) {
         Scope(w, k::kGeometry, [](ChunkWriter& g) {
           g.Item(k::kType, {"Spark"});
           g.Item(k::kBlendMode, {"additive"});
           g.Item(k::kTexture, {"fire"});
           // The step count is truncated, not rounded: 3.7 gives 3.
           g.Item(k::kBlurStepCount, {3.7f});
         });
       },
       [](D d) {
         EXPECT_EQ(d.geometry.type, ParticleGeometry::kSpark);
         EXPECT_EQ(d.geometry.blendMode, ParticleGeometry::kAdditive);
         EXPECT_EQ(d.geometry.nameHash, VekHash("fire").Get());
         EXPECT_EQ(d.geometry.blurStepCount, 3);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto d = Load(c.write, c.views);
    ASSERT_NE(d, nullptr);
    c.check(*d);
  }
}

// Data cannot nest without bound: a next chain deeper than the limit is cut (its scope
// passed over, the items after it read) with a warning.
TEST(ParticleDefinitions, ParticleDefinitionDepthIsCut) {
  LogCapture log;
  // The function captures itself by reference to recurse, so it has to be a named std::function
  // that outlives the load. Depths 0 to 40 make 41 definitions, and the burst count is written
  // after the nested scope at each level, so reading it proves that the scope was skipped to its
  // end.
  std::function<void(ChunkWriter&, int)> nest = [&nest](ChunkWriter& w, int depth) {
    w.Item(k::kStartDelay, {static_cast<float>(depth)});
    if (depth < 40) Scope(w, k::kParticleEmitter, [&nest, depth](ChunkWriter& e) { nest(e, depth + 1); });
    w.Item(k::kBurstCount, {7});
  };
  auto d = Load([&nest](ChunkWriter& w) { nest(w, 0); });
  ASSERT_NE(d, nullptr);
  // The count starts at 1 for the outermost definition, so kMaxDepth limits the links below it,
  // hence the + 1.
  int length = 1;
  const ParticleEmitterClass* last = d.get();
  for (; last->next; last = last->next.get()) ++length;
  EXPECT_EQ(length, PE_ChunkLoader::kMaxDepth + 1);
  EXPECT_EQ(last->burstCount.base, 7.0f);  // read after the cut scope
  EXPECT_TRUE(log.Contains("deeper"));
}

// Slots other than 0 name storage that does not exist: skipped with a warning, the scope of a
// refused list passed over.
TEST(ParticleDefinitions, ParticleDefinitionRefusesOtherSlots) {
  LogCapture log;
  auto d = Load([](ChunkWriter& w) {
    Scope(w, k::kSpawner, [](ChunkWriter& s) { s.Item(k::kSize, {1, 9}); });
    Scope(w, k::kTransformer, [](ChunkWriter& t) {
      // The slot is the scope's own value, 2 here. The lifetime written after the scope shows that
      // reading resumes at the right place.
      Scope(t, k::kColor, [](ChunkWriter& key) { key.Item(k::kMove, {1, 1, 1, 1}); }, {2});
      t.Item(k::kLifeTime, {4});
    });
  });
  ASSERT_NE(d, nullptr);
  Expect(d->spawner.size, 0.3f, 0.0f, false, "size keeps its default");
  EXPECT_EQ(d->transformer.colorCount, 0);
  EXPECT_EQ(d->transformer.colorLists[0], nullptr);
  EXPECT_EQ(d->transformer.lifetime, 4.0f);
  EXPECT_TRUE(log.Contains("slot 1"));
  EXPECT_TRUE(log.Contains("slot 2"));
}

// An Emitter definition inside another's per-particle emitter would reset the shared
// sub-emitter while it is drawn: it loses its own per-particle emitter, with a warning.
TEST(ParticleDefinitions, ParticleDefinitionNestedEmitterLosesItsEmitter) {
  LogCapture log;
  // Wraps the items in a definition whose geometry is of type Emitter. The same key that chains a
  // next emitter at definition level names the per-particle emitter inside a geometry scope. The
  // items are captured by value because the returned lambda outlives the parameter.
  auto emitterGeometry = [](const Write& inner) {
    return [inner](ChunkWriter& w) {
      Scope(w, k::kGeometry, [inner](ChunkWriter& g) {
        g.Item(k::kType, {"Emitter"});
        Scope(g, k::kParticleEmitter, inner);
      });
    };
  };
  auto d = Load(emitterGeometry(emitterGeometry([](ChunkWriter& w) { w.Item(k::kStartDelay, {1}); })));
  ASSERT_NE(d, nullptr);
  ASSERT_NE(d->geometry.perParticleEmitter, nullptr);
  // The middle definition is kept and is still of type Emitter; only the emitter inside it is
  // dropped.
  EXPECT_EQ(d->geometry.perParticleEmitter->geometry.type, ParticleGeometry::kEmitter);
  EXPECT_EQ(d->geometry.perParticleEmitter->geometry.perParticleEmitter, nullptr);
  EXPECT_TRUE(log.Contains("per-particle"));
}

// Damaged numbers: an item holding a value that is not finite is passed over with a warning
// (the setting keeps what it had; a list item's scope goes with it) and the items after it
// are read. A NaN start delay or lifetime would have kept the emitter alive for good.
TEST(ParticleDefinitions, ParticleDefinitionRefusesValuesThatAreNoNumbers) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  LogCapture log;
  auto d = Load([nan, inf](ChunkWriter& w) {
    w.Item(k::kStartDelay, {0.25f});
    w.Item(k::kStartDelay, {nan});
    // One bad value refuses the whole item, so the 0.1 is not taken either.
    w.Item(k::kBurstDelay, {0.1f, inf});
    w.Item(k::kBoundingRadius, {-inf});
    Scope(w, k::kSpawner, [nan](ChunkWriter& s) {
      s.Item(k::kSize, {0, nan, 2});
      s.Item(k::kFadeInTime, {0.5f});
    });
    Scope(w, k::kTransformer, [nan, inf](ChunkWriter& t) {
      t.Item(k::kLifeTime, {inf});
      // Here the value that is no number is the slot of the scope, so the whole list is dropped.
      // In the colour list below it is an item inside, so only that item goes: the key keeps its
      // lifetime of 1 and still reads its mode.
      Scope(t, k::kSize, [](ChunkWriter& key) { key.Item(k::kMove, {1}); }, {nan});
      Scope(t, k::kColor, [nan](ChunkWriter& key) {
        key.Item(k::kLifeTime, {nan});
        key.Item(k::kReach, {255, 255, 255, 255});
      });
    });
    w.Item(k::kBurstCount, {3});
  });
  ASSERT_NE(d, nullptr);
  Expect(d->startDelay, 0.25f, 0.0f, false, "start delay keeps the number before");
  Expect(d->burstDelay, 0.0f, 0.0f, false, "burst delay");
  EXPECT_EQ(d->boundingRadius, 5.0f);
  Expect(d->spawner.size, 0.3f, 0.0f, false, "particle size keeps its default");
  EXPECT_EQ(d->spawner.fadeInTime, 0.5f);
  EXPECT_EQ(d->transformer.lifetime, 0.0f);
  EXPECT_EQ(d->transformer.sizeLists[0], nullptr);
  EXPECT_EQ(d->transformer.sizeCount, 0);
  ASSERT_NE(d->transformer.colorLists[0], nullptr);
  EXPECT_EQ(d->transformer.colorLists[0]->lifetime, 1.0f);
  EXPECT_EQ(d->transformer.colorLists[0]->mode, ParticleTransformer::kColorReach);
  Expect(d->burstCount, 3.0f, 0.0f, false, "burst count after them");
  EXPECT_TRUE(log.Contains("not a number"));
}
