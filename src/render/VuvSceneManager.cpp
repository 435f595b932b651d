/*
 * Culls scene objects against a camera through a tree of axis-aligned boxes and sorts the visible
 * ones into heaps for drawing. A pass fills a shared view record, walks the tree from the root box
 * and sends each object that passes to the far heap, the level-of-detail manager or the
 * transparent heap; the transparent ones are drawn last. Objects are added first, then
 * _SetupStaticWorld splits the root box and creates the far heap. Each object sits in the linked
 * list of at most one box and is relinked when it moves. The view record, the zoom and the
 * full-heap flag are shared by the whole file, so passes must not overlap.
 */
#include "render/VuvSceneManager.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iterator>

#include "core/VekError.h"
#include "core/VekMatrix.h"
#include "render/SKRenderer.h"
#include "render/VuvCamera.h"
#include "render/VuvDebug.h"
#include "render/VuvLodData.h"
#include "render/VuvLodManager.h"
#include "render/VuvRenderer.h"
#include "render/VuvSceneObject.h"

// Set by the constructor. Splitting a box and rendering an object both go through it, so a manager
// has to exist before either.
VuvSceneManager* VuvSceneManager::sInstance = nullptr;
bool VuvSceneManager::sRenderTransObjects = true;
VuvConsoleVar<bool> VuvSceneManager::sRenderSceneBoxes("render.sceneboxes", false);
// Adjustable limit for the far pass; RenderFarObjects caps it at kMaxFarObjects, the size of its
// arrays.
int VuvSceneManager::sMaxNumFarObjects = VuvSceneManager::kMaxFarObjects;

namespace {

using SceneHeap = VekHeap<VuvSceneObject*, float>;

// Mask bits of the four side planes. Bits 1 and 2 stand for the near and far distance. A set bit
// means the volume lies wholly inside that limit, so the boxes below it need no further test
// against it.
constexpr int kPlaneClipMask[4] = {4, 8, 16, 32};
// All six bits, 1 + 2 + 4 + 8 + 16 + 32: wholly in view.
constexpr int kAllSettled = 63;
// Filled by _Render before the tree is walked and read by the box, object and far-object code
// during the pass.
VuvSceneCamera sVuvSceneCamera;
float sZoom = 1.0f;  // the current camera's zoom during a pass
bool sWarnedFull = false;  // a full heap was reported in this pass

// A bounded heap refuses what does not fit; the first refusal of a pass is reported.
void ReportFull(const char* what) {
  // _Render lowers the flag at the start of each pass, so an overfull scene gives one warning per
  // pass and not one per object.
  if (sWarnedFull) return;
  sWarnedFull = true;
  VEK_WARN("VuvSceneManager: the %s holds %d objects; more are not drawn this pass", what,
           VuvSceneManager::kHeapCapacity);
}

// Corner codes of a direction: the near code picks the box corner that minimises the dot
// product with it, the far code the one that maximises it.
void CornerCodes(const VekVector3& d, int& nearCode, int& farCode) {
  // Each axis adds its bit to exactly one of the two codes, so they name opposite corners. For the
  // direction (0, 1, 0) the near code is 4, the corner at -y, and the far code is 3, the corner at
  // +y.
  nearCode = farCode = 0;
  (d.y > 0.0f ? nearCode : farCode) += 4;
  (d.x < 0.0f ? nearCode : farCode) += 1;
  (d.z > 0.0f ? nearCode : farCode) += 2;
}

VekVector3 CornerOffset(int code, const VekVector3& h) {
  // The bits do not share one sense: bit 1 selects +x, while bit 4 selects -y and bit 2 selects
  // -z. CornerCodes relies on exactly this reading.
  return {(code & 1) ? h.x : -h.x, (code & 4) ? -h.y : h.y, (code & 2) ? -h.z : h.z};
}

// Builds the four side planes from the directions through the corners of the near rectangle. All
// of them pass through the camera position, so a normal is enough and points are tested relative
// to the camera.
void SetupPlanes(const VekMatrix& world, float nearDist, float width, float height,
                 VuvSceneCamera& camera) {
  const VekVector3& x = world.GetXAxis();
  const VekVector3& z = world.GetZAxis();
  const VekVector3 u = CrossProduct(z, x);
  const VekVector3 c = z * -nearDist;
  const VekVector3 hx = x * (width * 0.5f);
  const VekVector3 hy = u * (height * 0.5f);
  const VekVector3 d0 = Normalize(c - hx + hy), d1 = Normalize(c + hx + hy);
  const VekVector3 d2 = Normalize(c - hx - hy), d3 = Normalize(c + hx - hy);
  // The order of the factors makes each normal point into the view. The classify methods depend on
  // that: a negative dot product means outside.
  camera.m_avPlaneNormal[0] = Normalize(CrossProduct(d2, d0));
  camera.m_avPlaneNormal[1] = Normalize(CrossProduct(d1, d3));
  camera.m_avPlaneNormal[2] = Normalize(CrossProduct(d0, d1));
  camera.m_avPlaneNormal[3] = Normalize(CrossProduct(d3, d2));
  for (int i = 0; i < 4; ++i) {
    // The corners depend on the plane's direction alone, so they are worked out once per pass and
    // reused for every box.
    CornerCodes(camera.m_avPlaneNormal[i], camera.m_aiNearCorner[i], camera.m_aiFarCorner[i]);
  }
}

// The object's world bounds: its oriented box under its matrix, or the cube around its sphere.
void ObjectBounds(const VuvSceneObject* object, VekVector3& lo, VekVector3& hi) {
  const VekVector3 p = object->GetRenderPos();
  const VekBox* box = (object->GetRenderFlags() & VuvSceneObject::SCENEOBJECT_ORIENTEDBOX)
                          ? object->GetBBox()
                          : nullptr;
  // Without the flag or without a box, the cube around the sphere is used, which holds the object
  // whichever way it is turned.
  if (!box) {
    const float r = object->GetRenderRadius();
    lo = p - VekVector3(r, r, r);
    hi = p + VekVector3(r, r, r);
    return;
  }
  VekMatrix m = object->GetBBoxMatrix();
  // Only the rotation of the box matrix is used; the position is the render position, and the
  // bounds are centred on it.
  m.SetTranslation(p);
  const VekVector3 half = (box->max - box->min) * 0.5f;
  VekVector3 reach;
  for (int j = 0; j < 3; ++j) {
    // Adds up how far each turned half axis reaches along world axis j. A box with half size 1
    // turned 45 degrees about y reaches 0.707 + 0.707 = 1.414 along x and z and still 1 along y.
    reach[j] = std::fabs(m(0, j)) * half.x + std::fabs(m(1, j)) * half.y + std::fabs(m(2, j)) * half.z;
  }
  lo = p - reach;
  hi = p + reach;
}

}  // namespace

// ---- VuvSceneCamera ----

int VuvSceneCamera::ClassifyAABB(uint32_t flags, const VekVector3& centre,
                                 const VekVector3& halfSize, int mask) const {
  // Returns -1 for a box wholly outside, otherwise the mask with a bit added for each limit the
  // box lies wholly inside. Bits inherited from the parent box skip their tests, as a part of a
  // box inside a limit is inside it too.
  const VekVector3 v = centre - m_vPosition;
  if ((mask & 3) != 3) {
    // Depth of the box's farthest corner; dmin below is that of the nearest. With limits 1 and
    // 100, a box from 10 to 20 passes both rejections and gains bits 1 and 2.
    const float dmax = DotProduct(v + CornerOffset(m_iViewFarCorner, halfSize), m_vViewDir);
    if (dmax < m_fMinDist) return -1;
    const float dmin = DotProduct(v + CornerOffset(m_iViewNearCorner, halfSize), m_vViewDir);
    if (dmin > m_fMaxDist) return -1;
    if (dmin > m_fMinDist) {
      const VuvCamera* camera = VuvRenderer::GetCamera();
      if (!(flags & VuvSceneManager::RENDER_FARSCENE) || (camera && dmin < camera->GetNear())) {
        mask |= 1;
      }
    }
    if (dmax < m_fMaxDist) mask |= 2;
  }
  for (int i = 0; i < 4; ++i) {
    if (mask & kPlaneClipMask[i]) continue;
    // If even the corner farthest along the inward normal is outside, the whole box is. All planes
    // get this cheap rejection before any is tested for full containment.
    if (DotProduct(v + CornerOffset(m_aiFarCorner[i], halfSize), m_avPlaneNormal[i]) < 0.0f) return -1;
  }
  for (int i = 0; i < 4; ++i) {
    if (mask & kPlaneClipMask[i]) continue;
    // If the corner least far along the normal is inside, the whole box is, and the plane is
    // settled for everything below.
    if (DotProduct(v + CornerOffset(m_aiNearCorner[i], halfSize), m_avPlaneNormal[i]) > 0.0f) {
      mask |= kPlaneClipMask[i];
    }
  }
  return mask;
}

int VuvSceneCamera::ClassifySphere(const VekVector3& centre, float r, int mask) const {
  const VekVector3 v = centre - m_vPosition;
  if ((mask & 3) != 3) {
    const float d = DotProduct(v, m_vViewDir);
    // The sphere is outside when its centre is more than a radius beyond either limit. With a near
    // limit of 1 and radius 2, depth -2 is rejected, 2 crosses the limit and 4 lies wholly past
    // it.
    if (d < m_fMinDist - r || d > m_fMaxDist + r) return -1;
    if (d > m_fMinDist + r) mask |= 1;
    if (d < m_fMaxDist - r) mask |= 2;
  }
  for (int i = 0; i < 4; ++i) {
    if (mask & kPlaneClipMask[i]) continue;
    const float s = DotProduct(v, m_avPlaneNormal[i]);
    if (s < -r) return -1;
    // A sphere that just touches the plane does not gain the bit and counts as crossing.
    if (s > r) mask |= kPlaneClipMask[i];
  }
  return mask;
}

// ---- VuvSceneAABox ----

bool VuvSceneAABox::IsInside(const VuvSceneObject* object) const {
  const VekVector3 p = object->GetRenderPos();
  const float r = object->GetRenderRadius();
  for (int a = 0; a < 3; ++a) {
    // The whole sphere must fit, touching not included: with half size 10 and radius 3, an offset
    // of 6 is inside and 7 is not. Written as a negated "less than" so that a NaN position counts
    // as outside.
    if (!(std::fabs(p[a] - m_vCenter[a]) + r < m_vHalfSize[a])) return false;
  }
  return true;
}

// The object must be in this box's list, because removing the first entry moves this box's own
// head pointer.
void VuvSceneAABox::Unlink(VuvSceneObject* object) {
  if (object->m_pPrev) object->m_pPrev->m_pNext = object->m_pNext;
  else m_pObjects = object->m_pNext;
  if (object->m_pNext) object->m_pNext->m_pPrev = object->m_pPrev;
  object->m_pNext = object->m_pPrev = nullptr;
  object->m_pBox = nullptr;
}

void VuvSceneAABox::Add(VuvSceneObject* object) {
  if (m_pChild && m_pChild->IsInside(object)) {
    m_pChild->Add(object);
  } else if (m_pSibling && m_pSibling->IsInside(object)) {
    m_pSibling->Add(object);
  } else if (object->m_pBox != this) {
    // The object leaves its old box only where the descent ends, so one that is already in this
    // box keeps its place in the list.
    if (object->m_pBox) object->m_pBox->Unlink(object);
    object->m_pNext = m_pObjects;
    object->m_pPrev = nullptr;
    if (m_pObjects) m_pObjects->m_pPrev = object;
    m_pObjects = object;
    object->m_pBox = this;
  }
}

void VuvSceneAABox::AddSibling(VuvSceneAABox* box) {
  VuvSceneAABox* last = this;
  while (last->m_pSibling) last = last->m_pSibling;
  last->m_pSibling = box;
  // The new box takes over the chain's parent, since Move climbs through it.
  box->m_pParent = last->m_pParent;
}

void VuvSceneAABox::Move(VuvSceneObject* object) {
  // Climbs until a box holds the object, then lets Add descend again. The root has no parent and
  // accepts any object, even one outside its bounds.
  if (!m_pParent || IsInside(object)) {
    Add(object);
  } else {
    m_pParent->Move(object);
  }
}

int VuvSceneAABox::ObjectCount() const {
  int n = 0;
  // Counts this box's own list and not those of its children; CountObjects adds up all boxes.
  for (const VuvSceneObject* o = m_pObjects; o; o = o->m_pNext) ++n;
  return n;
}

int VuvSceneAABox::ChildCount() const {
  int n = 0;
  for (const VuvSceneAABox* c = m_pChild; c; c = c->m_pSibling) ++n;
  return n;
}

// Fits the box to its objects and, if there are many, spreads them over up to four children, which
// are set up in the same way. It returns false for an empty box, which tells the caller to discard
// it.
bool VuvSceneAABox::SetupBox() {
  if (!m_pObjects) return false;
  VekVector3 lo(FLT_MAX, FLT_MAX, FLT_MAX), hi(-FLT_MAX, -FLT_MAX, -FLT_MAX), sum(0, 0, 0);
  int n = 0;
  for (const VuvSceneObject* o = m_pObjects; o; o = o->m_pNext, ++n) {
    VekVector3 olo, ohi;
    ObjectBounds(o, olo, ohi);
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::min(lo[a], olo[a]);
      hi[a] = std::max(hi[a], ohi[a]);
    }
    sum += o->GetRenderPos();
  }
  m_vCenter = (lo + hi) * 0.5f;
  m_vHalfSize = (hi - lo) * 0.5f;
  // A box with kSplitCount objects or fewer stays a leaf, with its bounds already fitted.
  if (n <= VuvSceneManager::kSplitCount) return true;
  // The split point is the average position and not the centre of the box, so an uneven spread of
  // objects still tends to divide.
  const VekVector3 mean = sum / static_cast<float>(n);
  const float h = std::max({m_vHalfSize.x, m_vHalfSize.y, m_vHalfSize.z});

  // The child each object goes to, or -1 for one that stays here (too large for a child).
  const auto childOf = [&](const VuvSceneObject* o) {
    // h is the largest half extent: with h = 100, an object whose radius exceeds 75 stays in this
    // box.
    if (o->GetRenderRadius() > 0.75f * h) return -1;
    const VekVector3 p = o->GetRenderPos();
    // Four quadrants in x and z; height plays no part. An object at or beyond the mean in x and
    // below it in z goes to child 2.
    return (p.x < mean.x ? 0 : 2) + (p.z < mean.z ? 0 : 1);
  };
  // A split that hands every object to one child makes no progress (objects stacked at one x
  // and z, or a position that is not a number, which compares "not less" than anything): the
  // box stays a leaf, or the split would repeat itself without end.
  int counts[4] = {};
  for (const VuvSceneObject* o = m_pObjects; o; o = o->m_pNext) {
    const int index = childOf(o);
    if (index >= 0) ++counts[index];
  }
  if (std::find(std::begin(counts), std::end(counts), n) != std::end(counts)) return true;

  VuvSceneManager& manager = *VuvSceneManager::sInstance;
  VuvSceneAABox* children[4];
  for (VuvSceneAABox*& child : children) child = manager.NewBox();
  for (VuvSceneObject* o = m_pObjects; o;) {
    // Read before Add, which moves the object to the child's list and overwrites its link.
    VuvSceneObject* next = o->m_pNext;
    const int index = childOf(o);
    if (index >= 0) children[index]->Add(o);  // a fresh child has no links yet: the object joins it
    o = next;
  }
  for (VuvSceneAABox* child : children) {
    // An empty quadrant is discarded at once, so the linked children all hold objects and have
    // fitted bounds.
    if (!child->SetupBox()) {
      manager.DeleteBox(child);
      continue;
    }
    child->m_pParent = this;
    if (!m_pChild) {
      m_pChild = child;
    } else {
      m_pChild->AddSibling(child);
    }
  }
  return true;
}

// Draws this box's own objects, then visits the children in heap order. The mask tells what has
// been settled for this box and is passed on, so boxes deeper down need fewer tests.
int VuvSceneAABox::Render(uint32_t flags, int mask) {
  for (VuvSceneObject* o = m_pObjects; o;) {
    VuvSceneObject* next = o->m_pNext;  // a Render may move the object
    VuvSceneManager::RenderObject(o, flags, mask);
    o = next;
  }
  if (!m_pChild) return 0;
  // The heap lives on the stack, so visiting a box allocates nothing. Four entries suffice, as
  // SetupBox links at most four children.
  alignas(VekHeap<VuvSceneAABox*, float>::Record) unsigned char
      storage[VekHeap<VuvSceneAABox*, float>::StorageBytes(4)];
  VekHeap<VuvSceneAABox*, float> order(4, FLT_MAX, storage);
  for (VuvSceneAABox* c = m_pChild; c; c = c->m_pSibling) {
    // The key is the negated depth of the child's centre along the view direction, so a nearer
    // child has the larger key.
    order.Push(c, -DotProduct(c->m_vCenter - sVuvSceneCamera.m_vPosition, sVuvSceneCamera.m_vViewDir));
  }
  while (!order.IsEmpty()) {
    VuvSceneAABox* child = order.Get(0);
    order.Pop();
    // Below a box that is wholly in view nothing can be outside, so the children take over the
    // mask untested.
    const int c = mask == kAllSettled
                      ? mask
                      : sVuvSceneCamera.ClassifyAABB(flags, child->m_vCenter, child->m_vHalfSize, mask);
    // Outlines a box at the point where it first becomes wholly visible; the boxes below inherit
    // the full mask and are not outlined again.
    if (VuvSceneManager::sRenderSceneBoxes && mask != kAllSettled &&
        !(flags & VuvSceneManager::RENDER_REFLECTION) && c == kAllSettled) {
      child->RenderBox(0, false);
    }
    if (c != -1) child->Render(flags, c);
  }
  return 0;
}

int VuvSceneAABox::RenderBox(int depth, bool withSiblings) const {
  static constexpr VuvColor kOutline(VuvColor::WHITE, 128);
  int outlined = 0;
  // Follows the sibling chain only when asked to, so Render can outline one box alone. Depth is
  // the number of further levels, and the result is the number of boxes drawn.
  for (const VuvSceneAABox* box = this; box; box = withSiblings ? box->m_pSibling : nullptr) {
    VuvDebug::DrawAABB(VekBox(box->m_vCenter - box->m_vHalfSize, box->m_vCenter + box->m_vHalfSize),
                       kOutline);
    ++outlined;
    if (depth > 0 && box->m_pChild) outlined += box->m_pChild->RenderBox(depth - 1, true);
  }
  return outlined;
}

// ---- VuvSceneManager ----

VuvSceneManager::VuvSceneManager() : m_transparentObjects(kHeapCapacity, FLT_MAX) { sInstance = this; }

// The objects may be gone already at exit: the destructor does not touch them.
VuvSceneManager::~VuvSceneManager() {
  // Another manager may have registered since; its entry is left alone.
  if (sInstance == this) sInstance = nullptr;
}

VuvSceneAABox* VuvSceneManager::NewBox() {
  // The manager owns the boxes and the tree links them by plain pointers. Holding each box by its
  // own pointer keeps its address valid while the vector grows.
  m_boxes.push_back(std::make_unique<VuvSceneAABox>());
  return m_boxes.back().get();
}

// The box must be empty and unlinked by now, as its neighbours and objects are not told. A pointer
// that is not in the list is ignored.
void VuvSceneManager::DeleteBox(VuvSceneAABox* box) {
  auto it = std::find_if(m_boxes.begin(), m_boxes.end(), [&](const auto& b) { return b.get() == box; });
  if (it != m_boxes.end()) m_boxes.erase(it);
}

void VuvSceneManager::_Cleanup() {
  // Objects still in boxes forget them; the boxes go with the level.
  auto forget = [](VuvSceneAABox& box) {
    for (VuvSceneObject* o = box.m_pObjects; o;) {
      VuvSceneObject* next = o->m_pNext;
      o->m_pNext = o->m_pPrev = nullptr;
      o->m_pBox = nullptr;
      o = next;
    }
    box.m_pObjects = nullptr;
  };
  // The objects must forget their boxes before the boxes are freed, or a later _Remove or _Update
  // would follow a dangling pointer.
  forget(m_rootBox);
  for (auto& box : m_boxes) forget(*box);
  m_boxes.clear();
  m_farSceneObjects.reset();
  // The root box is a member and outlives the level, so its links to the freed boxes are cut by
  // hand.
  m_rootBox.m_pChild = m_rootBox.m_pSibling = nullptr;
  m_transparentObjects.Clear();
  m_bClientWorld = true;
}

// Call this after the level's objects have been added: an empty root is neither fitted nor split.
// Objects added later are placed in the boxes that exist by then.
void VuvSceneManager::_SetupStaticWorld() {
  m_rootBox.SetupBox();
  m_farSceneObjects = std::make_unique<SceneHeap>(kHeapCapacity, FLT_MAX);
}

void VuvSceneManager::_Add(VuvSceneObject* object) {
  if (m_bClientWorld) m_rootBox.Add(object);
}

void VuvSceneManager::_Remove(VuvSceneObject* object) {
  if (object->m_pBox) object->m_pBox->Unlink(object);
}

void VuvSceneManager::_Update(VuvSceneObject* object) {
  // Call it after the object has moved. An object that is in no box stays out of the tree.
  if (object->m_pBox) object->m_pBox->Move(object);
}

int VuvSceneManager::CountObjects() const {
  int n = m_rootBox.ObjectCount();
  for (const auto& box : m_boxes) n += box->ObjectCount();
  return n;
}

bool VuvSceneManager::FarHeapFull() const {
  // A heap that does not exist yet counts as full, so this one test guards the push.
  return !m_farSceneObjects || m_farSceneObjects->GetCount() >= m_farSceneObjects->GetCapacity();
}

void VuvSceneManager::PushFar(VuvSceneObject* object, float key) {
  if (FarHeapFull()) {
    // Warns only when a heap exists and is really full; before _SetupStaticWorld the object is
    // dropped silently.
    if (m_farSceneObjects) ReportFull("far-object heap");
    return;
  }
  m_farSceneObjects->Push(object, key);
}

void VuvSceneManager::AddTransparentObject(VuvSceneObject* object) {
  const VuvCamera* camera = VuvRenderer::GetCamera();
  if (!camera) return;
  if (m_transparentObjects.GetCount() >= m_transparentObjects.GetCapacity()) {
    ReportFull("sorted list");
    return;
  }
  const VekMatrix& m = camera->GetMatrix();
  // The depth of the sphere's nearest point: an object 50 ahead with radius 5 gets the key 45. It
  // is measured from the renderer's current camera, which may differ from the one used for
  // culling.
  const float key = DotProduct(m.GetZAxis(), m.GetTranslation() - object->GetRenderPos()) -
                    object->GetRenderRadius();
  m_transparentObjects.Push(object, key);
}

void VuvSceneManager::_Render(uint32_t flags, const VuvCamera* camera) {
  BeginSceneRender();
  sWarnedFull = false;
  VuvSceneCamera& view = sVuvSceneCamera;
  const VuvCamera* current = VuvRenderer::GetCamera();
  // A camera passed in decides what is culled, while the zoom still comes from the renderer's
  // current camera.
  const VuvCamera* source = camera ? camera : current;
  if (!source) return;
  float nearDist, farDist, width, height;
  source->GetFrustum(nearDist, farDist, width, height);
  sZoom = current ? current->GetZoom() : 1.0f;
  // The depth range depends on the pass: a given camera uses its own distances, the far pass runs
  // from the start of the near-scene fade to the far range, and the near pass runs from the near
  // plane to the end of that fade.
  if (camera) {
    view.m_fMinDist = nearDist;
    view.m_fMaxDist = farDist;
  } else if (flags & RENDER_FARSCENE) {
    const float fadeStart = SKRenderer::GetNearSceneFadeStart() * sZoom;
    // There is no far pass without its heap, or when the far range ends before the fade begins.
    if (!m_farSceneObjects || SKRenderer::GetFarSceneRange() < fadeStart) return;
    view.m_fMinDist = fadeStart;
    view.m_fMaxDist = SKRenderer::GetFarSceneRange();
  } else {
    view.m_fMinDist = nearDist;
    view.m_fMaxDist = SKRenderer::GetNearSceneFadeEnd() * sZoom;
  }
  const VekMatrix& world = source->GetMatrix();
  view.m_vPosition = world.GetTranslation();
  view.m_vViewDir = -world.GetZAxis();
  // The view direction and the planes have to be complete before the tree is walked, as each box
  // test reads their corner codes.
  CornerCodes(view.m_vViewDir, view.m_iViewNearCorner, view.m_iViewFarCorner);
  SetupPlanes(world, nearDist, width, height, view);

  // Starts with no limit settled. The root box itself is not tested, so its own objects are each
  // checked by their sphere.
  m_rootBox.Render(flags, 0);
  if (flags & RENDER_FARSCENE) {
    RenderFarObjects();
  } else {
    VuvLodManager::Render(flags);
  }

  m_bInTransparentPass = true;
  while (!m_transparentObjects.IsEmpty()) {
    VuvSceneObject* object = m_transparentObjects.Get(0);
    // Taken off the heap before it is drawn, so objects added while drawing do not disturb it and
    // are drawn by the same loop.
    m_transparentObjects.Pop();
    object->Render(0, 1.0f, flags | object->GetRenderFlags());
  }
  m_bInTransparentPass = false;
  EndSceneRender();
}

// Picks a limited number of objects from the far heap, draws the solid ones at once and the fading
// ones afterwards, in the reverse of the order in which they were picked.
void VuvSceneManager::RenderFarObjects() {
  if (!m_farSceneObjects) return;
  SceneHeap& heap = *m_farSceneObjects;
  const int limit = std::min(sMaxNumFarObjects, kMaxFarObjects);
  VuvSceneObject* kept[kMaxFarObjects];
  int numKept = 0, numClass0 = 0;
  while (numKept < limit && !heap.IsEmpty()) {
    VuvSceneObject* object = heap.Get(0);
    heap.Pop();
    const VuvLodData* lod = object->GetLodData();
    if (lod && lod->lodClass == 0) {
      // Past the limit, objects of class 0 are dropped without using up a place, so other classes
      // can still fill the list.
      if (numClass0 >= kMaxFarClass0) continue;
      ++numClass0;
    }
    kept[numKept++] = object;
  }
  // Whatever did not fit is discarded, so the next pass starts with an empty heap.
  heap.Clear();

  const float s = SKRenderer::GetNearSceneFadeStart() * sZoom;
  const float range = SKRenderer::GetFarSceneRange();
  const VuvSceneCamera& view = sVuvSceneCamera;
  VuvSceneObject* fading[kMaxFarObjects];
  float fadingDepth[kMaxFarObjects];
  int numFading = 0;
  for (int i = 0; i < numKept; ++i) {
    VuvSceneObject* object = kept[i];
    const float r = object->GetRenderRadius();
    // Depth of the sphere's farthest point, so d - r is the depth of its centre.
    const float d = r + DotProduct(object->GetRenderPos() - view.m_vPosition, view.m_vViewDir);
    const VuvLodData* lod = object->GetLodData();
    bool fade = false;
    // The radius cancels out: an object is left out once its centre reaches the far range, and it
    // fades over the last kFadeBand units before that.
    if (d >= range + r) continue;
    if (d >= range + r - kFadeBand) {
      fade = true;
    } else if (lod && (lod->flags & LOD_KEEPNEAR)) {
      // Objects with this flag also fade in over a band beyond s; others appear at full strength
      // as soon as d passes s.
      if (d < s) continue;
      fade = d < s + kFadeBand;
    } else if (d <= s) {
      continue;
    }
    if (fade) {
      fading[numFading] = object;
      fadingDepth[numFading++] = d;
    } else {
      object->Render(3, 1.0f, object->GetRenderFlags() | RENDER_FAROBJECT);
    }
  }
  for (int i = numFading - 1; i >= 0; --i) {
    VuvSceneObject* object = fading[i];
    const float d = fadingDepth[i];
    const float r = object->GetRenderRadius();
    // With a band of 20 and s = 100, d = 105 gives 0.25. At the outer edge the fade falls again:
    // with range 500 and radius 10, d = 505 gives (510 - 505) * 1 / 20 = 0.25. The cap at 1
    // matters there, as d is usually far beyond the inner band.
    float fade = (d - s) / kFadeBand;
    if (d >= range + r - kFadeBand) fade = (range + r - d) * std::min(fade, 1.0f) / kFadeBand;
    object->Render(3, fade, object->GetRenderFlags() | RENDER_FAROBJECT);
  }
}

// Tests one object and files it for drawing. 0 means it does not belong to this pass; 1 means it
// was dealt with, which includes objects past their draw distance or refused by a full heap.
int VuvSceneManager::RenderObject(VuvSceneObject* object, uint32_t flags, int mask) {
  VuvSceneManager& manager = *VuvSceneManager::sInstance;
  const VekVector3 p = object->GetRenderPos();
  const float r = object->GetRenderRadius();
  uint32_t& objectFlags = object->m_uiRenderFlags;
  // The box is wholly in view, so the object needs no test of its own and its clipped flag is
  // lowered.
  if (mask == kAllSettled) {
    objectFlags &= ~VuvSceneObject::SCENEOBJECT_CLIPPED;
  } else {
    // Tested from scratch with mask 0, so the result describes the object's own sphere. The
    // clipped flag is raised when the sphere crosses any of the six limits.
    const int c = sVuvSceneCamera.ClassifySphere(p, r, 0);
    if (c == -1) return 0;
    if (c == kAllSettled) {
      objectFlags &= ~VuvSceneObject::SCENEOBJECT_CLIPPED;
    } else {
      objectFlags |= VuvSceneObject::SCENEOBJECT_CLIPPED;
    }
  }
  if ((flags & VuvSceneManager::RENDER_REFLECTION) && !object->IsReflected()) return 0;
  // An object made without a level-of-detail record is drawn as the default record says: in
  // the sorted pass, up to its depth limit.
  const VuvLodData* lod = object->GetLodData() ? object->GetLodData() : &rednoloddata;
  const float fadeStart = SKRenderer::GetNearSceneFadeStart();
  if (flags & VuvSceneManager::RENDER_FARSCENE) {
    if (!(lod->flags & VuvSceneManager::LOD_FARSCENE)) return 0;
    const float d = DotProduct(p - sVuvSceneCamera.m_vPosition, sVuvSceneCamera.m_vViewDir);
    // How far the sphere reaches past the start of the fade; a negative value means that it lies
    // wholly in the near scene.
    const float x = r + d - fadeStart * sZoom;
    if (x < 0.0f) return 0;
    // The key grows with size and falls with distance. With radius 10, depth 200 and a scaled
    // start of 150, x is 60 and the key 40 - 60 = -20.
    manager.PushFar(object, 4.0f * r - x);
    return 1;
  }
  const VuvCamera* camera = VuvRenderer::GetCamera();
  if (!camera) return 0;
  // In view space the camera looks along negative z, so -q.z is the depth.
  const VekVector3 q = camera->GetViewMatrix().ApplyTransform(p);
  // The near pass leaves an object to the far pass once its nearest point is past the fade start.
  // Objects with LOD_KEEPNEAR stay in both, and if the far range ends before the fade start
  // nothing is handed over.
  if ((lod->flags & VuvSceneManager::LOD_FARSCENE) && !(lod->flags & VuvSceneManager::LOD_KEEPNEAR) &&
      SKRenderer::GetFarSceneRange() > fadeStart && -q.z - r >= fadeStart * sZoom) {
    return 0;
  }
  if (-q.z >= lod->distance) return 1;
  // A negative class has no heap in the level-of-detail manager and always goes to the sorted
  // list. With the switch off, flagged objects of other classes are drawn through the manager like
  // solid ones.
  if (lod->lodClass < 0 ||
      (VuvSceneManager::sRenderTransObjects && (lod->flags & VuvSceneManager::LOD_TRANSPARENT))) {
    manager.AddTransparentObject(object);
    return 1;
  }
  if (!VuvLodManager::IsFull(lod->lodClass)) {
    // Depth lowers the key, half the sideways offset lowers it further and the radius raises it.
    // For q = (4, 2, -30) and radius 5 it is -30 - 3 + 5 = -28.
    VuvLodManager::Add(object, q.z - (std::fabs(q.x) + std::fabs(q.y)) * 0.5f + r);
  }
  return 1;
}
