/*
 * Checks how text properties become fields of a GameObjectClass definition. SetProperty takes a
 * key and a string, and the getters show the parsed result or the fallback for bad text. The
 * damage-effect keys depend on their order: a start percent opens a record and the keys after it
 * fill that record, so these tests feed whole sequences. Definitions share class-wide links, which
 * the fixture undoes around each test.
 */
#include "entity/GameObjectClass.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "core/VekHash.h"
#include "support/TestGameObject.h"

namespace {

class GameObjectClassKeys : public ::testing::Test {
 protected:
  void SetUp() override { EntityClass::UnlinkAll(); }
  void TearDown() override { EntityClass::UnlinkAll(); }
};

TEST_F(GameObjectClassKeys, KeysSetTheirFieldsAndUnknownOnesFallThrough) {
  using C = GameObjectClass;
  struct Case {
    uint32_t key;
    const char* value;
    // A predicate per row lets one table check getters of different types.
    std::function<bool(const C&)> holds;
  };
  // Names match in either case, as "Building" and "FLYER" show. Unknown names fall back to kPerson
  // or kAISoldier, and "lots" leaves the maximum health at the largest finite float, the same
  // value the unknown key in the last row leaves untouched. For a sound only the first word is
  // hashed, so "ouch defer" has the ID of "ouch". Flags are read as numbers, hexadecimal included.
  const Case cases[] = {
      {C::kHealthType, "droid", [](const C& c) { return c.GetHealthType() == C::kDroid; }},
      {C::kHealthType, "Building", [](const C& c) { return c.GetHealthType() == C::kBuilding; }},
      {C::kHealthType, "plasma", [](const C& c) { return c.GetHealthType() == C::kPerson; }},
      {C::kMaxHealth, "500", [](const C& c) { return c.GetMaxHealth() == 500.0f; }},
      {C::kMaxHealth, "lots", [](const C& c) { return c.GetMaxHealth() == 3.4028235e38f; }},
      {C::kAddHealth, "-2.5", [](const C& c) { return c.GetAddHealth() == -2.5f; }},
      {C::kMaxShield, "40", [](const C& c) { return c.GetMaxShield() == 40.0f; }},
      {C::kAddShield, "4", [](const C& c) { return c.GetAddShield() == 4.0f; }},
      {C::kPilotSkillRepairScale, "0.25",
       [](const C& c) { return c.GetPilotSkillRepairScale() == 0.25f; }},
      {C::kAvailableForAnyTeam, "1", [](const C& c) { return c.AvailableForAnyTeam(); }},
      {C::kAvailableForAnyTeam, "0x0", [](const C& c) { return !c.AvailableForAnyTeam(); }},
      {C::kHurtSound, "ouch defer",
       [](const C& c) { return c.GetHurtSound().GetID() == VekHash("ouch").Get(); }},
      {C::kDeathSound, "argh",
       [](const C& c) { return c.GetDeathSound().GetID() == VekHash("argh").Get(); }},
      {C::kAISizeType, "huge", [](const C& c) { return c.GetAISizeType() == C::kAIHuge; }},
      {C::kAISizeType, "FLYER", [](const C& c) { return c.GetAISizeType() == C::kAIFlyer; }},
      {C::kAISizeType, "giant", [](const C& c) { return c.GetAISizeType() == C::kAISoldier; }},
      {EntityClass::kLabel, "Walker", [](const C& c) { return std::string(c.GetLabel()) == "Walker"; }},
      {EntityClass::kMapTexture, "map",
       [](const C& c) { return c.GetMapTexture() == VekHash("map").Get(); }},
      {EntityClass::kHealthTexture, "bar",
       [](const C& c) { return c.GetHealthTexture() == VekHash("bar").Get(); }},
      {0xdeadbeef, "ignored", [](const C& c) { return c.GetMaxHealth() == 3.4028235e38f; }},
  };
  for (const Case& c : cases) {
    // A new definition per row, so that a row sees the effect of its own key and nothing left by
    // an earlier one.
    TestObjectClass definition;
    definition.SetProperty(c.key, c.value);
    EXPECT_TRUE(c.holds(definition)) << std::hex << c.key << " " << c.value;
  }
}

TEST_F(GameObjectClassKeys, VehicleTypesByName) {
  struct Case {
    const char* name;
    int type;
  };
  // Case is ignored here as well. The numbers are part of what is tested: "tank" is 7, not the 6
  // that would follow "transport".
  const Case cases[] = {{"scout", 0}, {"Light", 1}, {"medium", 2}, {"heavy", 3},
                        {"fighter", 4}, {"transport", 5}, {"tank", 7}};
  for (const Case& c : cases) EXPECT_EQ(GameObjectClass::FindVehicleType(c.name), c.type) << c.name;
}

TEST_F(GameObjectClassKeys, ElevenDamageEffectsKeepTen) {
  TestObjectClass definition;
  // One round more than there are records. The eleventh has nowhere to go and must leave the first
  // ten as they were.
  for (int i = 0; i < 11; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "fx%d", i);
    // Has to come first in each round, because it opens the record that the six keys below fill
    // in.
    definition.SetProperty(GameObjectClass::kDamageStartPercent, "50");
    definition.SetProperty(GameObjectClass::kDamageEffect, name);
    definition.SetProperty(GameObjectClass::kDamageStopPercent, "20");
    definition.SetProperty(GameObjectClass::kDamageAttachPoint, "bone_a");
    definition.SetProperty(GameObjectClass::kDamageAttachOffset, "1 2 3");
    definition.SetProperty(GameObjectClass::kDamageEffectScale, "2");
    definition.SetProperty(GameObjectClass::kDamageInheritVelocity, "0.5");
  }
  for (int i = 0; i < 10; ++i) {
    const DamageEffectClass& e = definition.GetDamageEffectClass(i);
    char name[16];
    std::snprintf(name, sizeof name, "fx%d", i);
    EXPECT_EQ(e.effect, VekHash(name).Get()) << i;
    // Percentages are stored as fractions: "50" becomes 0.5 and "20" becomes 0.2.
    EXPECT_FLOAT_EQ(e.startFraction, 0.5f);
    EXPECT_FLOAT_EQ(e.stopFraction, 0.2f);
    EXPECT_EQ(e.attachPoint, VekTEMPHash("bone_a"));
    // z is the last number of "1 2 3", so the whole text must have been read.
    EXPECT_EQ(e.attachOffset.z, 3.0f);
    EXPECT_EQ(e.effectScale, 2.0f);
    EXPECT_EQ(e.inheritVelocity, 0.5f);
  }
  EXPECT_EQ(definition.GetDamageEffectClass(10).effect, 0u);  // outside: an unused record

  // A derived definition copies the rest but lists its own effects.
  definition.SetProperty(GameObjectClass::kMaxHealth, "80");
  EntityClass* derived = definition.Derive(VekHash("derived").Get());
  ASSERT_NE(derived, nullptr);
  // The cast is unchecked and relies on Derive returning a GameObjectClass.
  const auto* child = static_cast<const GameObjectClass*>(derived);
  EXPECT_EQ(child->GetMaxHealth(), 80.0f);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(child->GetDamageEffectClass(i).effect, 0u) << i;
}

// Traces one record through a sequence. The first stop has no record and is lost; start 90 opens
// record 0 and stop 40 goes into it. Start 70 finds record 0 still without an effect and takes it
// over, and "smoke" then completes it.
TEST_F(GameObjectClassKeys, AStartWithoutAnEffectIsOverwrittenAndKeysNeedAnOpenRecord) {
  TestObjectClass definition;
  TestObjectClass other(VekHash("other").Get());
  definition.SetProperty(GameObjectClass::kDamageStopPercent, "10");  // nothing open: dropped
  definition.SetProperty(GameObjectClass::kDamageStartPercent, "90");
  definition.SetProperty(GameObjectClass::kDamageStopPercent, "40");  // its record is taken over
  definition.SetProperty(GameObjectClass::kDamageStartPercent, "70");
  // The open record belongs to "definition", so this key must neither fill it nor create one in
  // "other".
  other.SetProperty(GameObjectClass::kDamageEffect, "elsewhere");  // another definition's record
  definition.SetProperty(GameObjectClass::kDamageEffect, "smoke");
  EXPECT_FLOAT_EQ(definition.GetDamageEffectClass(0).startFraction, 0.7f);
  // Neither 0.1 nor 0.4: taking over the record also clears the stop set for the earlier start.
  EXPECT_EQ(definition.GetDamageEffectClass(0).stopFraction, 0.0f);
  EXPECT_EQ(definition.GetDamageEffectClass(0).effect, VekHash("smoke").Get());
  // Still unused, which shows that the second start did not move on to a new record.
  EXPECT_EQ(definition.GetDamageEffectClass(1).effect, 0u);
  EXPECT_EQ(other.GetDamageEffectClass(0).effect, 0u);
}

}  // namespace
