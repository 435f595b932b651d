#include "weapon/Weapon.h"

#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <string>
#include <vector>

#include "core/VekHash.h"
#include "net/transport/NetPacket.h"
#include "net/transport/NetPktGroup.h"
#include "tests/weapon/WeaponTestSupport.h"
#include "weapon/Aimer.h"
#include "weapon/WeaponCannon.h"
#include "weapon/WeaponLaser.h"
#include "weapon/WeaponMelee.h"

namespace {

// Definition keys, as the level files carry them.
constexpr uint32_t kRoundsPerClip = 0x7BFF9EC9;
constexpr uint32_t kAmmoPerShot = 0x222090F6;
constexpr uint32_t kNetStateHeatPerShot = 0x67CFFD1A;
constexpr uint32_t kNetStateReloadTime = 0x9FC1A1AD;
constexpr uint32_t kZoomMin = 0x1881B1A6;
constexpr uint32_t kZoomMax = 0x2A96E8B4;
constexpr uint32_t kZoomRate = 0x9573FB20;
constexpr uint32_t kNetStateShotDelay = 0xD9356908;
constexpr uint32_t kSpreadLimit = 0x85A6B6FD;
constexpr uint32_t kNetStateSalvoDelay = 0xD76F37DB;
// Aimer keys.
constexpr uint32_t kNetStateNextAimer = 0x665d96ea;
constexpr uint32_t kNetStateNextBarrel = 0xe98f377c;
constexpr uint32_t kNetStateBarrelNodeName = 0x1e534b12;

// Ends every test record: a reader that consumed exactly the writer's bits finds it next.
constexpr uint32_t kMarker = 0xA5C3;

// An armed position whose weapon slots each have an aimer ring.
class AimedPosition : public ArmedPosition {
 public:
  using ArmedPosition::ArmedPosition;
  Aimer* GetAimer(int slot) const override { return slot < int(aimers.size()) ? aimers[size_t(slot)] : nullptr; }
  std::vector<Aimer*> aimers;
};

struct AimedObject {
  AimedObject() : position(&object, -1) { object.GetControllables().Add(&position.mPositionLink, &position); }
  TestGameObject object;
  AimedPosition position;
};

class WeaponNetState : public ::testing::Test {
 protected:
  void SetUp() override {
    WeaponClass::UnlinkAll();
    new WeaponCannonClass(VekHash("cannon").Get());
    new WeaponMeleeClass(VekHash("melee").Get());
    new WeaponLaserClass(VekHash("laser").Get());
  }
  void TearDown() override {
    mGroups.clear();
    Thread::Reset();
    MemoryPool::DestroyAll();
    WeaponClass::UnlinkAll();
  }
  // A definition of the kind from a class chunk with these properties.
  static WeaponClass* Define(const std::string& base, const std::string& type, std::vector<ClassChild> props) {
    props.insert(props.begin(), {Base(base), Type(type)});
    ReadClassChunk<WeaponClass>("wpnc", props);
    return WeaponClass::Find(VekHash(type.c_str()).Get());
  }
  // Writes the weapon's record and the marker; the record's bit count in bits.
  NetPktGroup& Record(Weapon* w, int* bits = nullptr) {
    mGroups.push_back(std::make_unique<NetPktGroup>());
    NetPktGroup& g = *mGroups.back();
    g.BeginWrite();
    w->Write(g);
    if (bits != nullptr) *bits = g.GetBitCount();
    g.WriteBits(kMarker, 16);
    g.EndWrite();
    return g;
  }
  // A record of a weapon without ammunition, heat, zoom or aimer ring as a peer may send it: the
  // state, the time into it (the float's own bits), then the marker.
  NetPktGroup& StateAndTime(int state, float time) {
    mGroups.push_back(std::make_unique<NetPktGroup>());
    NetPktGroup& g = *mGroups.back();
    g.BeginWrite();
    g.WriteBits(uint32_t(state), 4);
    g.WriteBits(std::bit_cast<uint32_t>(time), 32);
    g.WriteBits(kMarker, 16);
    g.EndWrite();
    return g;
  }
  // Reads the record into the copy; true when the marker follows it and nothing overran.
  static bool ReadBack(NetPktGroup& g, Weapon* copy) {
    g.BeginRead();
    copy->Read(g);
    return g.ReadBits(16) == kMarker && !g.Failed();
  }
  std::vector<std::unique_ptr<NetPktGroup>> mGroups;
};

TEST_F(WeaponNetState, BaseWidthsFollowTheDefinition) {
  struct Case {
    const char* name;
    std::vector<ClassChild> props;
    int clips;
    int bits;  // an idle weapon's record
  };
  const Case cases[] = {
      // 30 rounds: 5 bits; no reserve field with unlimited clips.
      {"thirty", {Prop(kRoundsPerClip, "30")}, WeaponDesc::kUnlimitedClips, 4 + 5},
      // Unlimited rounds: 31 bits.
      {"endless", {Prop(kRoundsPerClip, "2147483647")}, WeaponDesc::kUnlimitedClips, 4 + 31},
      // 10 rounds (4 bits), a capacity of 4 clips = 40 rounds (6 bits).
      {"ten", {Prop(kRoundsPerClip, "10")}, 4, 4 + 4 + 6},
      // No ammunition, no heat: the state alone.
      {"plain", {Prop(kAmmoPerShot, "0")}, 1, 4},
      // Heat: 12 bits and the overheated flag.
      {"hot", {Prop(kAmmoPerShot, "0"), Prop(kNetStateHeatPerShot, "0.1")}, 1, 4 + 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WeaponClass* definition = Define("cannon", c.name, c.props);
    ASSERT_NE(definition, nullptr);
    ArmedObject host, client;
    Weapon* w = host.position.Arm(*definition, c.clips);
    Weapon* copy = client.position.Arm(*definition, c.clips);
    int bits = 0;
    NetPktGroup& g = Record(w, &bits);
    // The cannon's own fields follow the base: 8 + 13 + 6 + 6 bits.
    EXPECT_EQ(bits, c.bits + 33);
    EXPECT_TRUE(ReadBack(g, copy));
  }
}

TEST_F(WeaponNetState, RoundCountsSurviveTheRoundTrip) {
  WeaponClass* definition = Define("cannon", "rifle", {Prop(kRoundsPerClip, "10")});
  ArmedObject host, client;
  Weapon* w = host.position.Arm(*definition, 4);  // a full clip and 3 in reserve
  Weapon* copy = client.position.Arm(*definition, 4);
  copy->SetClipFill(0.0f);
  copy->SetReserveClips(0.0f);
  EXPECT_TRUE(ReadBack(Record(w), copy));
  EXPECT_FLOAT_EQ(copy->GetClipFill(), 1.0f);
  EXPECT_FLOAT_EQ(copy->GetReserveClips(), 3.0f);

  // 7 rounds read back as 0.70001; a reserve beyond the capacity less the loaded clip is cut.
  w->SetClipFill(0.7f);
  w->SetReserveClips(3.5f);
  EXPECT_TRUE(ReadBack(Record(w), copy));
  EXPECT_NEAR(copy->GetClipFill(), 0.70001f, 1e-6f);
  EXPECT_FLOAT_EQ(copy->GetReserveClips(), 3.0f);
  // An empty clip lets the reserve fill the whole capacity.
  w->SetClipFill(0.0f);
  w->SetReserveClips(4.0f);
  EXPECT_TRUE(ReadBack(Record(w), copy));
  EXPECT_EQ(copy->GetNumBullets(), 0);
  EXPECT_FLOAT_EQ(copy->GetReserveClips(), 4.0f);
}

TEST_F(WeaponNetState, HeatAndZoomByTheOwnersFlag) {
  struct Case {
    const char* name;
    std::vector<ClassChild> props;
    bool zoomed;
    int zoomBits;
  };
  const Case cases[] = {
      {"steps", {Prop(kZoomMin, "1"), Prop(kZoomMax, "4")}, true, 1},
      {"steps_unzoomed", {Prop(kZoomMin, "1"), Prop(kZoomMax, "4")}, false, 0},
      {"smooth", {Prop(kZoomMin, "1"), Prop(kZoomMax, "4"), Prop(kZoomRate, "2")}, true, 5},
      {"flat", {Prop(kZoomMin, "2"), Prop(kZoomMax, "2")}, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ClassChild> props = c.props;
    props.push_back(Prop(kAmmoPerShot, "0"));
    props.push_back(Prop(kNetStateHeatPerShot, "0.25"));
    WeaponClass* definition = Define("laser", c.name, props);
    ArmedObject host, client;
    host.position.zoomed = client.position.zoomed = c.zoomed;
    Weapon* w = host.position.Arm(*definition, 1);
    Weapon* copy = client.position.Arm(*definition, 1);
    w->SetHeat(0.75f);
    w->CycleZoom(false);  // the first level, then the second
    w->CycleZoom(true);
    int bits = 0;
    NetPktGroup& g = Record(w, &bits);
    EXPECT_EQ(bits, 4 + 13 + c.zoomBits + 6);  // the laser's beam time: 6
    ASSERT_TRUE(ReadBack(g, copy));
    EXPECT_NEAR(copy->GetHeat(), 0.75f, 2.0f / 4095.0f);
    if (c.zoomBits > 0) {
      EXPECT_NEAR(copy->GetZoom(), w->GetZoom(), 3.0f / 31.0f);
    }
    if (c.zoomBits == 1) {
      EXPECT_FLOAT_EQ(copy->GetZoomTurnFactor(), w->GetZoomTurnFactor());
    }
  }
}

TEST_F(WeaponNetState, AimerIndexAndBarrelWidths) {
  struct Case {
    const char* name;
    int barrels;  // of each aimer
    int aimers;   // in the chain
    int bits;     // aimer index and barrel
  };
  const Case cases[] = {{"three", 3, 1, 2}, {"four", 4, 1, 2}, {"one", 1, 1, 0}, {"pair", 1, 2, 1}, {"pair3", 3, 2, 3}};
  WeaponClass* definition = Define("melee", "gun", {Prop(kAmmoPerShot, "0")});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AimerClass aimerClass;
    for (int a = 0; a < c.aimers; ++a) {
      if (a > 0) aimerClass.SetProperty(kNetStateNextAimer, "");
      for (int b = 0; b < c.barrels; ++b) {
        if (b > 0) aimerClass.SetProperty(kNetStateNextBarrel, "");
        aimerClass.SetProperty(kNetStateBarrelNodeName, "barrel");
      }
    }
    VekMatrix mount;
    mount.Reset();
    std::unique_ptr<Aimer> hostAimer, clientAimer;  // outlive the weapons
    AimedObject host, client;
    hostAimer = std::make_unique<Aimer>(&aimerClass, &host.position, &mount);
    clientAimer = std::make_unique<Aimer>(&aimerClass, &client.position, &mount);
    host.position.aimers.push_back(hostAimer.get());
    client.position.aimers.push_back(clientAimer.get());
    WeaponDesc desc;
    desc.owner = &host.position;
    desc.aimer = hostAimer.get();
    host.position.weapons.push_back(definition->Build(desc));
    desc.owner = &client.position;
    desc.aimer = clientAimer.get();
    client.position.weapons.push_back(definition->Build(desc));
    Weapon* copy = client.position.weapons[0];

    // The host's first aimer has fired its way to its last barrel.
    Aimer* current = hostAimer.get();
    for (int i = 0; i < c.barrels - 1; ++i) current->UpdateFire(current, true);
    int bits = 0;
    NetPktGroup& g = Record(host.position.weapons[0], &bits);
    EXPECT_EQ(bits, 4 + c.bits);
    ASSERT_TRUE(ReadBack(g, copy));
    EXPECT_EQ(copy->GetAimer(), clientAimer.get());
    EXPECT_EQ(copy->GetAimer()->GetCurBarrel(), c.barrels - 1);

    // A record that names the second aimer of a chain moves the copy's fire there.
    if (c.aimers > 1) {
      NetPktGroup second;
      second.BeginWrite();
      second.WriteBits(Weapon::kIdle, 4);
      second.WriteBits(1, 1);  // aimer index
      if (c.barrels > 1) second.WriteBits(1, 2);
      second.WriteBits(kMarker, 16);
      second.EndWrite();
      ASSERT_TRUE(ReadBack(second, copy));
      EXPECT_EQ(copy->GetAimer(), clientAimer->GetNext());
    }
  }
}

TEST_F(WeaponNetState, CannonFieldsAndStateDurations) {
  WeaponClass* definition = Define("cannon", "mortar",
                                   {Prop(kRoundsPerClip, "4"), Prop(kNetStateReloadTime, "2.5"),
                                    Prop(kNetStateShotDelay, "0.4"), Prop(kSpreadLimit, "0.2"),
                                    Prop(kNetStateSalvoDelay, "0.1")});
  // A host record in the reload state with a state time and the cannon's fields, built by hand.
  ArmedObject client;
  Weapon* copy = client.position.Arm(*definition, 3);
  NetPktGroup g;
  g.BeginWrite();
  g.WriteBits(Weapon::kReload, 4);
  g.WriteBits(2, 3);            // clip rounds
  g.WriteBits(5, 4);            // reserve rounds: capacity 12
  g.WriteBits(0x3F800000u, 32);  // state time 1.0
  g.WriteFixed(0.5f, 0.0f, 1.0f, 8);  // launch strength
  const float kickLimit = static_cast<WeaponCannonClass*>(definition)->kickLimit;  // radians
  g.WriteFixed(0.5f * kickLimit, 0.0f, kickLimit, 13);  // kick
  g.WriteBits(3, 6);                   // salvos left
  g.WriteFixed(0.05f, -1.0f, 0.1f, 6);  // salvo timer
  g.WriteBits(kMarker, 16);
  g.EndWrite();
  ASSERT_TRUE(ReadBack(g, copy));
  auto* cannon = static_cast<WeaponCannon*>(copy);
  EXPECT_EQ(copy->GetState(), Weapon::kReload);
  EXPECT_FLOAT_EQ(copy->GetStateTimer(), 1.0f);
  EXPECT_FLOAT_EQ(copy->GetStateDuration(), 2.5f);
  EXPECT_NEAR(copy->GetClipFill(), 0.5f, 1e-4f);
  EXPECT_NEAR(copy->GetReserveClips(), 1.25f, 1e-4f);
  EXPECT_NEAR(cannon->GetChargeStrength(), 0.5f, 1.0f / 255.0f);
  EXPECT_NEAR(cannon->GetKick(), 0.5f * kickLimit, kickLimit / 8191.0f);

  // Firing: the definition's shot delay is the duration.
  NetPktGroup fire;
  fire.BeginWrite();
  fire.WriteBits(Weapon::kFire1, 4);
  fire.WriteBits(4, 3);
  fire.WriteBits(8, 4);
  fire.WriteBits(0, 32);
  fire.WriteBits(0, 8 + 13);  // the cannon's fields
  fire.WriteBits(0, 6 + 6);
  fire.WriteBits(kMarker, 16);
  fire.EndWrite();
  ASSERT_TRUE(ReadBack(fire, copy));
  EXPECT_FLOAT_EQ(copy->GetStateDuration(), 0.4f);
  EXPECT_FLOAT_EQ(copy->GetClipFill(), 1.0f);
  EXPECT_FLOAT_EQ(copy->GetReserveClips(), 2.0f);  // capacity 3 less the loaded clip
}

TEST_F(WeaponNetState, MeleeSignalsOnlyEarlyInASwing) {
  WeaponClass* definition = Define("melee", "blade", {Prop(kAmmoPerShot, "0")});
  struct Case {
    float time;
    int state;
    bool signal;
  };
  const Case cases[] = {{0.1f, Weapon::kFire1, true}, {0.3f, Weapon::kFire1, false}, {0.1f, Weapon::kReload, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    ArmedObject client;
    Weapon* copy = client.position.Arm(*definition, 1);
    ASSERT_TRUE(ReadBack(StateAndTime(c.state, c.time), copy));
    EXPECT_EQ(copy->GetFired(), c.signal);
  }
}

// A time into the state from the wire is any finite float; a weapon is never a negative time
// into its state between two turns, so a negative one is held at 0 (where a display's share of
// the state, time over duration, stays within 0 to 1); others are taken as sent.
TEST_F(WeaponNetState, ANegativeStateTimeIsHeldAtZero) {
  WeaponClass* definition = Define("melee", "dagger", {Prop(kAmmoPerShot, "0")});
  struct Case {
    float sent;
    float read;
  };
  const Case cases[] = {{-1.0e30f, 0.0f}, {-1.0f, 0.0f}, {0.25f, 0.25f}, {1.0e30f, 1.0e30f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sent);
    ArmedObject client;
    Weapon* copy = client.position.Arm(*definition, 1);
    ASSERT_TRUE(ReadBack(StateAndTime(Weapon::kReload, c.sent), copy));
    EXPECT_EQ(copy->GetState(), Weapon::kReload);
    EXPECT_EQ(copy->GetStateTimer(), c.read);
  }
}

TEST_F(WeaponNetState, ARecordOfAnotherKindOrCutShortIsFound) {
  WeaponClass* rifle = Define("cannon", "rifle", {Prop(kRoundsPerClip, "30")});
  WeaponClass* beam = Define("laser", "beam", {Prop(kRoundsPerClip, "30")});
  ArmedObject host, client;
  Weapon* w = host.position.Arm(*rifle, 2);
  Weapon* copy = client.position.Arm(*beam, 2);
  // The laser reads fewer bits than the cannon wrote: the marker is not where it looks.
  EXPECT_FALSE(ReadBack(Record(w), copy));

  // Cut at every word: the reader stops at the end of the data and says so.
  int bits = 0;
  Record(w, &bits);
  for (int words = 0; words * 32 < bits; ++words) {
    SCOPED_TRACE(words);
    NetPktGroup whole;
    whole.BeginWrite();
    w->Write(whole);
    std::vector<uint8_t> bytes = whole.Bytes();
    bytes.resize(size_t(words) * 4);
    NetPktGroup cutShort{std::span<const uint8_t>(bytes)};
    cutShort.BeginRead();
    Weapon* again = client.position.Arm(*rifle, 2);
    again->Read(cutShort);
    EXPECT_TRUE(cutShort.Failed());
    EXPECT_LE(again->GetReserveClips(), again->GetClipCapacity());
  }
}

}  // namespace
