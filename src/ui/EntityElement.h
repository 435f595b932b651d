#pragma once
// EntityElement: an interface element that draws an entity class's model live inside the
// interface, with its skeleton animated as the playing units are (the spawn screen's class
// previews). The base holds the placement every kind shares: a uniform scale, a depth factor on
// the combined translation (as a model element's), a local orientation and offset, and the
// class's game model. The kinds (SoldierElement, GorvakElement) bind their class, set
// themselves up, run, answer selection and draw. Main thread only.

#include "core/VekMatrix.h"
#include "core/VekQuaternion.h"
#include "core/VekVector3.h"
#include "ui/elements/VuvInterfaceElement.h"

class GameModel;

class EntityElement : public VuvInterfaceElement {
 public:
  EntityElement() = default;
  ~EntityElement() override = default;

  // Binds the kind to its class's animation; false when it has nothing to bind.
  virtual bool Setup() = 0;
  virtual bool Update(float dt) = 0;
  virtual VekVector3 GetPos() const = 0;
  virtual void SetScale(float scale) { mScale = scale; }
  virtual void SetSelected(bool) {}
  void RenderUsingContext(const VekMatrix&, const VuvColor&) override {}

  float GetScale() const { return mScale; }

  float mDepth = 1.0f;
  VekQuaternion mOrientation;
  VekVector3 mOffset{0.0f, 0.0f, 0.0f};
  const GameModel* mModel = nullptr;

 protected:
  // The model's matrix from the context matrix a group hands down: the interface's y grows
  // downward, the translation is pushed back by the depth, and the local placement scaled by
  // the scale comes first.
  VekMatrix ModelMatrix(const VekMatrix& context) const;

  float mScale = 1.0f;
};
