/*
 * Builds a soldier from tables and writes it in two halves: a skin and bank per animation bank,
 * and a box model with its skeleton and texture. kSoldierJoints is the base of both, so the
 * skeleton, the model's bone list and the skin share names and order. RigClips lists the clips,
 * MakeRigClip turns a row into samples, WriteRigBank gathers the rows of one bank, and
 * WriteSoldierRig writes the chosen banks. WriteSoldierRigModel ends in WriteSoldierRigSkin, which
 * can also be called alone to write the same limbs under other names.
 */
#include "tools/anim/SoldierRig.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "tools/anim/AnimChunkWriter.h"
#include "tools/anim/AnimFixtures.h"
#include "core/VekHash.h"
#include "tools/render/ModelWriter.h"
#include "tools/render/SkeletonWriter.h"
#include "tools/render/TextureWriter.h"

namespace {

constexpr float kSoldierPi = 3.14159265f;

// parent is an index into kSoldierJoints, -1 for the root, and offset is measured from that
// parent. Parents come before their children in the table. A row put in the middle shifts the
// indices after it, so the parent numbers must be changed with it.
struct RigJoint {
  const char* name;
  int parent;
  VekVector3 offset;
};

// The skeleton: the root "DummyRoot" carries root motion and the legs' twist.
const RigJoint kSoldierJoints[kRigJointCount] = {
    {"DummyRoot", -1, {0, 0, 0}},          {"bone_root", 0, {0, 1.0f, 0}},
    {"bone_pelvis", 1, {0, 0.05f, 0}},     {"bone_a_spine", 2, {0, 0.1f, 0}},
    {"bone_b_spine", 3, {0, 0.15f, 0}},    {"bone_ribcage", 4, {0, 0.15f, 0}},
    {"bone_neck", 5, {0, 0.2f, 0}},        {"bone_head", 6, {0, 0.1f, 0.02f}},
    {"bone_l_clavicle", 5, {0.1f, 0.15f, 0}}, {"bone_l_upperarm", 8, {0.12f, 0, 0}},
    {"bone_l_forearm", 9, {0.25f, 0, 0}},  {"bone_l_hand", 10, {0.22f, 0, 0}},
    {"bone_r_clavicle", 5, {-0.1f, 0.15f, 0}}, {"bone_r_upperarm", 12, {-0.12f, 0, 0}},
    {"bone_r_forearm", 13, {-0.25f, 0, 0}}, {"bone_r_hand", 14, {-0.22f, 0, 0}},
    {"hp_weapons", 15, {-0.05f, 0, 0.05f}}, {"bone_l_thigh", 2, {0.1f, -0.05f, 0}},
    {"bone_l_calf", 17, {0, -0.42f, 0}},   {"bone_l_foot", 18, {0, -0.42f, 0}},
    {"bone_l_toe", 19, {0, -0.05f, 0.12f}}, {"bone_r_thigh", 2, {-0.1f, -0.05f, 0}},
    {"bone_r_calf", 21, {0, -0.42f, 0}},   {"bone_r_foot", 22, {0, -0.42f, 0}},
    {"bone_r_toe", 23, {0, -0.05f, 0.12f}}, {"bone_l_finger", 11, {0.08f, 0, 0}},
    {"bone_r_finger", 15, {-0.08f, 0, 0}}, {"hp_head", 7, {0, 0.12f, 0}},
    {"hp_back", 5, {0, 0.05f, -0.15f}},    {"hp_l_foot", 19, {0, -0.05f, 0}},
    {"hp_r_foot", 23, {0, -0.05f, 0}},     {"bone_jaw", 7, {0, -0.02f, 0.06f}},
};

// The position is the bank number used in RigClips and the bit number in WriteSoldierRig's mask: 5
// is the alert bank, 6 the low-detail one.
const char* const kBankNames[kRigBankCount] = {
    "human_animation_0", "human_animation_1", "human_animation_2",    "human_animation_3",
    "human_animation_4", "human_animation_alert", "human_animation_lowrez"};

VekVector3 SoldierJointAxis(int joint) {
  const VekVector3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  return axes[joint % 3];
}

}  // namespace

const std::vector<std::string>& RigJointNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (const RigJoint& j : kSoldierJoints) n.push_back(j.name);
    return n;
  }();
  return names;
}

// bank is not range checked and must be from 0 to kRigBankCount - 1.
const char* RigBankName(int bank) { return kBankNames[bank]; }

const std::vector<RigClip>& RigClips() {
  // A row holds the clip name, its bank, its frame count and the root's speed along x and z in
  // units per second, with left as positive x. The name is more than a label: its hash also sets
  // the clip's angle in MakeRigClip, so renaming a clip changes its poses.
  static const std::vector<RigClip> clips = {
      // Bank 0: the rifle's movement clips. The crouch posture has no idle and a walk
      // forward whose root goes backwards; the run right moves left; the prone posture
      // cannot strafe or run.
      {"human_rifle_stand_idle_emote", 0, 40, 0, 0},
      {"human_rifle_stand_idle_checkweapon", 0, 30, 0, 0},
      {"human_rifle_stand_idle_lookaround", 0, 30, 0, 0},
      {"human_rifle_stand_turnleft", 0, 15, 0, 0},
      {"human_rifle_stand_turnright", 0, 15, 0, 0},
      {"human_rifle_stand_walkforward", 0, 30, 0, 1.5f},
      {"human_rifle_stand_walkbackward", 0, 30, 0, -1.5f},
      {"human_rifle_stand_runforward", 0, 20, 0, 4.0f},
      {"human_rifle_stand_runbackward", 0, 20, 0, -4.0f},
      {"human_rifle_stand_walkright", 0, 30, -1.5f, 0},
      {"human_rifle_stand_walkleft", 0, 30, 1.5f, 0},
      {"human_rifle_stand_runright", 0, 20, 2.0f, 0},
      {"human_rifle_stand_runleft", 0, 20, 4.0f, 0},
      {"human_rifle_crouch_walkforward", 0, 30, 0, -1.0f},
      {"human_rifle_crouch_walkbackward", 0, 30, 0, -1.0f},
      {"human_rifle_prone_idle_emote", 0, 30, 0, 0},
      {"human_rifle_prone_walkforward", 0, 40, 0, 0.5f},
      {"human_rifle_prone_walkbackward", 0, 40, 0, -0.5f},
      // Bank 1: the actions.
      {"human_rifle_jump", 1, 15, 0, 0},
      {"human_rifle_jump_up", 1, 15, 0, 0},
      {"human_rifle_landsoft", 1, 15, 0, 0},
      {"human_rifle_landhard", 1, 20, 0, 0},
      {"human_rifle_fall", 1, 20, 0, 0},
      {"human_rifle_thrown_flail", 1, 20, 0, 0},
      {"human_rifle_thrown_flyingfront", 1, 20, 0, 0},
      {"human_rifle_thrown_flyingback", 1, 20, 0, 0},
      {"human_rifle_thrown_flyingleft", 1, 20, 0, 0},
      {"human_rifle_thrown_flyingright", 1, 20, 0, 0},
      {"human_rifle_thrown_tumblefront", 1, 20, 0, 0},
      {"human_rifle_thrown_tumbleback", 1, 20, 0, 0},
      {"human_rifle_thrown_bouncefrontsoft", 1, 15, 0, 0},
      {"human_rifle_thrown_bouncebacksoft", 1, 15, 0, 0},
      {"human_rifle_thrown_landfrontsoft", 1, 15, 0, 0},
      {"human_rifle_thrown_landbacksoft", 1, 15, 0, 0},
      {"human_rifle_stand_getupfront", 1, 30, 0, 0},
      {"human_rifle_stand_getupback", 1, 30, 0, 0},
      {"human_rifle_thrown_restfrontsoft", 1, 20, 0, 0},
      {"human_rifle_thrown_restbacksoft", 1, 20, 0, 0},
      {"human_rifle_diveforward", 1, 24, 0, 0},
      {"human_rifle_jetpack_hover", 1, 20, 0, 0},
      {"human_rifle_stand_getdown_prone", 1, 30, 0, 0},
      {"human_rifle_prone_getup_stand", 1, 30, 0, 0},
      {"human_rifle_crouch_getdown_prone", 1, 30, 0, 0},
      {"human_rifle_prone_getup_crouch", 1, 30, 0, 0},
      {"human_rifle_stand_death_forward", 1, 30, 0.5f, -1.0f},
      {"human_rifle_stand_death_backward", 1, 30, 0, 0},
      {"human_rifle_stand_death_left", 1, 30, 0, 0},
      {"human_rifle_stand_death_right", 1, 30, 0, 0},
      // Bank 2: weapon clips and reactions. Only the bazooka has a weapon idle; the pistol
      // only "shoot2"; the grenade shoots only standing.
      {"human_rifle_stand_shoot", 2, 10, 0, 0},
      {"human_rifle_stand_reload", 2, 30, 0, 0},
      {"human_bazooka_stand_idle", 2, 30, 0, 0},
      {"human_bazooka_stand_walkforward", 2, 30, 0, 0},
      {"human_pistol_stand_shoot2", 2, 8, 0, 0},
      {"human_pistol_stand_walkforward", 2, 30, 0, 0},
      {"human_grenade_stand_shoot", 2, 12, 0, 0},
      {"human_rifle_stand_hitfront", 2, 5, 0, 0},
      {"human_rifle_stand_hitback", 2, 5, 0, 0},
      {"human_rifle_stand_hitleft", 2, 5, 0, 0},
      {"human_rifle_stand_hitright", 2, 5, 0, 0},
      {"human_sabre_stand_block_front1", 2, 5, 0, 0},
      {"human_sabre_stand_block_front2", 2, 5, 0, 0},
      {"human_sabre_stand_block_rear1", 2, 5, 0, 0},
      {"human_sabre_stand_block_rear2", 2, 5, 0, 0},
      {"human_sabre_stand_block_left1", 2, 5, 0, 0},
      {"human_sabre_stand_block_left2", 2, 5, 0, 0},
      {"human_sabre_stand_block_right1", 2, 5, 0, 0},
      {"human_sabre_stand_block_right2", 2, 5, 0, 0},
      // Bank 3: the rifle's own action variants of the upper body.
      {"human_pistol_jump", 3, 15, 0, 0},
      // Bank 4: pilot poses.
      {"human_drive", 4, 20, 0, 0},
      {"human_ride", 4, 10, 0, 0},
      // The alert bank.
      {"human_rifle_stand_idle_emote_alert", 5, 30, 0, 0},
      {"human_rifle_stand_walkforward_alert", 5, 30, 0, 1.5f},
      {"human_rifle_stand_runforward_alert", 5, 20, 0, 4.5f},
      // The low-detail clips.
      {"humanlz_rifle_stand_idle", 6, 20, 0, 0},
      {"humanlz_rifle_stand_runforward", 6, 20, 0, 0},
      {"humanlz_rifle_stand_deathbackward", 6, 30, 0, 0},
      {"humanlz_rifle_stand_flail", 6, 10, 0, 0},
      {"humanlz_ride", 6, 10, 0, 0},
      {"humanlz_drive", 6, 10, 0, 0},
      {"humanlz_vantrel_9pose", 6, 10, 0, 0},
      {"humanlz_rifle_crouch_idle_emote", 6, 10, 0, 0},
      {"humanlz_rifle_jetpack_hover", 6, 10, 0, 0},
      {"humanlz_rifle_prone_idle_emote", 6, 10, 0, 0},
      {"humanlz_rifle_diveforward", 6, 10, 0, 0},
  };
  return clips;
}

SkinDesc MakeRigSkin(int extraJoints) {
  SkinDesc skin;
  std::vector<int> parents;
  for (const RigJoint& j : kSoldierJoints) {
    skin.joints.push_back(SkinJoint::Named(j.name, j.offset));
    parents.push_back(j.parent);
  }
  // Extras go after the table's joints, so the first 32 keep their indices. A clip made for such a
  // skin swings them as well, since MakeRigClip walks the skin and not the table.
  for (int i = 0; i < extraJoints; ++i) {
    skin.joints.push_back(SkinJoint::Named("extra_" + std::to_string(i), {0.0f, 0.1f, 0.0f}));
    parents.push_back(1);  // "bone_root"
  }
  LinkSkinJoints(skin.joints, parents);
  skin.jointSets = {SkinJointSet{{0, 1, 2, 3}, {}}};
  return skin;
}

ClipSamples MakeRigClip(const RigClip& rig, const SkinDesc& skin) {
  ClipSamples clip;
  // The remainder of this hash by 1000 becomes the clip's own angle, from -0.4 to just under 0.4
  // radians: 750 gives (0.75 - 0.5) * 0.8 = 0.2. Two names with the same remainder get the same
  // angle.
  clip.name = VekTEMPHash(rig.name);
  clip.frames = rig.frames;
  // The clip's own angle, from its name.
  const float signature = (float(clip.name % 1000u) / 1000.0f - 0.5f) * 0.8f;
  // Clips count 30 frames to the second, so 20 frames last 0.667 seconds and a root speed of 4
  // covers about 2.67 units.
  const float duration = float(rig.frames) / 30.0f;
  // A one-frame clip divides by 1, not 0, and stays at u = 0.
  const float last = float(rig.frames > 1 ? rig.frames - 1 : 1);
  for (size_t j = 0; j < skin.joints.size(); ++j) {
    const SkinJoint& bind = skin.joints[j];
    ClipSamples::Joint joint;
    joint.name = bind.name;
    joint.constantTranslation = bind.translation;
    for (int f = 0; f < rig.frames; ++f) {
      const float u = float(f) / last;
      // The root keeps an identity rotation and skips the swing below, so it carries nothing but
      // root motion. Without a speed it gets no translation samples, just constantTranslation.
      if (j == 0) {
        joint.rotations.push_back(VekQuaternion());
        if (rig.vx != 0.0f || rig.vz != 0.0f) {
          joint.translations.push_back(VekVector3(rig.vx, 0, rig.vz) * (duration * u));
        }
        continue;
      }
      // The sine makes one full turn as u goes from 0 to 1, so a clip starts and ends in the same
      // pose. Each joint swings by up to 0.3 around the signature, 0.2 radians of phase ahead of
      // the joint before it.
      const float angle = signature + 0.3f * std::sin(2.0f * kSoldierPi * u + 0.2f * float(j));
      joint.rotations.push_back(bind.rotation * AxisAngle(SoldierJointAxis(int(j)), angle));
    }
    clip.joints.push_back(joint);
  }
  return clip;
}

// Clips are sampled against the same default skin that WriteSoldierRig writes. without drops a
// clip by name, and null drops none; bank 3 has a single clip, so dropping "human_pistol_jump"
// gives a bank file with no clips.
std::vector<uint8_t> WriteRigBank(int bank, const char* without) {
  const SkinDesc skin = MakeRigSkin();
  BankFile file;
  for (const RigClip& clip : RigClips()) {
    if (clip.bank != bank) continue;
    if (without && std::string(without) == clip.name) continue;
    AddClip(file, MakeRigClip(clip, skin));
  }
  return WriteBank(file);
}

void WriteSoldierRig(ChunkWriter& w, uint32_t banks) {
  // The skin is encoded once and written again under each chosen bank's name, so each bank has a
  // skin of its own name before it.
  const std::vector<uint8_t> skin = WriteSkin(MakeRigSkin());
  for (int b = 0; b < kRigBankCount; ++b) {
    // Bit b chooses bank b: 0x21 writes "human_animation_0" and "human_animation_alert". Bits past
    // the last bank are ignored.
    if (!(banks & (1u << b))) continue;
    WriteZaf(w, kBankNames[b], skin);
    WriteZaa(w, kBankNames[b], WriteRigBank(b), nullptr);
  }
}

namespace {

// A joint's bind position in model space: its offsets down from the root added up.
VekVector3 RigJointPosition(int joint) {
  VekVector3 at{0, 0, 0};
  // Adding is enough because the table holds offsets and no rotations. For "hp_head" the heights
  // add up to 1.87.
  for (int j = joint; j >= 0; j = kSoldierJoints[j].parent) at = at + kSoldierJoints[j].offset;
  return at;
}

int JointIndex(const char* name) {
  for (int j = 0; j < kRigJointCount; ++j) {
    if (std::string(kSoldierJoints[j].name) == name) return j;
  }
  // An unknown name gives the root, so a misspelt joint stretches its limb to the origin instead
  // of failing.
  return 0;
}

// A box around the segment from one joint to another, half as thick as given on each side.
ModelBox Limb(const char* from, const char* to, float thick) {
  const VekVector3 a = RigJointPosition(JointIndex(from)), b = RigJointPosition(JointIndex(to));
  ModelBox box;
  // thick is added in full on each side, past the joints as well. From "bone_l_calf" at height
  // 0.58 to "bone_l_foot" at 0.16, both at x 0.1, a thick of 0.07 gives y 0.09 to 0.65 and x 0.03
  // to 0.17.
  box.min = {std::min(a.x, b.x) - thick, std::min(a.y, b.y) - thick, std::min(a.z, b.z) - thick};
  box.max = {std::max(a.x, b.x) + thick, std::max(a.y, b.y) + thick, std::max(a.z, b.z) + thick};
  // The whole box follows the joint it starts from, so the order of the two names matters: a shin
  // turns with the calf, not with the foot.
  box.bone = from;
  return box;
}

}  // namespace

void WriteSoldierRigModel(ChunkWriter& w) {
  SkeletonDesc skeleton{kRigModelName, {}};
  for (const RigJoint& j : kSoldierJoints) {
    skeleton.bones.push_back({j.name, j.parent < 0 ? "" : kSoldierJoints[j.parent].name,
                              BoneAt(j.offset.x, j.offset.y, j.offset.z)});
  }
  WriteSkeleton(w, skeleton);

  TextureDesc texture{kRigTextureName, {}, {}};
  // The texture is one flat colour: the callback picks one of a texel's four bytes by the
  // remainder of the byte offset, so offset 6 is red.
  texture.encodings.push_back(MakeEncoding(0x15 /* A8R8G8B8 */, 4, 4, 1, 1, 1, 1,
                                           [](uint32_t, size_t at) -> uint8_t {
                                             // Bytes blue, green, red, alpha.
                                             const uint8_t bgra[4] = {kRigColour[2], kRigColour[1],
                                                                      kRigColour[0], 255};
                                             return bgra[at % 4];
                                           }));
  WriteTexture(w, texture);
  WriteSoldierRigSkin(w, kRigModelName, kRigTextureName);
}

void WriteSoldierRigSkin(ChunkWriter& w, const std::string& model, const std::string& texture) {
  // A limb runs from a joint to one further down its chain. The trunk is a single box from pelvis
  // to neck and moves with the pelvis, so spine turns do not bend it.
  const std::vector<ModelBox> limbs = {
      Limb("bone_pelvis", "bone_neck", 0.15f),        Limb("bone_neck", "hp_head", 0.1f),
      Limb("bone_l_upperarm", "bone_l_forearm", 0.06f), Limb("bone_l_forearm", "bone_l_hand", 0.05f),
      Limb("bone_r_upperarm", "bone_r_forearm", 0.06f), Limb("bone_r_forearm", "bone_r_hand", 0.05f),
      Limb("bone_l_thigh", "bone_l_calf", 0.08f),     Limb("bone_l_calf", "bone_l_foot", 0.07f),
      Limb("bone_r_thigh", "bone_r_calf", 0.08f),     Limb("bone_r_calf", "bone_r_foot", 0.07f),
      Limb("bone_l_foot", "bone_l_toe", 0.05f),       Limb("bone_r_foot", "bone_r_toe", 0.05f),
  };
  // Passing all the rig's joint names, not just those the limbs use, keeps the model's bone order
  // equal to the skeleton's.
  WriteBoxModel(w, model, limbs, RigJointNames(), texture, true);
}
