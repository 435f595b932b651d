/*
 * Collects visible objects into one priority heap per class and, when Render is called, empties
 * each heap by drawing its objects under per-level cost budgets. Init makes the classes,
 * SetClassMaxCost gives a class its heap and budgets, and until then Add drops that class's
 * objects. Class 2 is passed on to the scene manager instead of being drawn here.
 */
#include "render/VuvLodManager.h"

#include <algorithm>

#include "render/VuvCamera.h"
#include "render/VuvLodData.h"
#include "render/VuvRenderer.h"
#include "render/VuvSceneManager.h"
#include "render/VuvSceneObject.h"

std::vector<VuvLodManager::Class> VuvLodManager::mClass;

namespace {
constexpr int kMinHeap = 80;
constexpr float kHeapSentinel = 1000000.0f;
}  // namespace

void VuvLodManager::Init(int numClasses) {
  mClass.clear();
  mClass.resize(static_cast<size_t>(std::max(numClasses, 0)));
}

const VuvLodManager::Class* VuvLodManager::GetClass(int lodClass) {
  return lodClass >= 0 && lodClass < GetNumClasses() ? &mClass[size_t(lodClass)] : nullptr;
}

void VuvLodManager::SetClassMaxCost(int lodClass, int capacity, int cost0, int cost1, int cost2) {
  if (!GetClass(lodClass)) return;
  Class& c = mClass[size_t(lodClass)];
  c.m_aLevel[0].m_iMaxCost = cost0;
  c.m_aLevel[1].m_iMaxCost = cost1;
  c.m_aLevel[2].m_iMaxCost = cost2;
  c.m_pHeap = std::make_unique<VekHeap<VuvSceneObject*, float>>(std::max(capacity, kMinHeap),
                                                                 kHeapSentinel);
}

void VuvLodManager::SetClassLodHint(int lodClass, int hint0, int hint1, int hint2) {
  if (!GetClass(lodClass)) return;
  Class& c = mClass[size_t(lodClass)];
  c.m_aLevel[0].m_iHint = hint0;
  c.m_aLevel[1].m_iHint = hint1;
  c.m_aLevel[2].m_iHint = hint2;
}

void VuvLodManager::SetFadeSpeed(int lodClass, float speed) {
  if (GetClass(lodClass)) mClass[size_t(lodClass)].m_fFadeSpeed = speed;
}

bool VuvLodManager::IsFull(int lodClass) {
  const Class* c = GetClass(lodClass);
  return !c || !c->m_pHeap || c->m_pHeap->GetCount() >= c->m_pHeap->GetCapacity();
}

void VuvLodManager::Add(VuvSceneObject* object, float priority) {
  const VuvLodData* lod = object ? object->GetLodData() : nullptr;
  // IsFull also answers true for an unknown class, so this one test covers class -1 and makes the
  // index below valid.
  if (!lod || IsFull(lod->lodClass)) return;
  mClass[size_t(lod->lodClass)].m_pHeap->Push(object, priority);
}

void VuvLodManager::Render(uint32_t passFlags) {
  const VuvCamera* camera = VuvRenderer::GetCamera();
  for (int index = 0; index < GetNumClasses(); ++index) {
    Class& c = mClass[size_t(index)];
    if (!c.m_pHeap) continue;
    auto& heap = *c.m_pHeap;
    if (index == kTransparentClass) {
      for (int n = 0; n < kMaxTransparentPerPass && !heap.IsEmpty(); ++n) {
        VuvSceneObject* object = heap.Get(0);
        heap.Pop();
        if (VuvSceneManager::sInstance) VuvSceneManager::sInstance->AddTransparentObject(object);
      }
      // What is left after 400 objects is dropped, so that no object pointer stays queued into the
      // next pass.
      heap.Clear();
      continue;
    }
    int used[kNumLevels] = {};
    while (!heap.IsEmpty()) {
      VuvSceneObject* object = heap.Get(0);
      heap.Pop();
      const VuvLodData& lod = *object->GetLodData();
      int level = -1;
      // Spending is counted per level. With a level 0 budget of 1000 and objects costing 400
      // there, two fit (800); the third would make 1200 and tries level 1.
      for (int l = 0; l < kNumLevels && level < 0; ++l) {
        if ((lod.mask & (1u << l)) && used[l] + lod.costs[l] <= c.m_aLevel[l].m_iMaxCost) level = l;
      }
      if (level < 0) {
        // Over every budget, a flagged object is still drawn at level 3; one without the flag is
        // skipped for this pass.
        if (!(lod.flags & VuvSceneManager::LOD_FARSCENE)) continue;
        level = kNumLevels - 1;
      }
      uint32_t flags = passFlags;
      if ((flags & RENDERITEM_ZWRITINGTRANSPARENT) && camera) {
        const VekMatrix& world = camera->GetMatrix();
        const float depth =
            -DotProduct(world.GetZAxis(), object->GetRenderPos() - world.GetTranslation());
        // Clears the flag for an object wholly nearer than the near scene's start: depth 10 and
        // radius 2 reach 12, short of a start at 15.
        if (depth + object->GetRenderRadius() < VuvRenderer::pcGetNearSceneStart()) {
          flags &= ~RENDERITEM_ZWRITINGTRANSPARENT;
        }
      }
      object->Render(static_cast<uint8_t>(level), 1.0f, flags | object->GetRenderFlags());
      used[level] += lod.costs[level];
    }
  }
}

void VuvLodManager::Cleanup() { mClass.clear(); }
