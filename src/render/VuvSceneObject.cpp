/*
 * Keeps an object's membership of the scene manager in step with its active flag, and reports
 * sphere changes to the manager while the object is active. Position and radius set earlier are
 * only stored.
 */
#include "render/VuvSceneObject.h"

#include "render/VuvSceneManager.h"

VuvSceneObject::VuvSceneObject(const VuvLodData* lodData) : m_pLodData(lodData) {}

// Leaving here keeps the manager's tree from holding a pointer to a destroyed object.
VuvSceneObject::~VuvSceneObject() { VuvSceneObject::Deactivate(); }

void VuvSceneObject::Activate() {
  if (m_bActive) return;
  m_bActive = true;
  if (VuvSceneManager::sInstance) VuvSceneManager::sInstance->_Add(this);
}

void VuvSceneObject::Deactivate() {
  if (!m_bActive) return;
  if (VuvSceneManager::sInstance) VuvSceneManager::sInstance->_Remove(this);
  m_bActive = false;
}

const VekMatrix& VuvSceneObject::GetBBoxMatrix() const { return gMatrixIdentity; }

void VuvSceneObject::SetRenderPos(const VekVector3& position) {
  // Only an active object may skip an equal position; the radius in w is untouched.
  if (m_bActive && position == GetRenderPos()) return;
  m_renderSphere.x = position.x;
  m_renderSphere.y = position.y;
  m_renderSphere.z = position.z;
  if (m_bActive && VuvSceneManager::sInstance) VuvSceneManager::sInstance->_Update(this);
}

void VuvSceneObject::SetRenderRadius(float radius) {
  if (m_bActive && radius == m_renderSphere.w) return;
  m_renderSphere.w = radius;
  if (m_bActive && VuvSceneManager::sInstance) VuvSceneManager::sInstance->_Update(this);
}
