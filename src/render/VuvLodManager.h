#pragma once
// VuvLodManager: draws the visible objects of a near or reflection pass within per-class
// budgets. The scene manager hands over each object with a priority (nearer, larger and more
// central ranks higher); at the end of the traversal every class draws its objects, most
// important first, each at the finest level whose cost still fits that level's budget.
// Objects of class 2 go to the sorted pass instead. The class heaps are allocated at set-up
// and empty outside a pass; a full class refuses further objects for the pass. Main thread.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/VekHeap.h"

class VuvSceneObject;

class VuvLodManager {
 public:
  static constexpr int kNumLevels = 4;
  static constexpr int kTransparentClass = 2;
  static constexpr int kMaxTransparentPerPass = 400;
  static constexpr uint32_t RENDERITEM_ZWRITINGTRANSPARENT = 0x20000000;

  struct Level {
    int m_iHint = -1;
    int m_iMaxCost = 0;
  };
  struct Class {
    float m_fFadeSpeed = 1.0f;
    Level m_aLevel[kNumLevels];
    std::unique_ptr<VekHeap<VuvSceneObject*, float>> m_pHeap;
  };

  static void Init(int numClasses);
  // Budgets of levels 0, 1 and 2 and a heap of max(capacity, 80) objects.
  static void SetClassMaxCost(int lodClass, int capacity, int cost0, int cost1, int cost2);
  static void SetClassLodHint(int lodClass, int hint0, int hint1, int hint2);
  static void SetFadeSpeed(int lodClass, float speed);
  // True for a class without a heap or with a full one, and for classes out of range.
  static bool IsFull(int lodClass);
  static void Add(VuvSceneObject* object, float priority);
  static void Render(uint32_t passFlags);
  static void Cleanup();

  static int GetNumClasses() { return static_cast<int>(mClass.size()); }
  static const Class* GetClass(int lodClass);

 private:
  static std::vector<Class> mClass;
};
