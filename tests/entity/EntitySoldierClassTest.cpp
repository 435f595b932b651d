#include "entity/EntitySoldierClass.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>

#include "SoldierRigFixture.h"
#include "tools/anim/AnimChunkWriter.h"
#include "collision/CollisionBodyPrimitive.h"
#include "collision/CollisionPrimitive.h"
#include "core/VekHash.h"
#include "entity/GameHooks.h"
#include "entity/SoldierAnimatorClass.h"
#include "entity/SoldierAnimatorLowResClass.h"
#include "anim/ZephyrSkeletonShared.h"
#include "support/LogCapture.h"
#include "view/CameraManager.h"
#include "view/CameraTrackSetting.h"
#include "weapon/WeaponClass.h"

namespace {

using SoldierClassC = EntitySoldierClass;

class SoldierClasses : public ::testing::Test {
 protected:
  void SetUp() override {
    EntityClass::UnlinkAll();
    SoldierClassC::ResetReadingState();
    // The drive record lives for the process: each test starts it unfilled, as at start-up.
    SoldierClassC::GetPoseCollisionData(0).modelName[0] = '\0';
    SoldierClassC::GetPoseCollisionData(0).animKey = 0;
    root = std::make_unique<SoldierClassC>(VekHash("soldier").Get());
    for (const char* name : {"rifle", "pistol", "launcher"}) {
      weapons.push_back(std::make_unique<WeaponClass>("WeaponCannonClass", VekHash(name).Get()));
    }
  }
  void TearDown() override {
    derived.clear();
    weapons.clear();
    root.reset();
    EntityClass::UnlinkAll();
    WeaponClass::UnlinkAll();
    SoldierAnimatorClass::Destroy();
  }
  SoldierClassC* Derive(SoldierClassC* base, const char* name) {
    derived.emplace_back(static_cast<SoldierClassC*>(base->Derive(VekHash(name).Get())));
    return derived.back().get();
  }
  static WeaponClass* Weapon(const char* name) { return WeaponClass::Find(VekHash(name).Get()); }

  std::unique_ptr<SoldierClassC> root;
  std::vector<std::unique_ptr<SoldierClassC>> derived;
  std::vector<std::unique_ptr<WeaponClass>> weapons;
};

TEST_F(SoldierClasses, RootDefaultsAndTheFirstDerivedTypeMakesTheAnimationTables) {
  EXPECT_FLOAT_EQ(root->mAcceleration, 70.0f);
  EXPECT_FLOAT_EQ(root->mMaxSpeed, 9.0f);
  EXPECT_FLOAT_EQ(root->mPitchLimits[0], -0.8f);
  EXPECT_EQ(root->GetSoldierType(), 6);
  EXPECT_EQ(root->GetLodData().mask, 0u);
  EXPECT_EQ(root->GetControllableClass()->pilotType, ControllableClass::kPilotSelf);
  EXPECT_EQ(SoldierAnimatorClass::Get(), nullptr);
  Derive(root.get(), "trooper");
  EXPECT_NE(SoldierAnimatorClass::Get(), nullptr);
  EXPECT_STREQ(SoldierClassC::GetPoseCollisionData(0).modelName, "coll_drive");
  EXPECT_EQ(SoldierClassC::GetPoseCollisionData(0).animKey, VekTEMPHash("human_drive"));
  EXPECT_FLOAT_EQ(SoldierClassC::GetPoseCollisionData(0).model.GetNumBodies(), 0);
}

TEST_F(SoldierClasses, WeaponSlotsAndAmmunition) {
  SoldierClassC* a = Derive(root.get(), "a");
  EXPECT_EQ(a->GetWeaponCount(), 0);  // no weapon keys: unarmed
  a->SetProperty(0xD0329E80, "2");    // section 2
  a->SetProperty(0x6F332041, "pistol");
  a->SetProperty(0xDC19BD13, "12");
  EXPECT_EQ(a->GetWeaponClass(1), Weapon("pistol"));
  EXPECT_EQ(a->GetWeaponCount(), 2);
  EXPECT_EQ(a->GetWeaponAmmo(1), 12);

  SoldierClassC* b = Derive(root.get(), "b");  // the derived copy starts again at section 1
  b->SetProperty(0x6F332041, "rifle");
  EXPECT_EQ(b->GetWeaponClass(0), Weapon("rifle"));
  b->SetProperty(0x2FE1A68A, "launcher");  // slot 3 alone
  EXPECT_EQ(b->GetWeaponCount(), 4);
  EXPECT_EQ(b->GetWeaponClass(1), nullptr);
  EXPECT_EQ(b->GetWeaponClass(3), Weapon("launcher"));
  struct Case {
    const char* value;
    int expected;
  };
  for (const Case& c : {Case{"0", INT_MAX}, Case{"-5", INT_MAX}, Case{"12", 12}}) {
    b->SetProperty(0x9D84BAF3, c.value);  // ammunition of slot 1
    EXPECT_EQ(b->GetWeaponAmmo(1), c.expected) << c.value;
  }
  b->SetProperty(0x2BFC41EE, "1");
  EXPECT_EQ(b->GetWeaponSlotChannel(1), 1);
  b->SetProperty(0x6F332041, "unknown");  // unknown names leave a null entry
  EXPECT_EQ(b->GetWeaponClass(0), nullptr);
}

TEST_F(SoldierClasses, SlotsOutsideTheTablesAreRefused) {
  SoldierClassC* a = Derive(root.get(), "a");
  LogCapture log;
  for (const char* section : {"0", "9"}) {
    a->SetProperty(0xD0329E80, section);
    a->SetProperty(0x6F332041, "rifle");
    a->SetProperty(0xDC19BD13, "7");
  }
  EXPECT_EQ(a->GetWeaponCount(), 0);
  EXPECT_TRUE(log.Contains("outside"));
  a->SetProperty(0xD0329E80, "8");  // a valid section again
  a->SetProperty(0x6F332041, "rifle");
  EXPECT_EQ(a->GetWeaponCount(), 8);

  // Eight drop entries fit; the ninth is refused and its keys write nothing.
  for (int i = 0; i < 8; ++i) {
    if (i > 0) a->SetProperty(0x5EA04066, "");
    a->SetProperty(0x26996DAE, "0.1");
  }
  EXPECT_EQ(a->GetDropItemCount(), 8);
  log.Clear();
  a->SetProperty(0x5EA04066, "");
  a->SetProperty(0x26996DAE, "0.5");
  EXPECT_EQ(a->GetDropItemCount(), 8);
  EXPECT_TRUE(log.Contains("drop entry"));
}

TEST_F(SoldierClasses, ValueKeys) {
  SoldierClassC* a = Derive(root.get(), "a");
  a->SetProperty(0x3403B139, "-45 60");
  EXPECT_NEAR(a->mPitchLimits[0], -0.7853982f, 1e-6f);
  EXPECT_NEAR(a->mPitchLimits[1], 1.0471976f, 1e-6f);
  a->SetProperty(0x2CDB588A, "5 1");  // a missing number keeps the old value
  EXPECT_FLOAT_EQ(a->mImpactThreshold[0], 5.0f);
  EXPECT_FLOAT_EQ(a->mImpactThreshold[1], 1.0f);
  EXPECT_FLOAT_EQ(a->mImpactThreshold[2], 0.0f);
  a->SetProperty(0x86DF0364, "6.5");
  EXPECT_FLOAT_EQ(a->mMaxSpeed, 6.5f);
  a->SetProperty(0x91FABB5C, "thrust");
  EXPECT_FALSE(a->mJetHover);
  a->SetProperty(0x91FABB5C, "hover");
  EXPECT_TRUE(a->mJetHover);
  a->SetProperty(0x54A7AEDF, "pilot");
  EXPECT_EQ(a->GetSoldierType(), 4);
  EXPECT_EQ(SoldierClassC::FindSoldierType("repair"), 3);
  EXPECT_EQ(SoldierClassC::FindSoldierType("rifleman"), 6);
  EXPECT_FLOAT_EQ(a->mRunFootstepSpeed, 5.5f);
  EXPECT_FLOAT_EQ(a->mNoiseFactor, 3.0f);
}

TEST_F(SoldierClasses, DerivedTypesInheritMostButNotAll) {
  SoldierClassC* base = Derive(root.get(), "base");
  base->SetProperty(0x6F332041, "rifle");
  base->SetProperty(0x86DF0364, "6");
  base->SetProperty(0x130971AE, "brace");    // the line before an expected hit
  base->SetProperty(0x399EE477, "spotted");  // acquired target
  base->SetProperty(0x43B50014, "0.25");
  SoldierClassC* child = Derive(base, "child");
  EXPECT_EQ(child->GetWeaponClass(0), Weapon("rifle"));
  EXPECT_EQ(child->GetWeaponCount(), 1);
  EXPECT_FLOAT_EQ(child->mMaxSpeed, 6.0f);
  EXPECT_FLOAT_EQ(child->mBodyBurstChance, 0.25f);
  EXPECT_EQ(child->mVoices[SoldierClassC::kAcquiredTarget].GetID(),
            base->mVoices[SoldierClassC::kAcquiredTarget].GetID());
  EXPECT_NE(base->mVoices[SoldierClassC::kPreparingForDamage].GetID(), 0u);
  EXPECT_EQ(child->mVoices[SoldierClassC::kPreparingForDamage].GetID(), 0u);
  EXPECT_EQ(child->mDeathExplosion, nullptr);
  EXPECT_EQ(child->mLowResModel, nullptr);
}

// The standing head and body at collision scale 1.0 and 1.2; a negative scale (negative body
// sizes) and one that makes bodies beyond level geometry are refused: the type keeps 1.0.
TEST_F(SoldierClasses, PostureBodiesFollowTheCollisionScale) {
  struct Case {
    const char* scale;
    float headRadius, headHeight, bodyCentre;
  };
  for (const Case& c : {Case{"1.0", 0.17f, 1.65f, 0.8f}, Case{"1.2", 0.204f, 1.98f, 0.994f},
                        Case{"-1", 0.17f, 1.65f, 0.8f}, Case{"1e7", 0.17f, 1.65f, 0.8f}}) {
    SCOPED_TRACE(c.scale);
    SoldierClassC* a = Derive(root.get(), c.scale);
    a->SetProperty(0xC64A53AB, c.scale);
    a->PostReadSetup();
    const CollisionModel& stand = a->GetPoseCollision(0);
    ASSERT_EQ(stand.GetNumBodies(), 5);
    const auto* head = static_cast<const CollisionBodyPrimitive*>(stand.GetBody(2));
    EXPECT_EQ(head->GetPrimitive().GetKind(), CollisionPrimitive::kSphere);
    EXPECT_NEAR(head->GetPrimitive().GetRadius(), c.headRadius, 1e-5f);
    EXPECT_NEAR(head->GetMatrix().GetTranslation().y, c.headHeight, 1e-5f);
    EXPECT_NEAR(stand.GetBody(1)->GetMatrix().GetTranslation().y, c.bodyCentre, 1e-5f);
  }
}

TEST_F(SoldierClasses, PostReadSetupGivesHeadShotsAndMasksPerPosture) {
  SoldierClassC* a = Derive(root.get(), "a");
  a->PostReadSetup();
  EXPECT_FLOAT_EQ(a->GetDamageMultiplier(2), 3.0f);  // the head, by default
  EXPECT_FLOAT_EQ(a->GetDamageMultiplier(1), 1.0f);
  EXPECT_EQ(a->GetPoseCollision(1).GetNumBodies(), 5);
  EXPECT_EQ(a->GetPoseCollision(2).GetNumBodies(), 7);
  struct Case {
    int posture;
    uint32_t world, soft, ordnance;
    int lower, upper;
  };
  // Bodies: stand and crouch main 0, body 1, head 2, lower 3, upper 4; prone main 0, body 1,
  // head 2, medium 3, upper 4, lower 5, medium2 6.
  for (const Case& c : {Case{0, 0b11000u, 0b1u, 0b110u, 3, 4}, Case{1, 0b11000u, 0b1u, 0b110u, 3, 4},
                        Case{2, 0b1111000u, 0b1u, 0b110u, 5, 4}}) {
    SCOPED_TRACE(c.posture);
    const CollisionModel& m = a->GetPoseCollision(c.posture);
    EXPECT_EQ(m.GetCollisionMask(kCollisionTerrain).Get(), c.world);
    EXPECT_EQ(m.GetCollisionMask(kCollisionStatic).Get(), c.world);
    EXPECT_EQ(m.GetCollisionMask(kCollisionRigid).Get(), c.world);
    EXPECT_EQ(m.GetCollisionMask(kCollisionSoft).Get(), c.soft);
    EXPECT_EQ(m.GetCollisionMask(kCollisionOrdnance).Get(), c.ordnance);
    EXPECT_EQ(a->GetLowerBodyId(c.posture), c.lower);
    EXPECT_EQ(a->GetUpperBodyId(c.posture), c.upper);
  }
  // The main bodies and the standing and crouched bodies are upright cylinders: they stay
  // upright as the soldier leans and end flat, so a prone soldier's main body reaches 0.475 m
  // (centre 0.25, height 0.45), not half a metre higher as rounded ends would.
  for (int p = 0; p < 3; ++p) {
    for (int body : {0, 1}) {
      if (p == 2 && body == 1) continue;  // the prone body is a box
      const auto* b = static_cast<const CollisionBodyPrimitive*>(a->GetPoseCollision(p).GetBody(body));
      EXPECT_EQ(b->GetPrimitive().GetKind(), CollisionPrimitive::kAACylinder) << p << " " << body;
    }
  }
  const auto* proneMain = static_cast<const CollisionBodyPrimitive*>(a->GetPoseCollision(2).GetBody(0));
  EXPECT_NEAR(proneMain->GetMatrix().GetTranslation().y + 0.5f * proneMain->GetPrimitive().GetHeight(), 0.475f,
              1e-5f);
  // The camera settings of each stance pivot on the centre of its upper body.
  EXPECT_NEAR(a->GetCameraTrackSetting(0, 1).extra.y, 1.9f - 0.57f + 0.15f, 1e-5f);
  EXPECT_FLOAT_EQ(a->GetCameraTrackSetting(0, 0).trackOffset.z, 4.5f);
}

// Camera keys write the setting their section names; a split-screen section is taken only while
// more than one view shows, and its keys otherwise go on down the chain. The soldier's chase
// camera reads the settings as written.
TEST_F(SoldierClasses, CameraSectionsTakeTheCameraKeys) {
  const int views = CameraManager::Instance().GetNumCameras();
  SoldierClassC* a = Derive(root.get(), "a");
  struct Case {
    const char* section;
    int cameras;
    int stance, zoomed;  // the setting written; -1: none
  };
  const Case cases[] = {
      {"crouch", 1, 1, 0},      {"pronezoom", 1, 2, 1}, {"splitstand", 1, -1, 0},
      {"splitstand", 2, 0, 0},  {"nosuchsection", 1, 0, 0},
  };
  float z = 10.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.section);
    CameraManager::Instance().SetNumCameras(c.cameras);
    const CameraTrackSetting before[3][2] = {
        {a->GetCameraTrackSetting(0, 0), a->GetCameraTrackSetting(0, 1)},
        {a->GetCameraTrackSetting(1, 0), a->GetCameraTrackSetting(1, 1)},
        {a->GetCameraTrackSetting(2, 0), a->GetCameraTrackSetting(2, 1)}};
    a->SetProperty(0xBACA6BF1, c.section);
    z += 1.0f;
    const std::string offset = "0 0.5 " + std::to_string(z);
    a->SetProperty(CameraTrackSetting::kTrackOffset, offset.c_str());
    a->SetProperty(CameraTrackSetting::kTiltValue, "10");
    for (int stance = 0; stance < 3; ++stance) {
      for (int zoomed = 0; zoomed < 2; ++zoomed) {
        const CameraTrackSetting& now = a->GetCameraTrackSetting(stance, zoomed);
        if (stance == c.stance && zoomed == c.zoomed) {
          EXPECT_FLOAT_EQ(now.trackOffset.z, z);
          EXPECT_FLOAT_EQ(now.tilt, 10.0f * 0.017453292f);
        } else {
          EXPECT_EQ(now.trackOffset, before[stance][zoomed].trackOffset) << stance << zoomed;
        }
      }
    }
  }
  CameraManager::Instance().SetNumCameras(views);
}

// The voice: 28 keys, each changing only its slot; derived types keep their base's voice.
TEST_F(SoldierClasses, TheVoiceSetHasTwentyEightKeys) {
  struct Case {
    uint32_t key;
    int slot;     // 0..12, 13 acknowledgement, 14 second sound
    bool local;
  };
  const Case cases[] = {{0x150a38e9, 0, false}, {0xdf526f61, 12, false}, {0xe0e7aa4f, 0, true},
                        {0xc27c316f, 12, true},  {0x22987695, 9, false},  {0x981f3d5d, 10, true},
                        {0x8e131444, 13, false}, {0x60681218, 14, false}};
  auto sound = [](const PlayableEntitySoundsClass& v, int slot, bool local) {
    if (slot == 13) return v.GetAcknowledgeSound().GetID();
    if (slot == 14) return v.GetSecondSound().GetID();
    return v.GetSound(slot, local).GetID();
  };
  for (const Case& c : cases) {
    PlayableEntitySoundsClass voice;
    EXPECT_TRUE(voice.SetProperty(c.key, "line"));
    for (int slot = 0; slot < 15; ++slot) {
      for (bool local : {false, true}) {
        const bool mine = slot == c.slot && (local == c.local || slot >= 13);
        EXPECT_EQ(sound(voice, slot, local) != 0, mine) << std::hex << c.key << " " << slot;
      }
    }
  }
  PlayableEntitySoundsClass voice;
  EXPECT_FALSE(voice.SetProperty(0x86DF0364, "line"));  // a movement key
  // Through the soldier type, and inherited.
  SoldierClassC* base = Derive(root.get(), "base");
  base->SetProperty(0x8018b09d, "go");
  SoldierClassC* child = Derive(base, "child");
  EXPECT_NE(child->GetPlayableSounds()->GetSound(1, false).GetID(), 0u);
  EXPECT_EQ(child->GetPlayableSounds()->GetSound(1, false).GetID(),
            base->GetPlayableSounds()->GetSound(1, false).GetID());
  // The slot of each order: context 1 speaks only orders 4 and 5.
  EXPECT_EQ(PlayableEntitySoundsClass::SlotOf(1, 0), -1);
  EXPECT_EQ(PlayableEntitySoundsClass::SlotOf(1, 4), 3);
  EXPECT_EQ(PlayableEntitySoundsClass::SlotOf(2, 1), 5);
  EXPECT_EQ(PlayableEntitySoundsClass::SlotOf(3, 5), 12);
  EXPECT_EQ(PlayableEntitySoundsClass::SlotOf(4, 0), -1);
}

// Soldier types over the standard rig, with or without the small creature's banks and the
// small-soldier mode.
class SoldierBanks : public rig_test::RigTest {
 protected:
  void SetUp() override {
    RigTest::SetUp();
    EntityClass::UnlinkAll();
    SoldierClassC::ResetReadingState();
  }
  void TearDown() override {
    types.clear();
    root.reset();
    EntityClass::UnlinkAll();
    GameHooks::Reset();
    gSmallSoldiers = gNetworked = false;
    RigTest::TearDown();
  }
  // The rig, then (when asked) "zar_inf_mokk" with a skin and "zar_inf_mokk_lowres" with a skin
  // and the low-detail clips; the first derived type makes the animation tables from them.
  void Load(bool mokk, bool mokkLowRes) {
    // The standard skeleton's first bank and the low-detail bank are all these tests need
    // (level data stays in the heap until its state ends).
    rig_test::LoadRig(1u << 0 | 1u << 6);
    ChunkWriter w;
    const std::vector<uint8_t> skin = WriteSkin(MakeRigSkin());
    if (mokk) WriteZaf(w, "zar_inf_mokk", skin);
    if (mokkLowRes) {
      WriteZaf(w, "zar_inf_mokk_lowres", skin);
      WriteZaa(w, "zar_inf_mokk_lowres", WriteRigBank(6), nullptr);
    }
    if (mokk || mokkLowRes) ReadAnimationWrappers(w);
    GameHooks::isSmallSoldierMode = [] { return gSmallSoldiers; };
    GameHooks::isNetworkPlay = [] { return gNetworked; };
    root = std::make_unique<SoldierClassC>(VekHash("soldier").Get());
    SoldierAnimatorLowResClass::Create();
  }
  SoldierClassC* Type(const char* name) {
    types.emplace_back(static_cast<SoldierClassC*>(root->Derive(VekHash(name).Get())));
    return types.back().get();
  }
  static ZephyrSkeletonShared* Skeleton(const char* bank) {
    VuvAnimation* animation = VuvAnimation::Find(VekHash(bank).Get());
    return animation ? animation->GetSkeleton() : nullptr;
  }
  static const ZephyrSkeletonShared::Joint& RootJoint(const ZephyrSkeletonShared* skeleton) {
    return skeleton->GetJoint(skeleton->FindJoint(VekTEMPHash("bone_root")));
  }
  static int LowResSets() {
    int n = 0;
    for (auto* set = SoldierAnimatorLowResClass::GetHead(); set; set = set->GetNext()) ++n;
    return n;
  }

  static inline bool gSmallSoldiers = false;
  static inline bool gNetworked = false;
  std::unique_ptr<SoldierClassC> root;
  std::vector<std::unique_ptr<SoldierClassC>> types;
};

TEST_F(SoldierBanks, SmallSoldierModeSwapsEveryTypesSkeletonOffTheNetwork) {
  Load(true, true);
  ZephyrSkeletonShared* mokk = Skeleton("zar_inf_mokk");
  ZephyrSkeletonShared* mokkLowRes = Skeleton("zar_inf_mokk_lowres");
  ASSERT_NE(mokk, nullptr);
  ASSERT_NE(mokkLowRes, nullptr);
  ASSERT_EQ(LowResSets(), 1);

  // Off, and on in a network game: the type keeps the standard rig.
  for (bool networked : {false, true}) {
    gSmallSoldiers = networked;
    gNetworked = networked;
    SoldierClassC* plain = Type(networked ? "networked" : "plain");
    plain->PostReadSetup();
    EXPECT_EQ(plain->mSkeleton, nullptr) << networked;
    EXPECT_EQ(plain->mLowResSkeleton, nullptr) << networked;
    EXPECT_FLOAT_EQ(plain->mRootJointScale, 1.0f) << networked;
  }
  EXPECT_FALSE(RootJoint(mokk).flags & ZephyrSkeletonShared::_HAS_SCALE);

  // On, single player: the creature's skeleton at 0.6 and its low-detail set.
  gSmallSoldiers = true;
  gNetworked = false;
  SoldierClassC* small = Type("small");
  small->SetProperty(0x55F297D2, "human_animation_lowrez");  // ignored in this mode
  EXPECT_EQ(small->mLowResSkeleton, nullptr);
  small->PostReadSetup();
  EXPECT_EQ(small->mSkeleton, mokk);
  EXPECT_FLOAT_EQ(small->mRootJointScale, 0.6f);
  EXPECT_TRUE(RootJoint(mokk).flags & ZephyrSkeletonShared::_HAS_SCALE);
  EXPECT_FLOAT_EQ(RootJoint(mokk).scale, 0.6f);
  EXPECT_EQ(small->mLowResSkeleton, mokkLowRes);
  EXPECT_EQ(LowResSets(), 2);
  // The standard skeleton is never scaled.
  EXPECT_FALSE(RootJoint(SoldierAnimatorClass::Get()->GetSkeleton()).flags &
               ZephyrSkeletonShared::_HAS_SCALE);
}

TEST_F(SoldierBanks, SmallSoldierModeWithoutTheCreatureBankChangesNothing) {
  Load(false, true);
  gSmallSoldiers = true;
  SoldierClassC* type = Type("trooper");
  type->PostReadSetup();
  EXPECT_EQ(type->mSkeleton, nullptr);
  EXPECT_EQ(type->mLowResSkeleton, nullptr);
  EXPECT_FLOAT_EQ(type->mRootJointScale, 1.0f);
  EXPECT_EQ(LowResSets(), 1);
}

TEST_F(SoldierBanks, OwnBanksJoinTheAnimatorsAndOnlyOwnSkeletonsAreScaled) {
  Load(true, true);
  // A scale on a type of the standard rig leaves the shared skeleton alone.
  SoldierClassC* plain = Type("plain");
  ZephyrSkeletonShared* standard = SoldierAnimatorClass::Get()->GetSkeleton();
  plain->SetProperty(0x7012F6CD, "human_animation_0");
  ASSERT_EQ(plain->mSkeleton, standard);
  plain->SetProperty(0x4CACC3D0, "0.8");
  EXPECT_FLOAT_EQ(plain->mRootJointScale, 0.8f);
  EXPECT_FALSE(RootJoint(standard).flags & ZephyrSkeletonShared::_HAS_SCALE);
  // A type with its own skeleton has its root joint scaled at once.
  SoldierClassC* own = Type("own");
  own->SetProperty(0x7012F6CD, "zar_inf_mokk");
  ASSERT_EQ(own->mSkeleton, Skeleton("zar_inf_mokk"));
  own->SetProperty(0x4CACC3D0, "1.3");
  EXPECT_FLOAT_EQ(RootJoint(own->mSkeleton).scale, 1.3f);
  // Its low-detail bank makes one more low-detail set, once; an unknown bank changes nothing.
  own->SetProperty(0x55F297D2, "zar_inf_mokk_lowres");
  EXPECT_EQ(own->mLowResSkeleton, Skeleton("zar_inf_mokk_lowres"));
  EXPECT_EQ(LowResSets(), 2);
  SoldierClassC* again = Type("again");
  again->SetProperty(0x55F297D2, "zar_inf_mokk_lowres");
  again->SetProperty(0x55F297D2, "no_such_bank");
  EXPECT_EQ(again->mLowResSkeleton, Skeleton("zar_inf_mokk_lowres"));
  EXPECT_EQ(LowResSets(), 2);
}

// A type's own bank whose skeleton has more joints than a soldier's pose holds is refused with
// a warning: the type stays on the standard rig.
TEST_F(SoldierBanks, OwnBankBeyondThePoseIsRefused) {
  Load(false, false);
  const SkinDesc skin = MakeRigSkin(8);
  ChunkWriter w;
  WriteZaf(w, "zar_inf_big", WriteSkin(skin));
  WriteZaa(w, "zar_inf_big", WriteRigBank(0), nullptr);
  ReadAnimationWrappers(w);
  ASSERT_EQ(Skeleton("zar_inf_big")->GetJointCount(), kRigJointCount + 8);

  SoldierClassC* big = Type("big");
  LogCapture log;
  big->SetProperty(0x7012F6CD, "zar_inf_big");
  EXPECT_EQ(log.Count(), 1u);
  EXPECT_EQ(big->mSkeleton, nullptr);
  EXPECT_EQ(SoldierAnimatorClass::Get()->GetNumBanks(), 1);
}

// A low-detail bank whose skeleton has more joints than a soldier's pose holds is refused with a
// warning, by a type and by the small-soldier mode: no set is made for it and the type keeps its
// low-detail skeleton, so its soldiers are drawn with the first set, whose poses hold a body.
// The common low-detail bank with such a skeleton makes no set at all: soldiers are then not
// drawn at low detail, rather than on animators that could not open the skeleton.
TEST_F(SoldierBanks, LowDetailBankBeyondThePoseIsRefused) {
  Load(true, false);
  ChunkWriter w;
  WriteZaf(w, "zar_inf_mokk_lowres", WriteSkin(MakeRigSkin(8)));
  ReadAnimationWrappers(w);
  ASSERT_EQ(Skeleton("zar_inf_mokk_lowres")->GetJointCount(), kRigJointCount + 8);

  LogCapture log;
  SoldierClassC* big = Type("big");
  big->SetProperty(0x55F297D2, "zar_inf_mokk_lowres");
  EXPECT_EQ(log.Count(), 1u);
  EXPECT_EQ(big->mLowResSkeleton, nullptr);
  gSmallSoldiers = true;
  SoldierClassC* small = Type("small");
  small->PostReadSetup();
  EXPECT_EQ(log.Count(), 2u);
  EXPECT_EQ(small->mSkeleton, Skeleton("zar_inf_mokk"));
  EXPECT_EQ(small->mLowResSkeleton, nullptr);
  EXPECT_EQ(LowResSets(), 1);

  rig_test::TestSoldier soldier;
  soldier.lowResSkeleton = big->mLowResSkeleton;
  SoldierAnimatorLowRes* animator = SoldierAnimatorLowResClass::GetAnimator(soldier);
  ASSERT_NE(animator, nullptr);
  EXPECT_NE(animator->GetPose().FindJointMatrix(VekTEMPHash("bone_head")), nullptr);

  ChunkWriter common;
  WriteZaf(common, "human_animation_lowrez", WriteSkin(MakeRigSkin(8)));
  ReadAnimationWrappers(common);
  SoldierAnimatorLowResClass::Create();
  EXPECT_EQ(log.Count(), 3u);
  EXPECT_EQ(SoldierAnimatorLowResClass::GetHead(), nullptr);
  EXPECT_EQ(SoldierAnimatorLowResClass::GetAnimator(soldier), nullptr);
}

// A pelvis scale reaches a type's own low-detail skeleton at once; the first low-detail set's
// skeleton, which plain types share, keeps its pelvis.
TEST_F(SoldierBanks, OnlyOwnLowDetailSkeletonsHaveTheirPelvisScaled) {
  Load(true, true);
  const auto pelvis = [](const ZephyrSkeletonShared* skeleton) -> const ZephyrSkeletonShared::Joint& {
    return skeleton->GetJoint(skeleton->FindJoint(VekTEMPHash("bone_pelvis")));
  };
  SoldierClassC* plain = Type("plain");
  const ZephyrSkeletonShared* standard = SoldierAnimatorLowResClass::GetHead()->GetSkeleton();
  ASSERT_NE(standard, nullptr);
  plain->SetProperty(0x55F297D2, "human_animation_lowrez");
  ASSERT_EQ(plain->mLowResSkeleton, standard);
  plain->SetProperty(0x26239CD4, "0.7");
  EXPECT_FALSE(pelvis(standard).flags & ZephyrSkeletonShared::_HAS_SCALE);
  SoldierClassC* own = Type("own");
  own->SetProperty(0x26239CD4, "1.2");  // no low-detail skeleton yet: kept for later types
  own->SetProperty(0x55F297D2, "zar_inf_mokk_lowres");
  ASSERT_EQ(own->mLowResSkeleton, Skeleton("zar_inf_mokk_lowres"));
  own->SetProperty(0x26239CD4, "1.4");
  EXPECT_TRUE(pelvis(own->mLowResSkeleton).flags & ZephyrSkeletonShared::_HAS_SCALE);
  EXPECT_FLOAT_EQ(pelvis(own->mLowResSkeleton).scale, 1.4f);
}

}  // namespace
