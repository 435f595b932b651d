#pragma once
// The helpers of the agents that hold a command post, embedded in them: the patrol helper
// (walks the post's patrol hints), the snipe helper (holds a snipe position) and the mine
// helper (lays a minefield). The hint system is not built yet: the searches ask the hooks
// (null: nothing found, no mine layer), and a started helper does nothing, never finishing by
// itself, so a unit at its post, at a snipe position or at a minefield stands.

#include "ai/HelperFsm.h"
#include "core/VekVector3.h"

class BaseHint;
class CommandPost;
class Controllable;
class GameObject;

class PostHelper : public HelperFsm {
 public:
  enum State : int32_t { kIdle = 1, kWorking = 2 };
  // Where the hint system answers the searches; null members find nothing.
  struct Hooks {
    const BaseHint* (*findSnipeHint)(const GameObject* self, bool scout) = nullptr;
    bool (*isMineLayer)(const Controllable* unit) = nullptr;
    const BaseHint* (*findMinefield)(const Controllable* unit, VekVector3* position) = nullptr;
  };
  static void SetHooks(const Hooks& hooks);
  static const Hooks& GetHooks();

  PostHelper() : HelperFsm(kIdle, 0) {}
  void EnterState() override {}
  void ExitState() override {}
  void UpdateState(float) override {}
  // Undoes what the current state set (its exit hook); the state stays.
  void HELPERClean() { ExitState(); }
  // The height class the owner faces with, and whether the helper picks the facing itself.
  int HELPERGetHeight() const { return 0; }
  bool HELPERGetOverrideFaceTarget() const { return false; }
  bool HELPERGetOverrideDefaultFacePos() const { return false; }

 protected:
  void Start() {
    SetNextState(kWorking);
    FSMChangeState();
  }
};

class PatrolHelper : public PostHelper {
 public:
  void HELPERInit(const CommandPost* post) {
    mPost = post;
    Start();
  }
  const CommandPost* GetPost() const { return mPost; }

 private:
  const CommandPost* mPost = nullptr;
};

class SnipeHelper : public PostHelper {
 public:
  explicit SnipeHelper(bool scout) : mScout(scout) {}
  // A free snipe position near self, or null.
  const BaseHint* HELPERFindSnipeHint(const GameObject* self) const;
  void HELPERInit(const BaseHint* hint) {
    mHint = hint;
    Start();
  }
  bool IsScout() const { return mScout; }
  const BaseHint* GetHint() const { return mHint; }

 private:
  bool mScout;
  const BaseHint* mHint = nullptr;
};

class MineHelper : public PostHelper {
 public:
  // Whether the unit carries mines to lay.
  bool HELPERIsValidMineLayer(const Controllable* unit) const;
  // A minefield near the unit and the place to lay the mines; null when none.
  const BaseHint* HELPERIsMinePosNearby(const Controllable* unit, VekVector3* position) const;
  void HELPERInit(const BaseHint* hint, const VekVector3& position) {
    mHint = hint;
    mPosition = position;
    Start();
  }

 private:
  const BaseHint* mHint = nullptr;
  VekVector3 mPosition{};
};
