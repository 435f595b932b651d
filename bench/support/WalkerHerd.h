#pragma once
// Walkers for host-turn benchmarks: the walker rig's banks in the animation table, a two-pair
// type on the rig (a foot sphere standing on each foot joint, a hull sphere) and walkers of it,
// four to a row, each walking forward with a steady steer. The herd deletes its walkers and
// empties the animation table when it goes.

#include <memory>
#include <string>
#include <vector>

#include "tools/anim/WalkerRig.h"
#include "tools/chunk/ChunkWriter.h"
#include "core/VekHash.h"
#include "core/VekMemChunk.h"
#include "entity/EntityDesc.h"
#include "render/VuvAnimation.h"
#include "vehicle/EntityWalker.h"
#include "vehicle/EntityWalkerClass.h"
#include "vehicle/VehiclePools.h"

class WalkerHerd {
 public:
  // count walkers from first, spacing apart in x, a new row of four every spacing in z.
  WalkerHerd(int count, const VekVector3& first, float spacing) {
    ReadRig();
    mRoot = std::make_unique<EntityWalkerClass>(VekHash("walker").Get());
    mType.reset(static_cast<EntityWalkerClass*>(mRoot->Derive(VekHash("strider").Get())));
    Define(*mType);
    VehiclePools::Walker().SetCount(count);
    for (int i = 0; i < count; ++i) {
      EntityDesc desc;
      desc.matrix = gMatrixIdentity;
      desc.matrix.SetTranslation(first + VekVector3{spacing * float(i % 4), 0.0f, spacing * float(i / 4)});
      mStart.push_back(desc.matrix);
      auto* walker = static_cast<EntityWalker*>(mType->Build(desc));
      walker->Init();
      walker->SetAxis(EntityWalker::kAxisThrust, 1.0f);
      walker->SetAxis(EntityWalker::kAxisStrafe, 0.15f);  // steering: walks and turns
      mWalkers.push_back(walker);
    }
  }
  ~WalkerHerd() {
    for (EntityWalker* w : mWalkers) delete w;
    mType.reset();
    mRoot.reset();
    VuvAnimation::ClearTable();
  }
  WalkerHerd(const WalkerHerd&) = delete;
  WalkerHerd& operator=(const WalkerHerd&) = delete;

  // Back to the starting places.
  void Replace() {
    for (size_t i = 0; i < mWalkers.size(); ++i) mWalkers[i]->SetMatrix(mStart[i]);
  }
  const std::vector<EntityWalker*>& Walkers() const { return mWalkers; }

 private:
  // The rig's "zaf_" and "zaa_" wrappers into the animation table (which points into them).
  void ReadRig() {
    ChunkWriter w;
    WriteWalkerRig(w, "rig");
    mRigBytes = w.Data();
    size_t at = 0;
    while (at < mRigBytes.size()) {
      VekMemChunk chunk(mRigBytes.data() + at, mRigBytes.size() - at);
      if (!chunk.IsValid()) break;
      if (chunk.GetId() == vek::chunk::MakeTag("zaf_")) VuvAnimation::ReadZaf(chunk);
      if (chunk.GetId() == vek::chunk::MakeTag("zaa_")) VuvAnimation::ReadZaa(chunk);
      at = vek::chunk::AlignUp(at + vek::chunk::kHeaderSize + chunk.GetSize());
    }
  }
  static void Define(EntityWalkerClass& d) {
    d.SetProperty(EntityWalkerClass::kAnimationName, "rig");
    d.SetProperty(EntityGeometryClass::kRigidCollisionPrim, "hull sphere none 0 3 0 1 0 0");
    const char* feet[2][2] = {{"foot_fl", "foot_fr"}, {"foot_rl", "foot_rr"}};
    const char* hips[2][2] = {{"hip_fl", "hip_fr"}, {"hip_rl", "hip_rr"}};
    const char* lifts[2][2] = {{"lift_fl", "lift_fr"}, {"lift_rl", "lift_rr"}};
    for (auto& pair : feet) {
      for (const char* f : pair) {
        d.SetProperty(EntityGeometryClass::kRigidCollisionPrim,
                      (std::string(f) + " sphere " + f + " 0 0.3 0 0.3 0 0").c_str());
        d.SetProperty(0xafe693ce, f);  // a foot body
      }
    }
    d.SetProperty(EntityWalkerClass::kLegPairCount, "2");
    for (int p = 0; p < 2; ++p) {
      d.SetProperty(EntityWalkerClass::kWalkerLegPair, "");
      d.SetProperty(0x03fd0638, hips[p][0]);
      d.SetProperty(0xc42be48d, hips[p][1]);
      d.SetProperty(0x580f4d75, lifts[p][0]);
      d.SetProperty(0x9eb9fc8e, lifts[p][1]);
      d.SetProperty(0x21322adb, feet[p][0]);
      d.SetProperty(0xb62deb24, feet[p][1]);
    }
  }

  std::vector<uint8_t> mRigBytes;
  std::unique_ptr<EntityWalkerClass> mRoot;
  std::unique_ptr<EntityWalkerClass> mType;
  std::vector<VekMatrix> mStart;
  std::vector<EntityWalker*> mWalkers;
};
