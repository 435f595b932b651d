#pragma once
// MuzzleFlash: the shared muzzle-flash renderer of a game state. The renderer holds the
// flashes recorded this frame and those of the frame before, and draws each as a bright
// billboard plus a three-point streak along the shot direction, the previous frame's at half
// strength; after drawing, this frame's flashes become the previous ones.
//
// The flashes players see come from the weapons' particle effects; nothing in the game
// records flashes here, so the renderer normally draws nothing. Main thread only.

#include <cstdint>

#include "core/VekVector3.h"
#include "core/VuvColor.h"
#include "render/Renderable.h"

class MuzzleFlashRenderer final : public Renderable {
 public:
  static constexpr int kMaxFlashes = 30;
  static constexpr int kRenderOrder = 250;

  struct Flash {
    const VekVector3* owner;  // the muzzle position, read whenever the flash is drawn
    VekVector3 direction;     // shot direction; its length scales the streak
    float size;               // flash billboard
    float streakWidth;        // streak middle and end points
    float streakLength;
    VuvColor color;           // its alpha is the billboard's
  };

  MuzzleFlashRenderer() : Renderable(RENDERABLE_PHASE_NEAR) {}

  // Draws both buffers and swaps them. The argument is not consulted.
  void Render(uint32_t flags) const override;
  // Records a flash for this frame; false (nothing recorded) when 30 are recorded already or
  // the owner is null.
  bool AddFlash(const Flash& flash);

  int GetCurrentBuffer() const { return mCurrentBuffer; }
  int GetCurrentCount() const { return mCurrentCount; }
  int GetPreviousCount() const { return mPreviousCount; }

 private:
  mutable Flash mFlashes[2][kMaxFlashes] = {};
  mutable int mCurrentBuffer = 0;
  mutable int mCurrentCount = 0;
  mutable int mPreviousCount = 0;
};

class MuzzleFlash {
 public:
  // Makes and activates the renderer; false when it exists already.
  static bool Init();
  // Deletes the renderer; false when there is none.
  static bool Destroy();
  static MuzzleFlashRenderer* GetRenderer() { return sMuzzleFlashRenderer; }

 private:
  static inline MuzzleFlashRenderer* sMuzzleFlashRenderer = nullptr;
};
