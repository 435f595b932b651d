/*
 * Worlds written with LevelWriter go to a temporary file, come back as a "wrld" chunk and pass
 * through LoadUtil::ProcessWorld, and the tests check what the reader asked its WorldBuilder to
 * make. Most of them use a builder that records its calls, installed for the life of one helper
 * object. Two tests set a null builder instead, so that the default one makes real objects and
 * regions. The installed builder, the world name, the entity classes, the object pool and the
 * region lists are static state that outlives a test, so each test that touches them has to leave
 * them as a later one expects.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "ai/BaseHint.h"
#include "ai/FlyRegionManager.h"
#include "app/LoadUtil.h"
#include "app/WorldBuilder.h"
#include "core/VekHash.h"
#include "core/VekMemChunk.h"
#include "entity/Entity.h"
#include "entity/EntityDesc.h"
#include "tools/level/LevelWriter.h"
#include "render/VuvRegionFactory.h"
#include "support/LogCapture.h"
#include "support/TestGameObject.h"
#include "support/TempFile.h"
#include "core/VekFile.h"
#include "core/VekFileChunk.h"

namespace {

using Transform = LevelWriter::Transform;

const uint32_t kKnownClass = VekHash("com_bldg_crate").Get();
const uint32_t kRadius = VekHash("radius").Get();
const uint32_t kMetaType = VekHash("metatype").Get();

// Records what the world reader asks for. Instances are built only for kKnownClass; hints are
// meta hints once a "radius" property arrives.
class RecordingBuilder : public WorldBuilder {
 public:
  // The reader handles hints only as BaseHint pointers. The casts back to Hint below hold because
  // both functions that hand out hints, CreateHint and CloneHint, make this type.
  struct Hint : BaseHint {
    VekVector3 position{0, 0, 0};
    VekVector3 facing{0, 0, 0};
    float radius = 0;
    int metaType = 0;
    bool meta = false;
    BaseHint* next = nullptr;
  };

  // Logs the request before deciding, so a refused class still shows as "build 0" and a known one
  // as "build 1". After a null return the reader is expected to send neither properties nor an
  // init for that instance.
  Entity* BuildEntity(uint32_t classHash, const EntityDesc& desc) override {
    log.push_back("build " + std::to_string(classHash == kKnownClass));
    if (classHash != kKnownClass) return nullptr;
    // Kept only for the known class, so the size of descs counts built instances, not requests.
    descs.push_back(desc);
    // Held by unique_ptr so that the pointer given to the reader stays valid when the vector
    // grows.
    entities.push_back(std::make_unique<Entity>());
    return entities.back().get();
  }
  // The hash is written in decimal, so the property {7, "red"} gives the entry "prop 7 red".
  void SetEntityProperty(Entity*, uint32_t nameHash, const char* value) override {
    log.push_back("prop " + std::to_string(nameHash) + " " + value);
  }
  bool InitEntity(Entity*) override {
    log.push_back("init");
    return true;
  }
  int CreateRegion(const VuvRegionDesc& desc, const char* type) override {
    regions.push_back(desc);
    regionTypes.push_back(type);
    return regionResult;
  }
  // The reader's view of the hint pool. CreateHint and CloneHint each take one from the count, and
  // DeleteHint gives none back.
  int HintBlocksFree() override { return freeHints; }
  BaseHint* CreateHint(int kind, const VekMatrix& matrix, uint32_t) override {
    // Only hints read from the file are entered in kinds. Clones go into hints alone, which lets a
    // test tell the two apart.
    kinds.push_back(kind);
    hints.push_back(std::make_unique<Hint>());
    hints.back()->position = matrix.GetTranslation();
    --freeHints;
    return hints.back().get();
  }
  // A radius is what turns a hint into a meta hint; other hashes are ignored. The values must be
  // numeric text, since std::stof and std::stoi throw on anything else.
  void SetHintProperty(BaseHint* hint, uint32_t nameHash, const char* value) override {
    Hint* h = static_cast<Hint*>(hint);
    if (nameHash == kRadius) {
      h->meta = true;
      h->radius = std::stof(value);
    } else if (nameHash == kMetaType) {
      h->metaType = std::stoi(value);
    }
  }
  // Reports what the properties have set so far, so the shape is complete only once the hint's
  // last property has been delivered.
  HintShape GetHintShape(BaseHint* hint) override {
    Hint* h = static_cast<Hint*>(hint);
    HintShape shape;
    shape.meta = h->meta;
    shape.metaType = h->metaType;
    shape.metaRadius = h->radius;
    shape.position = h->position;
    return shape;
  }
  // Ignores the source hint and stores the position and facing exactly as passed, so the checks
  // see the reader's own arithmetic.
  BaseHint* CloneHint(BaseHint*, const VekVector3& position, const VekVector3& facing) override {
    hints.push_back(std::make_unique<Hint>());
    hints.back()->position = position;
    hints.back()->facing = facing;
    --freeHints;
    return hints.back().get();
  }
  void AddHint(BaseHint* hint) override { added.push_back(static_cast<Hint*>(hint)); }
  void LinkHints(BaseHint* hint, BaseHint* next) override { static_cast<Hint*>(hint)->next = next; }
  // Only notes the pointer and frees nothing; the hint stays owned by hints, so a test can still
  // compare its address after the read.
  void DeleteHint(BaseHint* hint) override { deleted.push_back(static_cast<Hint*>(hint)); }
  void AddObstacle(const VekMatrix& matrix, const VekVector4& size, uint32_t flags) override {
    obstacles.push_back({matrix, size, flags});
  }
  void SetTerrainName(const char* name) override { terrain = name; }

  std::vector<std::string> log;
  std::vector<EntityDesc> descs;
  std::vector<std::unique_ptr<Entity>> entities;
  std::vector<VuvRegionDesc> regions;
  std::vector<std::string> regionTypes;
  int regionResult = 1;
  // Enough for a ring: one meta hint and four clones leave 95. Tests of a full pool lower it
  // before reading.
  int freeHints = 100;
  std::vector<int> kinds;
  std::vector<std::unique_ptr<Hint>> hints;
  std::vector<Hint*> added;
  std::vector<Hint*> deleted;
  struct Obstacle {
    VekMatrix matrix;
    VekVector4 size;
    uint32_t flags;
  };
  std::vector<Obstacle> obstacles;
  std::string terrain;
};

// Installs the builder, writes the world through the level writer and reads its "wrld".
class WorldRead {
 public:
  // The world name is static too, so it is cleared to keep one left by an earlier test from
  // passing for this one's.
  WorldRead() { LoadUtil::SetWorldBuilder(&builder); LoadUtil::ClearWorldFileName(); }
  // The body of a destructor runs before the members are destroyed, so the reader lets go of the
  // builder while it still exists.
  ~WorldRead() { LoadUtil::SetWorldBuilder(nullptr); }

  // The ASSERT macros return from this function only, so a failure here marks the test as failed
  // but lets the caller run on. The file name handed to ProcessWorld is the one its warnings begin
  // with.
  void Read(LevelWriter& w) {
    ASSERT_TRUE(w.Save(file.Path()));
    VekFile f;
    ASSERT_TRUE(f.Open(file.c_str()));
    VekFileChunk root(&f);
    ASSERT_TRUE(root.HasNextChild());
    VekFileChunk world = root.ReadNextChild();
    ASSERT_EQ(world.GetId(), vek::chunk::MakeTag("wrld"));
    LoadUtil::ProcessWorld(world, file.c_str());
  }

  RecordingBuilder builder;
  TempFile file;
};

TEST(AppWorld, InstancesOfUnknownClassesBuildNothing) {
  WorldRead read;
  LevelWriter w;
  w.BeginWorld("world1", "terrain1");
  // The property must be stepped over with its instance: no "prop" entry may appear before the
  // crate's "build 1".
  w.Instance("no_such_class", "a", Transform::At(1, 2, 3), {{7, "skipped"}});
  w.Instance("com_bldg_crate", "crate", Transform::At(4, 5, 6), {{7, "red"}, {8, "big"}});
  w.Instance("no_such_class", "b", Transform::At(1, 2, 3));
  w.EndWorld();
  LogCapture log;
  read.Read(w);

  // Fixes the order of calls for one instance: build, then the properties in file order, then init
  // once they are all set.
  EXPECT_EQ(read.builder.log, (std::vector<std::string>{"build 0", "build 1", "prop 7 red",
                                                         "prop 8 big", "init", "build 0"}));
  // The dropped instances are said once, with the file, the chunk and the names.
  ASSERT_EQ(log.Count(), 1u);
  EXPECT_TRUE(log.Contains(read.file.Path() + ": \"wrld\" \"world1\": instances of the "
                           "unknown class \"no_such_class\" are dropped (the first is \"a\")"))
      << log.Entries()[0].line;
  ASSERT_EQ(read.builder.descs.size(), 1u);
  const EntityDesc& desc = read.builder.descs[0];
  EXPECT_EQ(desc.nameHash, VekHash("crate").Get());
  EXPECT_EQ(desc.playerIndex, -1);
  EXPECT_FLOAT_EQ(desc.matrix.GetTranslation().x, 4);
  EXPECT_FLOAT_EQ(desc.matrix.GetTranslation().z, 6);
  EXPECT_FLOAT_EQ(desc.matrix.GetXAxis().x, 1);
  EXPECT_EQ(read.builder.terrain, "terrain1");
  EXPECT_STREQ(LoadUtil::GetWorldFileName(), "world1");
}

// The default builder: instances of a kind derived from a registered definition are built
// from its pool, get their properties in file order and are initialised; an unknown type or a
// full pool skips the instance.
TEST(AppWorld, InstancesOfADerivedKindAreBuiltFilledAndInitialised) {
  // Classes or objects left by an earlier test would change which kinds are found and how many
  // places the pool has left.
  EntityClass::UnlinkAll();
  TestObjectClass::ClearPool();
  TestObjectClass root(VekHash("testobject").Get());
  ASSERT_NE(root.Derive(VekHash("crate_kind").Get()), nullptr);
  LevelWriter w;
  w.BeginWorld("world1");
  w.Instance("crate_kind", "c1", Transform::At(1, 2, 3), {{GameObject::kTeam, "2"}, {0x77, "x"}});
  w.Instance("no_such_kind", "lost", Transform::At(0, 0, 0), {{0x77, "y"}});
  // The kind is found whatever the case of its name: this instance is expected as the second
  // object in the pool.
  w.Instance("CRATE_KIND", "c2", Transform::At(4, 5, 6));
  w.Instance("crate_kind", "c3", Transform::At(7, 8, 9), {{0x77, "z"}});  // the pool is full
  w.EndWorld();
  TempFile file;
  ASSERT_TRUE(w.Save(file.Path()));
  VekFile f;
  ASSERT_TRUE(f.Open(file.c_str()));
  VekFileChunk levelRoot(&f);
  VekFileChunk world = levelRoot.ReadNextChild();
  // With no builder installed, ProcessWorld falls back on the default one, which looks kinds up
  // among the registered classes.
  LoadUtil::SetWorldBuilder(nullptr);
  LogCapture log;
  LoadUtil::ProcessWorld(world);

  const auto& pool = TestObjectClass::Pool();
  // c1 and c2 fill the pool. The instance of the unknown kind took no place, or c2 would not be
  // the second object.
  ASSERT_EQ(pool.size(), 2u);
  const TestGameObject& c1 = *pool[0];
  EXPECT_EQ(c1.GetInstanceName(), VekHash("c1").Get());
  EXPECT_EQ(c1.GetEntityClass(), EntityClass::Find(VekHash("crate_kind")));
  EXPECT_EQ(c1.matrix.GetTranslation().y, 2.0f);
  EXPECT_EQ(c1.properties, (std::vector<std::pair<uint32_t, std::string>>{
                               {GameObject::kTeam, "2"}, {0x77u, "x"}}));
  // The team property has been acted on as well as recorded: the text "2" became team 2.
  EXPECT_EQ(c1.GetTeam(), 2);
  EXPECT_EQ(c1.inits, 1);
  EXPECT_EQ(pool[1]->GetInstanceName(), VekHash("c2").Get());
  EXPECT_EQ(pool[1]->inits, 1);
  EXPECT_TRUE(pool[1]->properties.empty());
  // The objects refer to their class and root is a local, so the pool and the class list are
  // emptied before root goes out of scope.
  TestObjectClass::ClearPool();
  EntityClass::UnlinkAll();
}

TEST(AppWorld, MetaHintOfRadiusTenBecomesARingOfFour) {
  WorldRead read;
  LevelWriter w;
  w.BeginWorld("w");
  w.Hint("5", "field", Transform::At(0, 0, 0), {{kRadius, "10"}});
  w.EndWorld();
  read.Read(w);

  // The type text "5" selects the kind. There is one entry although five hints were made, because
  // clones are not recorded here.
  ASSERT_EQ(read.builder.kinds, (std::vector<int>{BaseHint::kMinefield}));
  ASSERT_EQ(read.builder.added.size(), 4u);
  // Quarter turns on a circle of radius 10 in the XZ plane, starting at +Z and going towards +X:
  // point i is (10 sin(90i), 0, 10 cos(90i)) in degrees, so point 1 is (10, 0, 0).
  const float expected[4][3] = {{0, 0, 10}, {10, 0, 0}, {0, 0, -10}, {-10, 0, 0}};
  for (int i = 0; i < 4; ++i) {
    const RecordingBuilder::Hint* h = read.builder.added[i];
    EXPECT_NEAR(h->position.x, expected[i][0], 1e-5f) << i;
    EXPECT_NEAR(h->position.y, expected[i][1], 1e-5f) << i;
    EXPECT_NEAR(h->position.z, expected[i][2], 1e-5f) << i;
    // Facing the origin, a unit vector.
    EXPECT_NEAR(h->facing.x, -expected[i][0] / 10, 1e-5f) << i;
    // Dividing by the radius gives the unit length: the point (0, 0, 10) faces (0, 0, -1).
    EXPECT_NEAR(h->facing.z, -expected[i][2] / 10, 1e-5f) << i;
    EXPECT_EQ(h->next, read.builder.added[(i + 1) % 4]) << i;  // a ring
  }
  // The meta hint itself is deleted, never filed.
  ASSERT_EQ(read.builder.deleted.size(), 1u);
  // The meta hint was made first, so it is hints[0] and its clones are hints[1] to hints[4].
  EXPECT_EQ(read.builder.deleted[0], read.builder.hints[0].get());
}

TEST(AppWorld, HintsThatStandForThemselvesAndHintsThatCannotBeMade) {
  struct Case {
    const char* type;
    LevelWriter::Properties props;
    int freeHints;
    // The number created is compared with kinds, so it leaves out clones; the other two are the
    // calls of AddHint and DeleteHint.
    size_t created, added, deleted;
  };
  // In the last row three places are free: making the meta hint leaves two, the ring needs four,
  // so nothing is filed and the meta hint is deleted.
  const Case cases[] = {
      {"2", {{7, "x"}}, 100, 1, 1, 0},               // a cover hint, filed as it is
      {"1", {{kRadius, "5"}, {kMetaType, "16"}}, 100, 1, 1, 0},  // meta type 16: filed
      {"3", {}, 100, 0, 0, 0},                       // no hint class for "3"
      {"12", {}, 100, 0, 0, 0},                      // not a one-digit type
      {"0", {{7, "x"}}, 0, 0, 0, 0},                 // pool full: skipped with its properties
      {"5", {{kRadius, "10"}}, 3, 1, 0, 1},          // no room for the ring: dropped
  };
  for (const Case& c : cases) {
    // A new builder for each case, so the counts start from zero.
    WorldRead read;
    read.builder.freeHints = c.freeHints;
    LevelWriter w;
    w.BeginWorld("w");
    w.Hint(c.type, "h", Transform::At(1, 2, 3), c.props);
    w.EndWorld();
    LogCapture log;
    read.Read(w);
    EXPECT_EQ(read.builder.kinds.size(), c.created) << c.type;
    EXPECT_EQ(read.builder.added.size(), c.added) << c.type;
    EXPECT_EQ(read.builder.deleted.size(), c.deleted) << c.type;
  }
}

TEST(AppWorld, BarriersRegionsAndTheWorldName) {
  WorldRead read;
  LevelWriter w;
  const std::string longName(40, 'w');
  w.BeginWorld(longName);
  Transform t = Transform::At(1, 2, 3);
  t.values[0] = 0;  // X axis (0, 0, 1)
  t.values[2] = 1;
  w.Barrier("wall", t, 3, 0, 4, 0x21u);
  // Without flags the barrier carries no "FLAG" value, and the reader has to supply 0 itself.
  w.Barrier("noflags", Transform::At(0, 0, -5), 1, 1, 1, std::nullopt);
  w.Region("soundstream", "r1", Transform::At(7, 8, 9), 1, 2, 2, {{7, "v"}});
  w.EndWorld();
  LogCapture log;
  read.Read(w);

  ASSERT_EQ(read.builder.obstacles.size(), 2u);
  const auto& wall = read.builder.obstacles[0];
  EXPECT_FLOAT_EQ(wall.matrix.GetTranslation().x, 1);
  EXPECT_FLOAT_EQ(wall.matrix.GetTranslation().y, 2);
  EXPECT_FLOAT_EQ(wall.matrix.GetTranslation().z, -3);  // the third value negated
  EXPECT_FLOAT_EQ(wall.matrix.GetXAxis().z, 1);          // axes as written
  EXPECT_FLOAT_EQ(wall.size.w, 5);                       // the length of (3, 0, 4)
  EXPECT_EQ(wall.flags, 0x21u);
  EXPECT_FLOAT_EQ(read.builder.obstacles[1].matrix.GetTranslation().z, 5);
  EXPECT_EQ(read.builder.obstacles[1].flags, 0u);  // no "FLAG": nothing prohibited

  ASSERT_EQ(read.builder.regions.size(), 1u);
  EXPECT_EQ(read.builder.regionTypes[0], "soundstream");
  EXPECT_EQ(read.builder.regions[0].typeHash, VekHash("soundstream").Get());
  EXPECT_EQ(read.builder.regions[0].nameHash, VekHash("r1").Get());
  // The w of the size is the length of its other three values: (1, 2, 2) gives the root of 1 + 4 +
  // 4, which is 3.
  EXPECT_FLOAT_EQ(read.builder.regions[0].size.w, 3);
  // A region keeps its z as written, unlike a barrier, whose z is negated.
  EXPECT_FLOAT_EQ(read.builder.regions[0].matrix.GetTranslation().z, 9);

  // A name of 40 characters keeps 31 and its terminator.
  EXPECT_EQ(std::string(LoadUtil::GetWorldFileName()), std::string(31, 'w'));
  EXPECT_TRUE(log.Contains("world name cut to 31"));
}

TEST(AppWorld, BrokenRecordsAreSkipped) {
  WorldRead read;
  LevelWriter w;
  w.BeginWorld("w");
  // An instance whose class name has no terminator inside its chunk.
  ChunkWriter& raw = w.Raw();
  // Raw chunks nest, and each End closes the innermost open one, so the Begin and End calls must
  // balance before EndWorld.
  raw.Begin("inst");
  raw.Begin("INFO");
  raw.Begin("TYPE");
  // Exactly the 14 letters, without the closing zero. The class is one the builder knows, so only
  // the missing terminator keeps the instance from being built.
  raw.Bytes("com_bldg_crate", 14);
  raw.End();
  raw.End();
  raw.End();
  // A barrier whose transform is short: placed at the identity, z still negated (0).
  raw.Begin("BARR");
  raw.Begin("INFO");
  raw.Begin("XFRM");
  raw.F32(1);
  raw.End();
  raw.End();
  raw.End();
  w.EndWorld();
  LogCapture log;
  read.Read(w);
  // Empty, not "build 0": the reader dropped the instance without asking the builder for it.
  EXPECT_TRUE(read.builder.log.empty());
  ASSERT_EQ(read.builder.obstacles.size(), 1u);
  EXPECT_FLOAT_EQ(read.builder.obstacles[0].matrix.GetXAxis().x, 1);
  EXPECT_TRUE(log.Contains("too short"));
}

// A place or a size that holds a value that is not a finite number drops its thing with one
// warning naming it; the instance beside it is placed as usual.
TEST(AppWorld, PlacesAndSizesThatAreNotNumbersDropTheirThing) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const Transform nowhere = Transform::At(nan, nan, nan);
  Transform turned = Transform::At(1, 2, 3);
  // Values 0 to 2 are the X axis and 3 to 5 the Y axis, so one bad component in the middle of an
  // otherwise good transform is enough to drop the thing.
  turned.values[4] = inf;  // the Y axis
  struct Case {
    const char* what;
    // Writes the one bad thing into the world. The lambdas capture nowhere and turned by
    // reference, which is sound because both outlive the loop.
    std::function<void(LevelWriter&)> write;
    const char* warning;
  };
  const Case cases[] = {
      {"a post at no number", [&](LevelWriter& w) { w.Instance("com_bldg_crate", "post", nowhere, {{7, "x"}}); },
       "instance \"post\" is dropped: its place (\"XFRM\") holds a value that is not a finite number"},
      {"an instance turned by infinity", [&](LevelWriter& w) { w.Instance("com_bldg_crate", "tilted", turned); },
       "instance \"tilted\" is dropped"},
      {"a hint at no number", [&](LevelWriter& w) { w.Hint("2", "cover", nowhere); }, "hint \"cover\" is dropped"},
      {"a region of no size", [&](LevelWriter& w) { w.Region("soundstream", "r1", Transform::At(0, 0, 0), nan, 1, 1); },
       "region \"r1\" is dropped"},
      {"a barrier turned by infinity", [&](LevelWriter& w) { w.Barrier("wall", turned, 1, 1, 1, 0x1u); },
       "barrier \"wall\" is dropped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WorldRead read;
    LevelWriter w;
    w.BeginWorld("w");
    c.write(w);
    // Written after the bad thing, so it is reached only if the reader skips that one whole and
    // carries on.
    w.Instance("com_bldg_crate", "beside", Transform::At(4, 5, 6));
    w.EndWorld();
    LogCapture log;
    read.Read(w);
    ASSERT_EQ(read.builder.descs.size(), 1u);  // only the instance beside it
    EXPECT_EQ(read.builder.descs[0].nameHash, VekHash("beside").Get());
    // No "prop" entry: the property of the dropped post must not reach the builder, nor the
    // instance that follows it.
    EXPECT_EQ(read.builder.log, (std::vector<std::string>{"build 1", "init"}));
    EXPECT_TRUE(read.builder.kinds.empty());
    EXPECT_TRUE(read.builder.regions.empty());
    EXPECT_TRUE(read.builder.obstacles.empty());
    // An assertion that stops the test, because the failure message below reads the first entry.
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_TRUE(log.Contains(std::string("\"wrld\" \"w\": ") + c.warning)) << log.Entries()[0].line;
  }
}

// A level's danger regions reach the AI flyers' list through the default builder: boxes (a
// plain "danger" region is one) reaching 1000 m further up, spheres not kept, a sixth box
// refused with a warning; a plain box region is no danger.
TEST(AppWorld, DangerRegionsOfALevelReachTheFlyersList) {
  FlyRegionManager::Reset();
  // Remembers whether any region factory was linked before this test, which decides the clean-up
  // at its end.
  VuvRegionFactory* const before = VuvRegionFactory::sList;
  // Has to come before the read, since the default builder can pass danger regions only to a
  // factory that is already registered.
  FlyRegionManager::Instance().Register();
  LevelWriter w;
  w.BeginWorld("danger_world");
  w.Region("danger", "d1", Transform::At(100, 0, 0), 20, 5, 20);
  w.Region("danger sphere", "d2", Transform::At(-100, 0, 0), 20, 20, 20);
  w.Region("danger box", "d3", Transform::At(300, 0, 0), 10, 5, 10);
  w.Region("box", "plain", Transform::At(-300, 0, 0), 10, 5, 10);
  // With d1 and d3 these make six boxes, one more than the list holds, so "far4" at x = 4000 is
  // the one refused. The sphere takes no place.
  for (int i = 1; i <= 4; ++i) {
    w.Region("danger", "far" + std::to_string(i), Transform::At(1000.0f * float(i), 0, 0), 10, 5, 10);
  }
  w.EndWorld();
  TempFile file;
  ASSERT_TRUE(w.Save(file.Path()));
  VekFile f;
  ASSERT_TRUE(f.Open(file.c_str()));
  VekFileChunk root(&f);
  VekFileChunk world = root.ReadNextChild();
  LoadUtil::SetWorldBuilder(nullptr);
  LogCapture log;
  LoadUtil::ProcessWorld(world);

  EXPECT_EQ(FlyRegionManager::GetCount(), FlyRegionManager::kMaxRegions);
  EXPECT_TRUE(log.Contains("danger region refused"));
  struct Case {
    VekVector3 point;
    bool inside;
  };
  // The box d1 is only 5 high as written, so the point at height 900 lies inside it only through
  // the added reach.
  const Case cases[] = {
      {{100, 0, 0}, true},    {{100, 900, 0}, true},  // raised by 1000 m
      {{-100, 0, 0}, false},                          // the sphere
      {{300, 0, 0}, true},    {{-300, 0, 0}, false},  // a plain box is no danger
      {{3000, 0, 0}, true},   {{4000, 0, 0}, false},  // the sixth box was refused
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FlyRegionManager::IsInside(c.point, 0.0f), c.inside) << c.point.x << " " << c.point.y;
  }
  FlyRegionManager::Reset();
  VuvRegionFactory::DeleteCreatedRegions();
  // If the list was empty before, it is emptied again. Otherwise it is left alone, as unlinking
  // would also remove factories registered by others.
  if (before == nullptr) VuvRegionFactory::UnlinkAll();
}

}  // namespace
