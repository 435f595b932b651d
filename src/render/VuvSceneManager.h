#pragma once
// VuvSceneManager: keeps every active scene object of the displayed world in a tree of
// axis-aligned boxes and, once per pass of a view, culls the tree, chooses what each visible
// object is drawn as and calls its Render. Passes: the near scene (ordinary objects go to the
// level-of-detail manager), the far scene (a bounded heap of far objects drawn at the lowest
// detail with fade bands at both ends of the far range) and the reflection scene (only
// reflected objects). Objects without a class, transparent ones and those that defer
// themselves are drawn last, back to front. Objects without a level-of-detail record (shadow
// proxies, beams) are drawn at once, at the finest level, by the near and reflection passes.
//
// One instance (sInstance). The tree is built once after a level has loaded
// (_SetupStaticWorld); later objects descend from the root without splitting it. The boxes
// and heaps belong to the manager and are dropped by _Cleanup. Heaps are bounded: a push
// into a full one drops the object for that pass. Main thread only; passes do not nest.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/VekHeap.h"
#include "core/VekVector3.h"
#include "core/VuvConsoleVar.h"

class VuvCamera;
class VuvSceneObject;

// One node of the box tree: at most four children, chained through m_pSibling.
class VuvSceneAABox {
 public:
  VekVector3 m_vCenter{0.0f, 0.0f, 0.0f};
  VekVector3 m_vHalfSize{0.0f, 0.0f, 0.0f};
  VuvSceneObject* m_pObjects = nullptr;  // newest first
  VuvSceneAABox* m_pChild = nullptr;
  VuvSceneAABox* m_pSibling = nullptr;
  VuvSceneAABox* m_pParent = nullptr;

  // Builds this box and its subtree from the objects in its list; false when it is empty. A box
  // of more than kSplitCount objects splits at their mean x and z, unless every object would go
  // to the same child: then it stays a leaf, so the build always ends.
  bool SetupBox();
  // Places an object in this box or below: only the first child is tried from here, later
  // children through the sibling chain once the search is in the first child.
  void Add(VuvSceneObject* object);
  void AddSibling(VuvSceneAABox* box);
  // Re-places an object whose sphere changed, climbing until a box contains it.
  void Move(VuvSceneObject* object);
  // Strict containment of the object's sphere.
  bool IsInside(const VuvSceneObject* object) const;
  int Render(uint32_t flags, int mask);
  // Debug outline: this box (and, with withSiblings, every box of its sibling chain) as a
  // white box of alpha 128 through VuvDebug; while depth is above 0, also the children with
  // depth - 1. Returns the number of boxes outlined.
  int RenderBox(int depth, bool withSiblings) const;
  int ObjectCount() const;
  int ChildCount() const;

 private:
  void Unlink(VuvSceneObject* object);
  friend class VuvSceneManager;
};

// The culling view of a pass.
struct VuvSceneCamera {
  VekVector3 m_vPosition;
  VekVector3 m_avPlaneNormal[4];  // inward: -X, +X, +U and -U sides
  int m_aiNearCorner[4];
  int m_aiFarCorner[4];
  VekVector3 m_vViewDir;
  float m_fMaxDist = 0.0f;
  float m_fMinDist = 0.0f;
  int m_iViewNearCorner = 0;
  int m_iViewFarCorner = 0;

  // -1 outside; otherwise the settled mask (1 beyond the minimum, 2 within the maximum,
  // 4, 8, 16, 32 inside side plane 0-3; 63 wholly inside).
  int ClassifyAABB(uint32_t flags, const VekVector3& centre, const VekVector3& halfSize,
                   int mask) const;
  int ClassifySphere(const VekVector3& centre, float radius, int mask) const;
};

class VuvSceneManager {
 public:
  // Level-of-detail record flags the passes read.
  static constexpr uint8_t LOD_FARSCENE = 0x1;
  static constexpr uint8_t LOD_KEEPNEAR = 0x2;
  static constexpr uint8_t LOD_TRANSPARENT = 0x4;
  // Pass flags.
  static constexpr uint32_t RENDER_FAROBJECT = 0x20000;
  static constexpr uint32_t RENDER_FARSCENE = 0x40000;
  static constexpr uint32_t RENDER_REFLECTION = 0x200000;
  static constexpr int kHeapCapacity = 400;
  static constexpr int kMaxFarObjects = 200;
  static constexpr int kMaxFarClass0 = 10;
  static constexpr int kSplitCount = 10;
  static constexpr float kFadeBand = 20.0f;

  VuvSceneManager();
  virtual ~VuvSceneManager();
  VuvSceneManager(const VuvSceneManager&) = delete;
  VuvSceneManager& operator=(const VuvSceneManager&) = delete;

  virtual void BeginSceneRender() {}
  virtual void EndSceneRender() {}

  void _Init() {}
  void _Cleanup();
  void _SetupStaticWorld();
  void _EnterClient() { m_bClientWorld = true; }
  void _CreateClient() { m_bClientWorld = false; }
  void _Add(VuvSceneObject* object);
  void _Remove(VuvSceneObject* object);
  void _Update(VuvSceneObject* object);
  // One pass; camera null for the near and far passes of the current view.
  void _Render(uint32_t flags, const VuvCamera* camera);
  void AddTransparentObject(VuvSceneObject* object);

  bool IsInTransparentPass() const { return m_bInTransparentPass; }
  bool IsClientWorld() const { return m_bClientWorld; }
  VuvSceneAABox& GetRoot() { return m_rootBox; }
  // The number of objects of the tree (debug and tests).
  int CountObjects() const;

  static VuvSceneManager* sInstance;
  static bool sRenderTransObjects;
  // "render.sceneboxes": a near or far pass outlines each box that culling finds wholly
  // inside the view one level below a box that was not (VuvSceneAABox::RenderBox).
  static VuvConsoleVar<bool> sRenderSceneBoxes;
  static int sMaxNumFarObjects;

  // Internal to the passes.
  VuvSceneAABox* NewBox();
  void DeleteBox(VuvSceneAABox* box);
  bool FarHeapFull() const;
  void PushFar(VuvSceneObject* object, float key);
  // One object of a box: culled by its sphere, then queued by the pass (0: rejected).
  static int RenderObject(VuvSceneObject* object, uint32_t flags, int mask);

 private:
  void RenderFarObjects();

  VuvSceneAABox m_rootBox;
  bool m_bClientWorld = true;
  bool m_bInTransparentPass = false;
  VekHeap<VuvSceneObject*, float> m_transparentObjects;
  std::unique_ptr<VekHeap<VuvSceneObject*, float>> m_farSceneObjects;
  std::vector<std::unique_ptr<VuvSceneAABox>> m_boxes;
};
