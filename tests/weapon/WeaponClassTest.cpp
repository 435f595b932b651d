/*
 * Reads hand-built "wpnc" class chunks and checks the weapon class that each one leaves in the
 * class registry. A chunk is a list of base, type and property children taken in order: the base
 * is copied, the type names the copy, and the properties after it change the copy. Each test
 * starts from a cleared registry with one root, "cannon", and fetches results by the hash of the
 * type name. The table-driven tests give each case a type name of its own, so a case can't pick up
 * the result of an earlier one. Refused or corrected values are followed through the captured log.
 */
#include "weapon/WeaponClass.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/VekHash.h"
#include "render/VuvModel.h"
#include "support/LogCapture.h"
#include "support/ModelBone.h"
#include "tests/weapon/WeaponTestSupport.h"

namespace {


void ReadWeaponChunk(const std::vector<ClassChild>& children) { ReadClassChunk<WeaponClass>("wpnc", children); }

// Keys as the data holds them.
constexpr uint32_t kClassRoundsPerClip = 0x7BFF9EC9;
// A time of 0 is raised to 0.01, so the field does not end up as zero.
constexpr uint32_t kReloadTime = 0x9FC1A1AD;
constexpr uint32_t kClassZoomMin = 0x1881B1A6;
constexpr uint32_t kFlashColor = 0xEB4230AC;
constexpr uint32_t kFlashLightColor = 0xF2E54D72;
constexpr uint32_t kMuzzleFlash = 0xCFCCCBCE;
constexpr uint32_t kTargetAll = 0x5136C56B;
// With kTargetAll set to 1 before it, a 0 here clears bit 0 alone and leaves 0xFFFFFFFE in
// targetKindMask.
constexpr uint32_t kTargetPerson = 0xFAE6054D;
// The field keeps 19 characters and the terminator; a longer name is cut, not refused.
constexpr uint32_t kWeaponName = 0xFBF47DBA;
constexpr uint32_t kWalkFoley = 0xB77F3981;
// Opens a further charge level. Its value becomes the new level's chargeThreshold, and the
// properties after it go to that level.
constexpr uint32_t kClassNextCharge = 0x8316F444;
constexpr uint32_t kHeatPerShot = 0x67CFFD1A;
constexpr uint32_t kHeatRecoverRate = 0x57E7BBA3;
constexpr uint32_t kLockOnAngle = 0x3935C7CA;
constexpr uint32_t kAnimationBankKey = 0xA7678F8F;
constexpr uint32_t kGeometryName = 0x47C86B4A;
constexpr uint32_t kFirePointName = 0x4274FC96;
constexpr uint32_t kBarrageMin = 0x1AA5EC35;
constexpr uint32_t kBarrageMax = 0x04BAE44B;

class WeaponClassRead : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clears what other tests registered, so that neither Find nor GetCount sees it.
    WeaponClass::UnlinkAll();
    // Constructing the class is enough to register it: Base("cannon") finds it by the hash of this
    // name.
    mRoot = new WeaponClass("WeaponCannonClass", VekHash("cannon").Get());
  }
  void TearDown() override { WeaponClass::UnlinkAll(); }
  static WeaponClass* Find(const char* type) { return WeaponClass::Find(VekHash(type).Get()); }
  WeaponClass* mRoot = nullptr;
};

TEST_F(WeaponClassRead, KeysParseAsTheDataSays) {
  struct Case {
    std::vector<ClassChild> props;
    void (*check)(const WeaponClass&);
  };
  // The lambdas capture nothing, so they convert to plain function pointers and a check can judge
  // only the class it is handed. Where a case repeats a key, the first value is a good one and the
  // second must be refused, which shows that the field keeps its earlier value and not the
  // default.
  const Case cases[] = {
      {{Prop(kClassRoundsPerClip, "0")},
       [](const WeaponClass& w) {
         // Zero rounds means unlimited, as -1 does, and a shot then takes no share of the clip.
         EXPECT_EQ(w.roundsPerClip, WeaponClass::kUnlimitedRounds);
         EXPECT_EQ(w.clipPerShot, 0.0f);
       }},
      {{Prop(kClassRoundsPerClip, "-1")},
       [](const WeaponClass& w) { EXPECT_EQ(w.roundsPerClip, WeaponClass::kUnlimitedRounds); }},
      {{Prop(kClassRoundsPerClip, "10")},
       [](const WeaponClass& w) {
         EXPECT_EQ(w.roundsPerClip, 10);
         // The divisor is slightly above the round count, so ten shots add up to about 0.99999 of
         // a clip and the tenth never asks for more than is there.
         EXPECT_FLOAT_EQ(w.clipPerShot, 1.0f / 10.0001f);
       }},
      {{Prop(kReloadTime, "0")}, [](const WeaponClass& w) { EXPECT_FLOAT_EQ(w.reloadTime, 0.01f); }},
      {{Prop(kClassZoomMin, "0")},
       [](const WeaponClass& w) {
         // A zoom of 0 is read as 1, which is no magnification, and the turn factor follows it.
         EXPECT_EQ(w.zoomLevels[0], 1.0f);
         EXPECT_EQ(w.zoomTurnFactors[0], 1.0f);
       }},
      {{Prop(kFlashLightColor, "200 100 50 128")},
       [](const WeaponClass& w) {
         // The fourth value scales the other three and is then replaced by 255: 200 * 128 / 255 is
         // 100.4, stored as 100; 100 gives 50 and 50 gives 25.
         const uint8_t want[4] = {100, 50, 25, 255};
         for (int i = 0; i < 4; ++i) EXPECT_EQ(w.flashLightColor[i], want[i]) << i;
       }},
      {{Prop(kFlashLightColor, "0x40 010 8")},  // C integers: hexadecimal and octal prefixes
       [](const WeaponClass& w) {
         // 0x40 is 64 and 010 is 8. With no fourth value the three are stored unscaled.
         const uint8_t want[4] = {64, 8, 8, 255};
         for (int i = 0; i < 4; ++i) EXPECT_EQ(w.flashLightColor[i], want[i]) << i;
       }},
      {{Prop(kFlashLightColor, "10 20")},  // fewer than three values: unchanged
       [](const WeaponClass& w) { EXPECT_EQ(w.flashLightColor[0], 127); }},
      {{Prop(kFlashColor, "1 2 3 4"), Prop(kMuzzleFlash, "small_muzzle_unknown")},
       [](const WeaponClass& w) { EXPECT_EQ(w.flashColor[0], 1); }},
      {{Prop(kTargetAll, "1"), Prop(kTargetPerson, "0")},
       [](const WeaponClass& w) { EXPECT_EQ(w.targetKindMask, 0xFFFFFFFEu); }},
      {{Prop(kLockOnAngle, "0x10")},  // "%f" reads the 0 before the x
       [](const WeaponClass& w) { EXPECT_EQ(w.lockOnAngle, 0.0f); }},
      {{Prop(kWeaponName, "a_weapon_name_of_more_than_19")},
       [](const WeaponClass& w) { EXPECT_STREQ(w.weaponName, "a_weapon_name_of_mo"); }},
      // The droid kinds' banks, by the soldier's bank names; an unknown name is bank 0.
      {{Prop(kAnimationBankKey, "tarsk")}, [](const WeaponClass& w) { EXPECT_EQ(w.animationBank, 6); }},
      {{Prop(kAnimationBankKey, "velm")}, [](const WeaponClass& w) { EXPECT_EQ(w.animationBank, 7); }},
      {{Prop(kAnimationBankKey, "pistol")}, [](const WeaponClass& w) { EXPECT_EQ(w.animationBank, 2); }},
      {{Prop(kAnimationBankKey, "droid_a")}, [](const WeaponClass& w) { EXPECT_EQ(w.animationBank, 0); }},
      {{Prop(kHeatRecoverRate, "0.25")},
       [](const WeaponClass& w) { EXPECT_FLOAT_EQ(w.heatRecoverRate, 0.25f); }},
      // A negative rate would keep an overheated weapon hot for ever: the rate before it stays.
      {{Prop(kHeatRecoverRate, "0.5"), Prop(kHeatRecoverRate, "-0.5")},
       [](const WeaponClass& w) { EXPECT_FLOAT_EQ(w.heatRecoverRate, 0.5f); }},
      // A value that is no finite number is refused like an unreadable one: the field keeps
      // what it had.
      {{Prop(kReloadTime, "2"), Prop(kReloadTime, "nan")},
       [](const WeaponClass& w) { EXPECT_FLOAT_EQ(w.reloadTime, 2.0f); }},
      {{Prop(kHeatRecoverRate, "0.5"), Prop(kHeatRecoverRate, "inf")},
       [](const WeaponClass& w) { EXPECT_FLOAT_EQ(w.heatRecoverRate, 0.5f); }},
      {{Prop(kHeatPerShot, "0.25"), Prop(kHeatPerShot, "-1e39")},
       [](const WeaponClass& w) { EXPECT_FLOAT_EQ(w.heatPerShot, 0.25f); }},
  };
  // Must exist before the loop, since the warnings checked at the end are raised while the chunks
  // are read.
  LogCapture log;
  int n = 0;
  for (const Case& c : cases) {
    const std::string type = "rifle_" + std::to_string(n++);
    // Base and type go first; a property placed before the type would be dropped.
    std::vector<ClassChild> children = {Base("cannon"), Type(type)};
    children.insert(children.end(), c.props.begin(), c.props.end());
    ReadWeaponChunk(children);
    const WeaponClass* w = Find(type.c_str());
    ASSERT_NE(w, nullptr) << type;
    SCOPED_TRACE(type);
    c.check(*w);
  }
  EXPECT_TRUE(log.Contains("heat recovery rate -0.5 is negative"));
  EXPECT_TRUE(log.Contains("property value \"nan\" is not a finite number"));
  // -1e39 is a well-formed number, but it lies beyond the float range of about 3.4e38, so it is
  // refused together with "nan" and "inf".
  EXPECT_TRUE(log.Contains("property value \"-1e39\" is not a finite number"));
}

TEST_F(WeaponClassRead, ChunkShapesAndCopies) {
  LogCapture log;
  // PROP before TYPE acts on nothing in a weapon chunk.
  ReadWeaponChunk({Base("cannon"), Prop(kHeatPerShot, "0.5"), Type("early")});
  // The early property must reach neither the base, which other classes copy from, nor the type
  // that follows it.
  EXPECT_EQ(mRoot->heatPerShot, 0.0f);
  ASSERT_NE(Find("early"), nullptr);
  EXPECT_EQ(Find("early")->heatPerShot, 0.0f);
  EXPECT_TRUE(log.Contains("wpnc"));
  EXPECT_EQ(log.Count(), 1u);

  // An unknown base registers nothing.
  log.Clear();
  // The count is compared as well as the name, so a class registered under some other name would
  // also be noticed.
  const int before = WeaponClass::GetCount();
  ReadWeaponChunk({Base("nosuchbase"), Type("orphan"), Prop(kHeatPerShot, "0.5")});
  EXPECT_EQ(WeaponClass::GetCount(), before);
  EXPECT_EQ(Find("orphan"), nullptr);
  EXPECT_EQ(log.Count(), 1u);

  // What a derived copy keeps and what it starts without.
  ReadWeaponChunk({Base("cannon"), Type("parent"), Prop(kReloadTime, "2"), Prop(kWeaponName, "par"),
                   Prop(kWalkFoley, "step")});
  // The child gives no properties of its own, so whatever it holds comes from the copy. Tuning
  // values such as the reload time are inherited; the display name and the foley sounds start
  // empty.
  ReadWeaponChunk({Base("parent"), Type("child")});
  const WeaponClass* child = Find("child");
  ASSERT_NE(child, nullptr);
  EXPECT_FLOAT_EQ(child->reloadTime, 2.0f);
  EXPECT_STREQ(child->weaponName, "");
  EXPECT_EQ(child->foleySounds[0].GetID(), 0u);
  EXPECT_NE(Find("parent")->foleySounds[0].GetID(), 0u);
  EXPECT_EQ(child->flashModel, nullptr);  // no "muzzleflash" model is loaded
  // The base is the direct parent, not the root "cannon" that the parent came from.
  EXPECT_EQ(child->GetBase(), Find("parent"));
}

// The muzzle is where the model's fire node sits from its parent bone: "hp_fire" when the model
// is named, another node by FirePointName; a node the model lacks leaves the muzzle where it was.
TEST_F(WeaponClassRead, TheMuzzleIsTheFireNodeFromItsParentBone) {
  VuvModel::Info info;
  // Positions are measured from the model's origin, so the muzzle is the node's position less its
  // parent's: hp_fire (0, 1, 2) less body (0, 1, 0) gives (0, 0, 2), and hp_side gives (0.5, 0,
  // 3).
  info.bones = {ModelBone("root", {0.0f, 0.0f, 0.0f}, ""), ModelBone("body", {0.0f, 1.0f, 0.0f}, "root"),
                ModelBone("hp_fire", {0.0f, 1.0f, 2.0f}, "body"), ModelBone("hp_side", {0.5f, 1.0f, 3.0f}, "body")};
  VuvModel model(info);
  const uint32_t name = VekHash("wpn_blaster").Get();
  ASSERT_TRUE(VuvModel::_HashTable.Add(name, &model));
  struct Case {
    std::vector<ClassChild> props;
    VekVector3 want;
  };
  // The geometry comes first in each case, because it supplies the model in which the fire node is
  // looked up. In the last case the missing node leaves the (0, 0, 2) that "hp_fire" had already
  // set.
  const Case cases[] = {
      {{Prop(kGeometryName, "wpn_blaster")}, {0.0f, 0.0f, 2.0f}},
      {{Prop(kGeometryName, "wpn_blaster"), Prop(kFirePointName, "hp_side")}, {0.5f, 0.0f, 3.0f}},
      {{Prop(kGeometryName, "wpn_blaster"), Prop(kFirePointName, "hp_none")}, {0.0f, 0.0f, 2.0f}},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string type = "blaster_" + std::to_string(n++);
    SCOPED_TRACE(type);
    std::vector<ClassChild> children = {Base("cannon"), Type(type)};
    children.insert(children.end(), c.props.begin(), c.props.end());
    ReadWeaponChunk(children);
    const WeaponClass* w = Find(type.c_str());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->model, &model);
    // No name was given, so it is taken from the geometry name without its "wpn_" prefix.
    EXPECT_STREQ(w->weaponName, "blaster");
    EXPECT_NEAR(w->firePointOffset.x, c.want.x, 1e-5f);
    EXPECT_NEAR(w->firePointOffset.y, c.want.y, 1e-5f);
    EXPECT_NEAR(w->firePointOffset.z, c.want.z, 1e-5f);
  }
  // The table was given the address of a local model, so the entry has to go before the model
  // does.
  VuvModel::_HashTable.Remove(name);
}

// The AI draws each barrage's size between the two counts: counts out at the int limit would
// leave that draw no room, so the data's counts are held within 0 to kMaxBarrage, with a warning.
TEST_F(WeaponClassRead, BarrageCountsAreHeldWithinTheirRange) {
  struct Case {
    const char* min;
    const char* max;
    int wantMin, wantMax;
    bool warned;
  };
  // Each count is held on its own and the pair is not put in order: 70000 becomes kMaxBarrage
  // while -5 becomes 0, which leaves the minimum above the maximum.
  const Case cases[] = {
      {"2", "0x10", 2, 16, false},  // "%i": C integers
      {"-2147483648", "2147483647", 0, WeaponClass::kMaxBarrage, true},
      {"70000", "-5", WeaponClass::kMaxBarrage, 0, true},
      {"many", "", 3, 6, false},  // unreadable: the defaults stay
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string type = "barrage_" + std::to_string(n++);
    SCOPED_TRACE(type);
    // A new capture for each case keeps one case's warning from counting for the next.
    LogCapture log;
    ReadWeaponChunk({Base("cannon"), Type(type), Prop(kBarrageMin, c.min), Prop(kBarrageMax, c.max)});
    const WeaponClass* w = Find(type.c_str());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->GetBarrageMin(), c.wantMin);
    EXPECT_EQ(w->GetBarrageMax(), c.wantMax);
    EXPECT_EQ(log.Contains("BarrageMin") || log.Contains("BarrageMax"), c.warned);
  }
}

// The chunk is read as three runs split by the two NextCharge keys: 0.1 goes to the first level,
// 0.2 to the second and 0.3 to the third.
TEST_F(WeaponClassRead, NextChargeTwiceMakesThreeLevels) {
  ReadWeaponChunk({Base("cannon"), Type("charger"), Prop(kHeatPerShot, "0.1"), Prop(kClassNextCharge, "0.5"),
                   Prop(kHeatPerShot, "0.2"), Prop(kClassNextCharge, "0.5"), Prop(kHeatPerShot, "0.3")});
  const WeaponClass* first = Find("charger");
  ASSERT_NE(first, nullptr);
  const WeaponClass* second = first->nextCharge;
  ASSERT_NE(second, nullptr);
  const WeaponClass* third = second->nextCharge;
  ASSERT_NE(third, nullptr);
  // The last level points to itself, not to null, so a walk along the chain has to stop when a
  // level is its own successor.
  EXPECT_EQ(third->nextCharge, third);
  EXPECT_FLOAT_EQ(first->heatPerShot, 0.1f);
  EXPECT_FLOAT_EQ(second->heatPerShot, 0.2f);
  EXPECT_FLOAT_EQ(third->heatPerShot, 0.3f);
  EXPECT_FLOAT_EQ(second->chargeThreshold, 0.5f);
  EXPECT_FLOAT_EQ(third->chargeThreshold, 0.5f);
  // Levels are filed under the definition's own type: Find gives the first.
  EXPECT_EQ(Find("charger"), first);
}

}  // namespace
