// The ammunition group's panels: the clip and reserve counts and where they stand, a launcher's
// total, unlimited clips and rounds, and the heat gauge of a weapon without ammunition.

#include "ui/AmmoGroup.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "core/MemoryPool.h"
#include "core/Thread.h"
#include "core/VekMemChunk.h"
#include "entity/ControllableClass.h"
#include "support/TestGameObject.h"
#include "tools/chunk/ChunkWriter.h"
#include "tools/text/LocalizeWriter.h"
#include "ui/StatusDisplay.h"
#include "ui/elements/LocalizeDB.h"
#include "weapon/Weapon.h"
#include "weapon/WeaponCannon.h"
#include "weapon/WeaponClass.h"
#include "weapon/WeaponDesc.h"

namespace {

// A position that carries weapons, the first selected on channel 0.
class ArmedSeat : public TestPosition {
 public:
  explicit ArmedSeat(GameObject* owner) : TestPosition(owner, &TestGameObject::DefaultClass().controls, -1) {}
  ~ArmedSeat() override {
    for (Weapon* w : weapons) delete w;
  }
  int GetWeaponCount() const override { return int(weapons.size()); }
  Weapon* GetWeaponPtr(int i) const override { return weapons[size_t(i)]; }
  int GetWeaponIndex(int channel) const override { return channel == 0 && !weapons.empty() ? 0 : -1; }
  const ControllableClass* GetControllableClass() const override { return &seatClass; }
  ControllableClass* GetControllableClass() override { return &seatClass; }
  Weapon* Arm(WeaponClass& definition, int clips) {
    WeaponDesc desc;
    desc.owner = this;
    desc.trigger = &trigger;
    desc.ammunition = clips;
    weapons.push_back(definition.Build(desc));
    return weapons.back();
  }
  std::vector<Weapon*> weapons;
  int8_t trigger = 0;
  ControllableClass seatClass;  // the seat's settings: its name key
};

class UiAmmo : public ::testing::Test {
 protected:
  void SetUp() override {
    WeaponClass::UnlinkAll();
    display = new StatusDisplay();
    display->mAmmo.Init();
  }
  void TearDown() override {
    delete display;
    seat.reset();
    Thread::Reset();
    MemoryPool::DestroyAll();
    WeaponClass::UnlinkAll();
  }
  AmmoGroup::Group& Primary() { return display->mAmmo.mPrimary; }
  // A panel update on the seat's weapon.
  Weapon& Armed(int roundsPerClip, int clips, float clipPerShot = 1.0f) {
    definition = std::make_unique<WeaponClass>("WeaponCannonClass", VekHash("rifle").Get());
    definition->roundsPerClip = roundsPerClip;
    definition->clipPerShot = clipPerShot;
    seat = std::make_unique<ArmedSeat>(&object);
    return *seat->Arm(*definition, clips);
  }
  static float X(const VuvInterfaceElement& e) { return e.mMatrix.GetTranslation().x; }

  StatusDisplay* display = nullptr;
  TestGameObject object;
  std::unique_ptr<WeaponClass> definition;
  std::unique_ptr<ArmedSeat> seat;
};

}  // namespace

TEST_F(UiAmmo, ARiflesClipAndReserveStandAroundTheSeparator) {
  Weapon& rifle = Armed(50, 6);
  rifle.SetClipFill(37.5f / 50.0f);  // 37 bullets in the clip, 5 clips (250 bullets) in reserve
  AmmoGroup::Group& panel = Primary();
  panel.Update(seat.get(), 0.01f);
  EXPECT_EQ(panel.mClipCount.GetText(), u"37");
  EXPECT_EQ(panel.mSeparator.GetText(), u"/");
  EXPECT_EQ(panel.mReserveCount.GetText(), u"250");
  EXPECT_TRUE(panel.mClipCount.mVisible && panel.mSeparator.mVisible && panel.mReserveCount.mVisible);
  EXPECT_FLOAT_EQ(X(panel.mClipCount), 66.0f);
  EXPECT_FLOAT_EQ(X(panel.mSeparator), 69.0f);
  EXPECT_FLOAT_EQ(X(panel.mReserveCount), 72.0f);
  TextHAlignT h, v;
  panel.mClipCount.GetTextAlign(h, v);
  EXPECT_EQ(h, 1);  // right-aligned against the separator

  // A shot changes the clip text and brightens the group.
  display->mAmmo.mFade = hud_detail::GroupFade{};
  rifle.SetClipFill(36.5f / 50.0f);
  panel.Update(seat.get(), 0.01f);
  EXPECT_EQ(panel.mClipCount.GetText(), u"36");
  EXPECT_EQ(display->mAmmo.mFade.direction, 1.0f);
}

TEST_F(UiAmmo, CountsByClipAndReserveKind) {
  struct Case {
    const char* what;
    int roundsPerClip;
    int clips;
    bool clipShown, reserveShown;
    const char16_t* shown;  // the visible count's text
    float x;                // where the visible count stands
  };
  const Case cases[] = {
      {"launcher: the total alone", 1, 4, false, true, u"4", 66.0f},
      {"unlimited clips: the clip alone", 50, WeaponDesc::kUnlimitedClips, true, false, u"50", 84.0f},
      {"one round, unlimited clips: nothing", 1, WeaponDesc::kUnlimitedClips, false, false, u"", 0.0f},
      {"unlimited rounds: the sum saturates, nothing", WeaponClass::kUnlimitedRounds, 3, false, false, u"", 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Armed(c.roundsPerClip, c.clips);
    AmmoGroup::Group& panel = Primary();
    panel.Update(seat.get(), 0.01f);
    EXPECT_EQ(panel.mClipCount.mVisible, c.clipShown);
    EXPECT_EQ(panel.mReserveCount.mVisible, c.reserveShown);
    EXPECT_FALSE(panel.mSeparator.mVisible);
    if (c.clipShown) {
      EXPECT_EQ(panel.mClipCount.GetText(), c.shown);
      EXPECT_FLOAT_EQ(X(panel.mClipCount), c.x);
    }
    if (c.reserveShown) {
      EXPECT_EQ(panel.mReserveCount.GetText(), c.shown);
      EXPECT_FLOAT_EQ(X(panel.mReserveCount), c.x);
    }
    panel.Update(nullptr, 0.01f);  // no weapon hides the panel
    EXPECT_FALSE(panel.mBackground.mVisible);
  }
}

TEST_F(UiAmmo, AWeaponWithoutAmmunitionShowsItsHeat) {
  Weapon& laser = Armed(1, 1, 0.0f);
  definition->iconTexture = VekHash("laser_icon").Get();
  laser.SetHeat(0.25f);
  AmmoGroup::Group& panel = Primary();
  panel.Update(seat.get(), 0.01f);
  EXPECT_FALSE(panel.mClipCount.mVisible || panel.mReserveCount.mVisible || panel.mSeparator.mVisible);
  EXPECT_TRUE(panel.mBar.mVisible);
  float x0, y0, x1, y1;
  panel.mBar.GetRect(x0, y0, x1, y1);
  EXPECT_FLOAT_EQ(x1 - x0, 0.75f * 84.0f);
  EXPECT_EQ(panel.mBar.mColor.b, 255);  // blue while not overheated
  EXPECT_EQ(panel.mIcon.GetTextureHash(), VekHash("laser_icon").Get());
  // Without an icon the gauge and background go too.
  definition->iconTexture = 0;
  panel.mLastWeapon = nullptr;
  panel.Update(seat.get(), 0.01f);
  EXPECT_FALSE(panel.mBar.mVisible);
  EXPECT_FALSE(panel.mBackground.mVisible);
}

// A seat's weapon (the player's own unit is not in this battle) is named after the seat's class
// key: the name shows at once and fades out over 2 s; a seat without a name shows none. A new
// weapon shows its name again.
TEST_F(UiAmmo, AVehicleWeaponsNameComesFromItsSeatAndShowsForTwoSeconds) {
  ChunkWriter w;
  WriteLocalize(w, {{"english", {MakeLocalizeRecord("vehicles.demo.gunner", "Gunner")}}});
  const std::vector<uint8_t> bytes = w.Data();
  VekMemChunk chunk(bytes.data(), bytes.size());
  LocalizeDB::ForceLanguageID(0);
  LocalizeDB::Read(chunk);
  struct Case {
    uint32_t key;
    const char16_t* name;  // null: no name shows
  };
  const Case cases[] = {{VekHash("vehicles.demo.gunner").Get(), u"Gunner"}, {VekHash("vehicles.demo.none").Get(), nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    Armed(50, 4);
    seat->seatClass.nameHash = c.key;
    AmmoGroup::Group& panel = Primary();
    panel.Update(seat.get(), 0.01f);
    if (c.name == nullptr) {
      EXPECT_FALSE(panel.mNameGroup.mVisible);
      continue;
    }
    EXPECT_TRUE(panel.mNameGroup.mVisible);
    EXPECT_EQ(panel.mName.GetText(), c.name);
    EXPECT_EQ(panel.mNameShadow.GetText(), c.name);
    for (int i = 0; i < 99; ++i) panel.Update(seat.get(), 0.01f);  // 1 s
    EXPECT_TRUE(panel.mNameGroup.mVisible);
    EXPECT_NEAR(panel.mNameGroup.mColor.a, 127, 2);
    for (int i = 0; i < 98; ++i) panel.Update(seat.get(), 0.01f);  // 1.98 s
    EXPECT_TRUE(panel.mNameGroup.mVisible);
    for (int i = 0; i < 4; ++i) panel.Update(seat.get(), 0.01f);  // 2.02 s
    EXPECT_FALSE(panel.mNameGroup.mVisible);
    // A weapon of its own: the name again.
    seat->Arm(*definition, 2);
    std::swap(seat->weapons.front(), seat->weapons.back());  // the new one selected
    panel.Update(seat.get(), 0.01f);
    EXPECT_TRUE(panel.mNameGroup.mVisible);
  }
  LocalizeDB::Reset();
  LocalizeDB::ResetLanguage();
}

// A charging weapon shows its charge in the panel's bar, green, growing with the state's timer
// over its duration, and the bar goes once the shot leaves.
TEST_F(UiAmmo, AChargingWeaponShowsItsCharge) {
  auto charged = std::make_unique<WeaponCannonClass>(VekHash("charged").Get());
  charged->roundsPerClip = 50;
  charged->chargeTime = 2.0f;
  definition = std::move(charged);
  seat = std::make_unique<ArmedSeat>(&object);
  Weapon& cannon = *seat->Arm(*definition, 4);
  cannon.Select();
  AmmoGroup::Group& panel = Primary();
  panel.Update(seat.get(), 0.01f);
  EXPECT_FALSE(panel.mBar.mVisible);
  seat->trigger = 1;
  cannon.Update(0.0f);
  seat->trigger = 2;
  cannon.Update(0.5f);
  ASSERT_EQ(cannon.GetState(), Weapon::kCharge);
  display->mAmmo.mFade = hud_detail::GroupFade{};
  panel.Update(seat.get(), 0.01f);
  EXPECT_TRUE(panel.mBar.mVisible);
  EXPECT_EQ(panel.mBar.mColor.g, VuvColor::GREEN.g);
  EXPECT_EQ(panel.mBar.mColor.r, VuvColor::GREEN.r);
  float x0, y0, x1, y1;
  panel.mBar.GetRect(x0, y0, x1, y1);
  EXPECT_NEAR(x1 - x0, 0.25f * 84.0f, 1e-3f);
  EXPECT_EQ(display->mAmmo.mFade.direction, 1.0f);  // a charge brightens the group
  cannon.Update(0.5f);
  panel.Update(seat.get(), 0.01f);
  panel.mBar.GetRect(x0, y0, x1, y1);
  EXPECT_NEAR(x1 - x0, 0.5f * 84.0f, 1e-3f);
  seat->trigger = -1;  // let go: the shot leaves
  cannon.Update(0.01f);
  seat->trigger = 0;
  cannon.Update(0.01f);
  ASSERT_NE(cannon.GetState(), Weapon::kCharge);
  panel.Update(seat.get(), 0.01f);
  EXPECT_FALSE(panel.mBar.mVisible);
}

TEST(UiHudProgress, AStateOfNoDurationIsFinished) {
  EXPECT_FLOAT_EQ(hud_detail::Progress(0.5f, 2.0f), 0.25f);
  EXPECT_FLOAT_EQ(hud_detail::Progress(0.0f, 0.0f), 1.0f);
}
