#pragma once
// VuvSceneObject: the base of everything the scene manager draws. It carries the render
// sphere (position and radius), its place in the scene manager's box tree (the box's list
// links) and the level-of-detail record it is budgeted by (shared, not owned). Activate puts
// the object into the scene (into the tree while the displayed world is current), Deactivate
// takes it out, the destructor deactivates it; position and radius changes of an active
// object move it within the tree at once. Main thread only.

#include <cstdint>

#include "core/VekBox.h"
#include "core/VekMatrix.h"
#include "core/VekVector3.h"
#include "core/VekVector4.h"

struct VuvLodData;
class VuvSceneAABox;

class VuvSceneObject {
 public:
  // Render flags of the object, ORed into every Render call of the scene manager.
  static constexpr uint32_t SCENEOBJECT_CLIPPED = 0x1;      // set each pass: the sphere crosses the view's edge
  static constexpr uint32_t SCENEOBJECT_ORIENTEDBOX = 0x2;  // bounds are GetBBox under GetBBoxMatrix

  explicit VuvSceneObject(const VuvLodData* lodData);
  virtual ~VuvSceneObject();
  VuvSceneObject(const VuvSceneObject&) = delete;
  VuvSceneObject& operator=(const VuvSceneObject&) = delete;

  virtual void Activate();
  virtual void Deactivate();
  // Draws at detail level 0 (finest) to 3 (lowest) with a fade from 0 to 1.
  virtual void Render(uint8_t level, float fade, uint32_t flags) {
    (void)level;
    (void)fade;
    (void)flags;
  }
  virtual const VekMatrix& GetBBoxMatrix() const;
  virtual const VekBox* GetBBox() const { return nullptr; }
  virtual bool IsReflected() const { return true; }
  virtual void SetRenderPos(const VekVector3& position);
  virtual void SetRenderRadius(float radius);

  bool IsSceneActive() const { return m_bActive; }
  VekVector3 GetRenderPos() const { return m_renderSphere; }
  float GetRenderRadius() const { return m_renderSphere.w; }
  const VuvLodData* GetLodData() const { return m_pLodData; }
  void SetLodData(const VuvLodData* lodData) { m_pLodData = lodData; }
  uint32_t GetRenderFlags() const { return m_uiRenderFlags; }
  VuvSceneAABox* GetBox() const { return m_pBox; }

 protected:
  uint32_t m_uiRenderFlags = 0;

 private:
  friend class VuvSceneAABox;
  friend class VuvSceneManager;

  VuvSceneObject* m_pNext = nullptr;
  VuvSceneObject* m_pPrev = nullptr;
  VuvSceneAABox* m_pBox = nullptr;
  VekVector4 m_renderSphere{0.0f, 0.0f, 0.0f, -1.0f};  // position; w the radius
  bool m_bActive = false;
  const VuvLodData* m_pLodData;
};
