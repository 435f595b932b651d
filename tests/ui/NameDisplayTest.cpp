// Name tags in a network game of five slots seen from slot 0 (side 1): a team mate, two enemies
// and a bot. The view's camera stands at the origin looking down world -z, so a unit at
// (x, -1.2, z) with a sphere of radius 1 has its tag's point at (x, 0, z).

#include "ui/NameDisplay.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "net/transport/NetComm.h"
#include "net/transport/NetSetup.h"
#include "rules/Team.h"
#include "support/TestSphereBody.h"
#include "tests/rules/BattleFixture.h"
#include "view/CameraHooks.h"
#include "view/CameraManager.h"
#include "view/Trackable.h"

namespace {

// What the death camera follows: the viewer's body.
class NameTagBody : public Trackable {
 public:
  explicit NameTagBody(GameObject* object) : mObject(object) {}
  GameObject* GetGameObject() override { return mObject; }
  const GameObject* GetGameObject() const override { return mObject; }

 private:
  GameObject* mObject;
};

// The fixture describes the match through session hooks, spawns the viewer's unit five units ahead
// of the camera and leaves each test to spawn the others with Unit(). A test then moves or aims
// something, calls names->Update() by hand, and reads the tag's group for its place and visibility
// and the tag's text for name and colour.
class UiNameDisplay : public BattleFixture {
 protected:
  static constexpr int kMate = 1, kEnemy = 2, kOtherEnemy = 3, kBot = 4;

  static bool NameTagNetworked() { return true; }
  // Slot 4 is the one reported as not playing, which makes it a bot on side 1.
  static bool NameTagPlaying(int slot) { return slot != kBot; }
  static int NameTagStartTeam(int slot) { return slot == kEnemy || slot == kOtherEnemy ? 2 : 1; }
  // Slot 3's name is 43 characters long, so that a test can see it cut. The bot's slot lies past
  // the end of the table and gets null.
  static const char* NameTagName(int slot) {
    static const char* const names[] = {"Ash", "Bryn", "Cato", "Dax0123456789012345678901234567890123456789"};
    return slot >= 0 && slot < 4 ? names[slot] : nullptr;
  }

  void SetUp() override {
    BattleFixture::SetUp();
    GameHooks::isNetworkPlay = NameTagNetworked;
    SpawnManager::sSession.isPlaying = NameTagPlaying;
    SpawnManager::sSession.startTeam = NameTagStartTeam;
    SpawnManager::sSession.playerName = NameTagName;
    netEnabled = true;
    netShowNames = true;
    netCurMaxPlayers = 5;
    NetCommP::GetLocalIndex(0) = 0;
    CameraManager::Create(1);
    for (int team : {1, 2}) {
      Side(team).AddClass(&trooper, 8);
      Side(team).SetUnitCount(3);
    }
    Post(1, 0.0f);
    Post(2, 40.0f);
    SpawnManager::InitialUpdate();
    // The flags and hooks above must be set before this point, because Init decides from
    // netShowNames whether the display's thread runs.
    NameDisplay::Create();
    NameDisplay::Init(1);
    names = NameDisplay::Instance(0);
    viewer = &Unit(0, 0.0f, 5.0f);
  }
  void TearDown() override {
    NameDisplay::Reset();
    CameraHooks::Reset();
    CameraManager::Create(0);
    NetCommP::GetLocalIndex(0) = -1;
    netCurMaxPlayers = 1;
    netEnabled = false;
    BattleFixture::TearDown();
  }

  // The slot's character spawned with its unit at (x, -1.2, -distance).
  GameObject& Unit(int slot, float x, float distance) {
    Character& c = *Manager().GetCharacter(slot);
    c.SetReady(true);
    // This is an EXPECT because gtest's ASSERT macros return without a value, which a method
    // returning a reference cannot do.
    EXPECT_TRUE(c.Spawn()) << slot;
    auto& unit = static_cast<TestGameObject&>(*c.GetUnit()->GetGameObject());
    // The sphere's top is at -1.2 + 1.0 = -0.2, so a tag point at y = 0 is 0.2 above it and level
    // with the camera. That is why tests can expect mScreenY 0.5 at different distances.
    unit.matrix.SetTranslation(x, -1.2f, -distance, 1.0f);
    bodies.push_back(std::make_unique<TestSphereBody>(&unit, VekVector3{x, -1.2f, -distance}, 1.0f));
    // The unit holds a raw pointer. The body is on the heap, so it stays put when the vector
    // grows, and the fixture owns it until after TearDown.
    unit.collision = bodies.back().get();
    return unit;
  }
  const VuvScreenGroupElement& Tag(int slot) const { return names->mTagGroups[slot]; }
  const VuvTextElement& Text(int slot) const { return names->mTagTexts[slot]; }
  // Sets the target on the viewer's current weapon channel. It passes -1 with any target, even the
  // bot of his own side, and 0 with none.
  void Aim(GameObject* target) {
    Controllable& own = *Manager().GetCharacter(0)->GetUnit();
    own.SetChannelTarget(own.GetWpnChannel(), target, target ? -1 : 0);
  }

  BattleUnitClass trooper{"trooper"};
  std::vector<std::unique_ptr<TestSphereBody>> bodies;
  NameDisplay* names = nullptr;
  GameObject* viewer = nullptr;
};

}  // namespace

TEST_F(UiNameDisplay, AMatesTagFadesFourPerUnitBeyondTwentyInHisSidesColour) {
  struct Case {
    float distance;
    bool shown;
    int alpha;
  };
  const Case cases[] = {{15.0f, true, 255}, {20.0f, true, 255}, {30.5f, true, 215}, {84.0f, false, 0}};
  GameObject& mate = Unit(kMate, 0.0f, 15.0f);
  const Team& side = *Manager().GetCharacter(0)->GetTeam();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    // Only the matrix moves here; the mate is spawned once and his sphere body is not rebuilt.
    static_cast<TestGameObject&>(mate).matrix.SetTranslation(0.0f, -1.2f, -c.distance, 1.0f);
    names->Update(0.05f);
    ASSERT_EQ(Tag(kMate).mVisible, c.shown);
    // For a hidden tag the text and colour are left unchecked, since nothing of them is seen.
    if (!c.shown) continue;
    EXPECT_EQ(Text(kMate).GetText(), u"Bryn");
    EXPECT_EQ(Text(kMate).mColor.a, c.alpha);
    // The colour is the one the viewer's team holds for side 1, with the alpha replaced by the
    // distance fade.
    VuvColor colour = side.GetColor(1);
    colour.a = static_cast<uint8_t>(c.alpha);
    EXPECT_EQ(Text(kMate).mColor, colour);
    EXPECT_FLOAT_EQ(Tag(kMate).mScreenX, 0.5f);
    EXPECT_FLOAT_EQ(Tag(kMate).mScreenY, 0.5f);
  }
  EXPECT_FALSE(Tag(0).mVisible) << "never the viewer's own";
}

TEST_F(UiNameDisplay, AnEnemyIsTaggedOnlyWhileAimedAtAndABotNever) {
  GameObject& enemy = Unit(kEnemy, -2.0f, 12.0f);
  Unit(kOtherEnemy, 2.0f, 12.0f);
  GameObject& bot = Unit(kBot, 0.0f, 10.0f);
  ASSERT_TRUE(Manager().GetCharacter(kBot)->IsBot());

  names->Update(0.05f);
  EXPECT_FALSE(Tag(kEnemy).mVisible);
  EXPECT_FALSE(Tag(kOtherEnemy).mVisible);
  EXPECT_FALSE(Tag(kBot).mVisible);

  Aim(&enemy);
  names->Update(0.05f);
  EXPECT_TRUE(Tag(kEnemy).mVisible);
  EXPECT_LT(Tag(kEnemy).mScreenX, 0.5f) << "left of the centre";
  EXPECT_FALSE(Tag(kOtherEnemy).mVisible) << "only the one aimed at";
  // The enemy is on side 2, so the viewer's team is asked for that side's colour. At 12 units no
  // fade applies yet and the alpha is 255.
  VuvColor colour = Manager().GetCharacter(0)->GetTeam()->GetColor(2);
  colour.a = 255;
  EXPECT_EQ(Text(kEnemy).mColor, colour);

  Aim(&bot);
  names->Update(0.05f);
  EXPECT_FALSE(Tag(kBot).mVisible) << "a bot is never tagged, even aimed at";
  EXPECT_FALSE(Tag(kEnemy).mVisible) << "every frame decides afresh";
}

TEST_F(UiNameDisplay, ADeadViewerSeesMatesAndHisKillerOnTheDeathCameraOnly) {
  Unit(kMate, 0.0f, 20.0f);
  Unit(kEnemy, -2.0f, 12.0f);
  Unit(kOtherEnemy, 2.0f, 12.0f);
  Character& self = *Manager().GetCharacter(0);
  Character& killer = *Manager().GetCharacter(kOtherEnemy);
  NameTagBody body(viewer);
  CameraHooks::objectMatrix = [](const GameObject* object) { return object->GetMatrix(); };
  // He has no unit from here on, but the viewer pointer taken in SetUp still gives the camera his
  // body to follow.
  self.SetUnit(nullptr);
  CameraManager::Instance().TrackDeath(&body, 0, &killer);
  ASSERT_EQ(CameraManager::Instance().GetActiveCamera(0), &CameraManager::Instance().GetDeathCamera(0));

  names->Update(0.05f);
  // This enemy is as near as the killer, but did not kill the viewer and is not aimed at.
  EXPECT_FALSE(Tag(kEnemy).mVisible);
  ASSERT_TRUE(Tag(kOtherEnemy).mVisible);
  EXPECT_EQ(Text(kOtherEnemy).GetText(), u"Dax01234567890123456789012345678") << "cut at 32 characters";
  EXPECT_TRUE(Tag(kMate).mVisible);

  CameraManager::Instance().FreeLook(0);  // no viewer's object: nothing is tagged
  names->Update(0.05f);
  EXPECT_FALSE(Tag(kOtherEnemy).mVisible);
  EXPECT_FALSE(Tag(kMate).mVisible);
}

// A mate in a vehicle's passenger seat is tagged at the vehicle's head point, moved by the
// offset while an occupied passenger seat comes before his.
TEST_F(UiNameDisplay, AMateBehindAnOccupiedSeatIsTaggedAtTheOffset) {
  TestObjectClass vehicleClass{VekHash("name_tag_vehicle").Get()};
  // The seats must have the passenger pilot type for the seat rule to be tested at all, so the
  // class's default is checked first.
  ASSERT_EQ(vehicleClass.controls.pilotType, NameDisplay::kPassengerPilotType);
  TestGameObject vehicle(&vehicleClass);
  vehicle.matrix.SetTranslation(0.0f, -1.2f, -15.0f, 1.0f);
  vehicle.SetTeam(1);
  vehicle.SetPerceivedTeam(1);
  TestSphereBody hull(&vehicle, VekVector3{0.0f, -1.2f, -15.0f}, 1.0f);
  vehicle.collision = &hull;
  // A position without a vehicle, used purely as an occupant to put into the front seat.
  TestPosition rider(nullptr, &vehicleClass.controls, -1);
  TestPosition& front = vehicle.AddDriver(-1);
  TestPosition back(&vehicle, &vehicleClass.controls, kMate);
  // The back seat is linked after the front one, and this list order is what makes the front seat
  // come before the mate's.
  vehicle.GetControllables().Add(&back.mPositionLink, &back);
  // His own unit stands well to the right of the view's middle, so a tag at 0.5 shows that the
  // vehicle's position was used.
  Unit(kMate, 5.0f, 40.0f);
  Character& mate = *Manager().GetCharacter(kMate);
  back.SetPilot(mate.GetUnit());
  mate.SetVehicle(&back);

  struct Case {
    const char* name;
    bool frontTaken;
    float x, y;
  };
  // The expected place is the pair of constants itself, not 0.5 with the constants added.
  const Case cases[] = {{"behind an occupied seat", true, NameDisplay::kXOffset, NameDisplay::kYOffset},
                        {"the first seated", false, 0.5f, 0.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    front.SetPilot(c.frontTaken ? &rider : nullptr);
    EXPECT_EQ(NameDisplay::SeatsBefore(mate), c.frontTaken ? 1 : 0);
    names->Update(0.05f);
    ASSERT_TRUE(Tag(kMate).mVisible);
    EXPECT_FLOAT_EQ(Tag(kMate).mScreenX, c.x);
    EXPECT_FLOAT_EQ(Tag(kMate).mScreenY, c.y);
  }
  // The seats and the vehicle are locals that end with this test while the mate lives on until
  // TearDown, so both directions of the link are cut here. The last case has already emptied the
  // front seat.
  back.SetPilot(nullptr);
  mate.SetVehicle(nullptr);
}

// The flag is read at Init, so the display is torn down and made again to see the change.
TEST_F(UiNameDisplay, NoTagRunsWithNamesTurnedOff) {
  EXPECT_TRUE(names->IsThreadActive());
  NameDisplay::Reset();
  NameDisplay::Create();
  netShowNames = false;
  NameDisplay::Init(1);
  EXPECT_FALSE(NameDisplay::Instance(0)->IsThreadActive()) << "names turned off";
  netShowNames = true;
  // Reset ended the instance that SetUp stored, so the fixture's pointer is renewed.
  names = NameDisplay::Instance(0);
}
