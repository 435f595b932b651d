// Foley: records and groups read from an "ffx_" chunk, the record a collider takes at each
// contact (as a table of contacts), a soldier record that stops at an unknown key, the classes'
// properties, and the "foleyfx" regions, all gone with the state's end.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SoundFixture.h"
#include "core/VekHash.h"
#include "sound/FoleyFX.h"
#include "sound/FoleyFXCollider.h"
#include "sound/FoleyFXRegionFactory.h"
#include "sound/GameSoundEngine.h"
#include "support/LogCapture.h"
#include "tools/sound/FoleyWriter.h"

namespace {

using foley_writer::Group;
using foley_writer::Impact;
using foley_writer::Soldier;

// Surface height that FoleyWater reports. Neither the fixture nor FoleyWater resets it, so a test
// that installs the hook sets this first.
float gFoleyWaterHeight = 0.0f;
// Ignores the position and returns true for any point, so the water is one flat, endless surface
// and only a contact's height decides whether it is submerged.
bool FoleyWater(const VekVector3&, float& height) {
  height = gFoleyWaterHeight;
  return true;
}

class FoleyFXTest : public ::testing::Test {
 protected:
  // Records, groups and regions outlive a test's local variables. Destroy empties them so that the
  // exact counts checked in the next test start from zero, and Reset takes the water hook out
  // again.
  void TearDown() override {
    GameSoundEngine::Destroy();
    GameSoundHooks::Reset();
  }
  // Goes through a real chunk rather than building records directly, so each test that calls it
  // also exercises the reader.
  static void Load(const std::vector<FoleyRecordDesc>& records) {
    ChunkWriter w;
    WriteFoley(w, records);
    WithChunk(w, [](VekFileChunk& c) { FoleyFX::Load(c); });
  }
  // Stone has a soldier record and a default; bare ground has none; mud has the bullet's; the
  // terrain and the water groups have soldier records of their own.
  static void LoadMaterials() {
    // The names inside a group refer to records of the same load. "no_such_record" is missing on
    // purpose: mud must still end up with mud_bullet. An empty class, as in stone_default, makes a
    // record its group's default.
    Load({Soldier("stone_soldier", "soldier", {{0, "stone_step"}}), Impact("stone_default", "", "stone_hit"),
          Soldier("water_soldier", "soldier", {{0, "splash"}}),
          Soldier("terrain_soldier", "soldier", {{0, "grass_step"}}),
          Impact("mud_bullet", "bullet", "mud_hit"),
          Group("stone", {"stone_soldier", "stone_default"}), Group("bare", {}),
          Group("mud", {"no_such_record", "mud_bullet"}),
          Group(FoleyFXGroup::kWaterGroup, {"water_soldier"}),
          Group(FoleyFXGroup::kTerrainGroup, {"terrain_soldier"})});
  }
};

}  // namespace

// Each case builds a new collider, plays its contacts in order and then checks only the final
// record and the last return value.
TEST_F(FoleyFXTest, FoleyFXAContactPicksTheRecordOfTheMaterialsGroup) {
  LoadMaterials();
  ASSERT_EQ(FoleyFX::GetCount(), 5u);
  ASSERT_EQ(FoleyFXGroup::GetCount(), 5u);
  // With the surface at 0, contacts at y = 1 are dry and the one at y = -0.5 is submerged.
  gFoleyWaterHeight = 0.0f;
  GameSoundHooks::waterHeight = &FoleyWater;

  struct Contact {
    // In the cases below 64 selects the terrain group, 32 is a type the collider rejects, and the
    // others use the partner's own group.
    int32_t type;
    const char* group;  // the partner's collidee group; "-" a partner without a collidee class
    float y;            // the contact's height (the water surface is at 0)
  };
  struct Case {
    const char* what;
    // An empty string leaves the property unset, which gives the collider class 0.
    const char* foleyClass;
    // Applied in order to one collider, so a later contact can show that an earlier record is
    // kept. An empty list checks the record held straight after construction.
    std::vector<Contact> contacts;
    const char* record;  // the collider's record afterwards (null: none)
    // Only an unknown type gives false. A contact that merely finds no record still returns true.
    bool lastResult;
  };
  const Case cases[] = {
      {"a soldier starts on the terrain's record", "soldier", {}, "terrain_soldier", true},
      {"a soldier on a stone building", "soldier", {{8, "stone", 1}}, "stone_soldier", true},
      {"the collision type, not the partner, chooses the terrain", "soldier",
       {{8, "stone", 1}, {64, "stone", 1}}, "terrain_soldier", true},
      {"below the water surface the water group, whatever the type", "soldier",
       {{8, "stone", -0.5f}}, "water_soldier", true},
      {"a bullet on stone takes the default record", "bullet", {{512, "stone", 1}}, "stone_default", true},
      {"a group without the bullet's or a default record keeps the previous", "bullet",
       {{512, "stone", 1}, {2, "bare", 1}}, "stone_default", true},
      {"a group names records it knows only", "bullet", {{4, "mud", 1}}, "mud_bullet", true},
      {"collider class 0 never gets a record", "", {{8, "stone", 1}, {64, "", 1}}, nullptr, true},
      {"an unknown collision type changes nothing", "soldier", {{8, "stone", 1}, {32, "mud", 1}},
       "stone_soldier", false},
      {"a partner without a collidee class changes nothing", "soldier", {{8, "stone", 1}, {8, "-", 1}},
       "stone_soldier", true},
  };
  for (const Case& c : cases) {
    FoleyFXColliderClass colliderClass;
    if (*c.foleyClass) {
      ASSERT_TRUE(colliderClass.SetProperty(FoleyFXColliderClass::kKeyClass, c.foleyClass));
    }
    FoleyFXCollider collider(&colliderClass);
    bool result = true;
    for (const Contact& contact : c.contacts) {
      // Material and partner last for one contact only, while the record is read after the loop,
      // so the collider's record must not depend on their lifetime.
      FoleyFXCollideeClass material;
      if (*contact.group) material.SetProperty(FoleyFXCollideeClass::kKeyGroup, contact.group);
      FoleyFXCollidee partner(std::string(contact.group) == "-" ? nullptr : &material);
      const VekVector3 at{0.0f, contact.y, 0.0f};
      result = collider.CollisionCallback(contact.type, &partner, &at);
    }
    const FoleyFX* record = collider.GetFoleyFX(0);
    // Names are compared as hashes, with 0 standing for no record, so a null on either side needs
    // no separate check.
    EXPECT_EQ(record ? record->GetName() : 0u, c.record ? VekHash(c.record).Get() : 0u) << c.what;
    EXPECT_EQ(result, c.lastResult) << c.what;
  }
}

TEST_F(FoleyFXTest, FoleyFXTheRecordIsGivenOnlyToItsOwnKindAndWaterWithoutOneKeepsIt) {
  LoadMaterials();
  FoleyFXColliderClass bullet;
  bullet.SetProperty(FoleyFXColliderClass::kKeyClass, "bullet");
  FoleyFXCollider collider(&bullet);
  FoleyFXCollideeClass stone;
  stone.SetProperty(FoleyFXCollideeClass::kKeyGroup, "stone");
  FoleyFXCollidee partner(&stone);
  const VekVector3 at{0.0f, 1.0f, 0.0f};
  collider.CollisionCallback(8, &partner, &at);
  // The typed getter returns the record only if it is of that kind: stone_default is an impact, so
  // asking for a soldier record gives null.
  ASSERT_NE(collider.GetFoleyFX<FoleyFXImpact>(), nullptr);
  EXPECT_EQ(collider.GetFoleyFX<FoleyFXImpact>()->GetSound()->GetID(), VekHash("stone_hit").Get());
  EXPECT_EQ(collider.GetFoleyFX<FoleyFXSoldier>(), nullptr);
  EXPECT_EQ(collider.GetCurrentGroup(), FoleyFXGroup::FindByID(VekHash("stone")));
  // A stone contact below the water takes the water group, which has no bullet record.
  gFoleyWaterHeight = 5.0f;
  // Installed only now, so the first contact was decided without FoleyWater. The same contact at y
  // = 1 is now below the surface at 5.
  GameSoundHooks::waterHeight = &FoleyWater;
  collider.CollisionCallback(8, &partner, &at);
  // Group and record can part: the current group moves to water even though the record stays the
  // one found on stone.
  EXPECT_EQ(collider.GetCurrentGroup(), FoleyFXGroup::GetWaterFX());
  EXPECT_EQ(collider.GetFoleyFX(0)->GetName(), VekHash("stone_default").Get());  // water has none
}

TEST_F(FoleyFXTest, FoleyFXASoldierRecordStopsReadingAtAnUnknownKey) {
  FoleyRecordDesc soldier = Soldier("steps", "soldier", {{0, "walk_l"}, {1, "walk_r"}});
  soldier.properties.push_back({0x12345678u, 7});  // no key of a soldier record
  // A valid key placed after the unknown one. The run_l sound must stay unset, which proves that
  // reading stopped instead of skipping one entry.
  soldier.properties.push_back({FoleyFXSoldier::kKeys[2], VekHash("run_l").Get()});
  FoleyRecordDesc walker = foley_writer::Walker("feet", "walker", {{0, "w0"}, {5, "w5"}});
  Load({soldier, walker, Impact("hit", "bullet", "bang")});
  const auto* s = static_cast<const FoleyFXSoldier*>(FoleyFX::FindByID(VekHash("steps")));
  ASSERT_NE(s, nullptr);
  // The static_cast above checks nothing, so the type hash confirms that the loader built a
  // soldier record.
  EXPECT_EQ(s->GetDerivedRtti(), FoleyFXSoldier::kTypeHash);
  EXPECT_EQ(s->GetClassID(), VekHash("soldier").Get());
  EXPECT_EQ(s->GetSound(FoleyFXSoldier::kWalkLeft)->GetID(), VekHash("walk_l").Get());
  EXPECT_EQ(s->GetSound(FoleyFXSoldier::kWalkRight)->GetID(), VekHash("walk_r").Get());
  EXPECT_EQ(s->GetSound(FoleyFXSoldier::kRunLeft)->GetID(), 0u);
  // A slot that was never filled returns a sound with ID 0, but an index past the last slot
  // returns null.
  EXPECT_EQ(s->GetSound(FoleyFXSoldier::kCount), nullptr);
  const auto* w = static_cast<const FoleyFXWalker*>(FoleyFX::FindByID(VekHash("feet")));
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->GetDerivedRtti(), FoleyFXWalker::kTypeHash);
  EXPECT_EQ(w->GetSound(0)->GetID(), VekHash("w0").Get());
  EXPECT_EQ(w->GetSound(5)->GetID(), VekHash("w5").Get());
  EXPECT_EQ(w->GetSound(1)->GetID(), 0u);
  // IsRtti also accepts the base type, but not a sibling kind.
  EXPECT_TRUE(w->IsRtti(FoleyFX::kTypeHash));
  EXPECT_FALSE(w->IsRtti(FoleyFXImpact::kTypeHash));
}

TEST_F(FoleyFXTest, FoleyFXTruncatedAndUnknownRecordsAreSkipped) {
  ChunkWriter w;
  w.Begin("ffx_");
  w.Begin("DATA");
  w.U32(0xDEADBEEFu);  // a type foley does not know: its block is an ordinary child, skipped
  w.End();
  w.Begin("PROP");
  w.End();
  // A record is a DATA chunk holding its type, followed by a PROP block with one nested PROP per
  // property: key, type byte, value.
  w.Begin("DATA");
  w.U32(FoleyFX::kTypeOrdnance);
  w.End();
  w.Begin("PROP");
  w.Begin("PROP");  // the name
  w.U32(FoleyFX::kKeyName);
  w.U8(1);
  w.U32(VekHash("cut").Get());
  w.End();
  w.Begin("PROP");  // a class id record cut after its type byte
  w.U32(FoleyFX::kKeyClassId);
  w.U8(1);
  w.End();
  w.End();
  w.Begin("DATA");  // a group with no block: the chunk ends
  w.U32(FoleyFX::kTypeGroup);
  w.End();
  w.End();
  LogCapture log;
  WithChunk(w, [](VekFileChunk& c) { FoleyFX::Load(c); });
  // The cut class id does not discard the record: its name was read before it, so "cut" is kept
  // and can be found.
  EXPECT_EQ(FoleyFX::GetCount(), 1u);
  ASSERT_NE(FoleyFX::FindByID(VekHash("cut")), nullptr);
  EXPECT_EQ(FoleyFXGroup::GetCount(), 0u);
  EXPECT_TRUE(log.Contains("too short"));
  EXPECT_TRUE(log.Contains("no property block"));
}

TEST_F(FoleyFXTest, FoleyFXARegionIsListedWithItsGroupAndGoneAfterTheStatesEnd) {
  LoadMaterials();
  VuvRegionDesc desc;
  desc.size = {1.0f, 1.0f, 1.0f, 1.7f};
  FoleyFXRegionFactory& factory = FoleyFXRegionFactory::Instance();
  EXPECT_EQ(factory.Create(desc, "foleyfx stone"), 1);
  EXPECT_EQ(factory.Create(desc, "foleyfx nothing"), 1);  // kept, without a group
  {
    LogCapture log;
    // A 100-character name is refused, and so is a missing one on the next line. Both return 0 and
    // add nothing to the list.
    EXPECT_EQ(factory.Create(desc, ("foleyfx " + std::string(100, 'x')).c_str()), 0);
    EXPECT_EQ(factory.Create(desc, "foleyfx"), 0);
    EXPECT_TRUE(log.Contains("refused"));
  }
  ASSERT_EQ(FoleyFXRegion::List().size(), 2u);
  EXPECT_EQ(FoleyFXRegion::List()[0]->GetGroup(), FoleyFXGroup::FindByID(VekHash("stone")));
  EXPECT_EQ(FoleyFXRegion::List()[1]->GetGroup(), nullptr);
  // The general region list is compared by difference, since it may hold regions other than the
  // two made here.
  const size_t regions = VuvRegion::List().size();
  // TearDown calls Destroy again after this, so it has to tolerate a second call with nothing
  // left.
  GameSoundEngine::Destroy();
  EXPECT_TRUE(FoleyFXRegion::List().empty());
  EXPECT_EQ(VuvRegion::List().size(), regions - 2);
  EXPECT_EQ(FoleyFX::GetCount(), 0u);
  EXPECT_EQ(FoleyFXGroup::GetCount(), 0u);
  EXPECT_EQ(FoleyFXGroup::GetTerrainFX(), nullptr);
  EXPECT_EQ(FoleyFXGroup::GetWaterFX(), nullptr);
}

TEST_F(FoleyFXTest, FoleyFXTheClassesTakeTheirOneKeyEach) {
  LoadMaterials();
  FoleyFXColliderClass collider;
  EXPECT_FALSE(collider.SetProperty(FoleyFXCollideeClass::kKeyGroup, "stone"));
  // The capital S is deliberate: the class id must match the hash of the lower-case name.
  EXPECT_TRUE(collider.SetProperty(FoleyFXColliderClass::kKeyClass, "Soldier"));
  EXPECT_EQ(collider.GetFoleyFXClassID(), VekHash("soldier").Get());
  FoleyFXCollideeClass collidee;
  EXPECT_FALSE(collidee.SetProperty(FoleyFXColliderClass::kKeyClass, "soldier"));
  // An unknown group name is still accepted as a property. It shows only as a null group, and a
  // later valid name replaces it.
  EXPECT_TRUE(collidee.SetProperty(FoleyFXCollideeClass::kKeyGroup, "no_group"));
  EXPECT_EQ(collidee.GetFoleyFXGroup(), nullptr);
  EXPECT_TRUE(collidee.SetProperty(FoleyFXCollideeClass::kKeyGroup, "mud"));
  EXPECT_EQ(collidee.GetFoleyFXGroup(), FoleyFXGroup::FindByID(VekHash("mud")));
}
