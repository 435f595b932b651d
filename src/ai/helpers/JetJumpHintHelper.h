#pragma once
// JetJumpHintHelper: the jet-jump hint sub-state of a soldier's attack patterns. It takes the
// soldier to the nearest jet-jump hint and jumps along the hint's direction; the jump ends no
// earlier than 1 s after it started and not while the jump latch is set. The hint is not
// reserved: several units may use one.
//
// States: 1 idle, 2 moving to the hint, 3 jumping, 100 done.

#include <cstdint>

#include "ai/HelperFsm.h"

class AttackPatterns;
class BaseHint;

class JetJumpHintHelper : public HelperFsm {
 public:
  enum State : int32_t { kIdle = 1, kToHint = 2, kJumping = 3 };
  static constexpr int kRequest = 30;
  static constexpr int kRange = 40;            // m
  static constexpr float kJumpReach = 80.0f;   // m of the direct path along the hint
  static constexpr float kMinJumpTime = 1.0f;  // s

  explicit JetJumpHintHelper(AttackPatterns* owner);

  // The nearest jet-jump hint in XZ within 40 m, or null.
  const BaseHint* HELPERFindHint() const;
  void HELPERInit(const BaseHint* hint);
  void HELPERClean() { ExitState(); }

  void EnterState() override;
  void ExitState() override {}
  void UpdateState(float dt) override;

  const BaseHint* GetHint() const { return mHint; }
  float GetJumpStart() const { return mJumpStart; }

 private:
  const BaseHint* mHint = nullptr;
  AttackPatterns* mOwner;
  float mJumpStart = 0.0f;
};
