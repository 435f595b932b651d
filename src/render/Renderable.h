#pragma once
// Renderable: what any subsystem derives from to be drawn by the render front end
// (SKRenderer). The phase, fixed at construction, selects one of the front end's ten ordered
// lists and so the place in a view's frame where Render is called; while active the object
// is linked into that list by its embedded node. The destructor takes an active renderable
// out of its list, so a list never holds a dead object.
//
// Main thread only.

#include <cstdint>

enum RENDERABLE_PHASE : uint32_t {
  RENDERABLE_PHASE_FAR = 0,
  RENDERABLE_PHASE_FAR_LATE = 1,
  RENDERABLE_PHASE_PRE_NEAR = 2,
  RENDERABLE_PHASE_NEAR = 3,
  RENDERABLE_PHASE_POST_SHADOW = 4,
  RENDERABLE_PHASE_TRANSPARENT = 5,
  RENDERABLE_PHASE_POST_TRANSPARENT = 6,
  RENDERABLE_PHASE_OVERLAY = 7,
  RENDERABLE_PHASE_FIRST_PERSON = 8,
  RENDERABLE_PHASE_SCREEN = 9,
  RENDERABLE_PHASE_COUNT = 10,
};

class Renderable;

// The link of one renderable in one front-end list (and the head of a list: a sentinel whose
// owner is null ends every walk).
struct RenderableNode {
  void* list = nullptr;  // the list this node is in; null while inactive
  RenderableNode* next = nullptr;
  RenderableNode* prev = nullptr;
  Renderable* owner = nullptr;  // the renderable while active, else null
  int32_t order = 0;            // ordering value of the last Activate
};

class Renderable {
 public:
  Renderable() : Renderable(RENDERABLE_PHASE_NEAR) {}
  explicit Renderable(RENDERABLE_PHASE phase) : mPhase(phase) {}
  Renderable(const Renderable&) = delete;
  Renderable& operator=(const Renderable&) = delete;
  virtual ~Renderable();

  // Enters the phase's list at the ordering value (lower drawn earlier); an active
  // renderable moves when the value changes.
  virtual void Activate(int order);
  virtual void Deactivate();
  virtual bool IsActive() const;
  // Flags: 0 in the frame walk, 0x100000 in the reflection registration pass, 0x200000 while
  // a planar reflection is drawn.
  virtual void Render(uint32_t flags) const = 0;
  virtual bool IsReflected() const { return true; }
  // True for renderables that own a mirror-like surface; must not change while active.
  virtual bool HasReflection() const { return false; }

  RENDERABLE_PHASE GetPhase() const { return mPhase; }
  const RenderableNode& GetNode() const { return mNode; }

 private:
  friend class SKRenderer;
  RENDERABLE_PHASE mPhase;
  RenderableNode mNode;
};
