#pragma once
// Flat pictures of the interface tree. VuvBitmapElement: a textured rectangle kept as a ready
// four-vertex strip (top-left, bottom-left, top-right, bottom-right); its texture is the
// "interface" shader's texture hash, looked up when drawn. VuvMaskedBitmapElement: a bitmap
// whose picture is cut by a second, mask texture with its own coordinates. VuvVectorElement:
// coloured lines drawn with a pen into one connected strip (moves are bridged by transparent
// points); one drawing is staged at a time for the whole program, at most 512 points.
// Without a device (or with rendering off) no shader is made and nothing is drawn.

#include <cstdint>
#include <vector>

#include "ui/elements/VuvInterfaceElement.h"

class pcInterfaceShader;
class VuvTexture;

using BitmapHAlignT = int32_t;  // 0 left, 1 centre, 2 right
using BitmapVAlignT = int32_t;  // 0 top, 1 centre, 2 bottom

class VuvBitmapElement : public VuvInterfaceElement {
 public:
  struct Vertex {
    float x, y, z, u, v, maskU, maskV;
  };
  static_assert(sizeof(Vertex) == 28, "the bitmap vertex is 28 bytes");

  VuvBitmapElement(const char* name, bool flag);
  explicit VuvBitmapElement(bool flag = false);
  ~VuvBitmapElement() override { VuvBitmapElement::Cleanup(); }

  bool IsBitmap() const override { return true; }
  void SetBlendMode(BlendModeT mode) override { mBlendMode = mode; }
  bool DrawsInRuns() const override { return true; }
  void CreateHotSpot(float margin) override;
  void RenderUsingContext(const VekMatrix& matrix, const VuvColor& colour) override;
  virtual void Init();
  virtual void Cleanup();
  virtual void SetTexture(uint32_t nameHash);

  // The registered texture of the shader's hash; null without shader or texture.
  const VuvTexture* GetTexture() const;
  uint32_t GetTextureHash() const { return mTextureHash; }
  void SetRect(float x0, float y0, float x1, float y1);
  void SetRect(float width, float height, BitmapHAlignT h, BitmapVAlignT v);
  void GetRect(float& x0, float& y0, float& x1, float& y1) const;
  void SetTexCoords(float leftU, float topV, float rightU, float bottomV, bool mirror);
  void GetTexCoords(float& u0, float& v0, float& u1, float& v1) const;
  const Vertex* GetVertices() const { return mVertices; }

  bool mFlag = false;
  uint32_t mShadow = 0;
  BlendModeT mBlendMode = kBlendAlpha;

 protected:
  void Defaults();
  void Draw(pcInterfaceShader* shader, uint32_t format, const VekMatrix& matrix,
            const VuvColor& colour);

  Vertex mVertices[4];
  pcInterfaceShader* mShader = nullptr;  // one reference
  uint32_t mTextureHash = 0;  // kept also without a device, so GetTexture answers alike
};

class VuvMaskedBitmapElement : public VuvBitmapElement {
 public:
  using VuvBitmapElement::VuvBitmapElement;
  ~VuvMaskedBitmapElement() override { VuvMaskedBitmapElement::Cleanup(); }

  bool IsMaskedBitmap() const override { return true; }
  void RenderUsingContext(const VekMatrix& matrix, const VuvColor& colour) override;
  void Init() override;
  void Cleanup() override;
  void SetTexture(uint32_t nameHash) override;
  void SetMaskTexture(uint32_t nameHash);
  uint32_t GetMaskTextureHash() const { return mMaskHash; }
  // Top-left mask u, bottom-right mask u, top-left mask v, bottom-right mask v.
  void GetMaskTexCoords(float& u0, float& u1, float& v0, float& v1) const;

 private:
  pcInterfaceShader* mMaskShader = nullptr;
  uint32_t mMaskHash = 0;
};

class VuvVectorElement : public VuvInterfaceElement {
 public:
  struct Point {
    float x, y, z;
    VuvColor colour;
  };
  static_assert(sizeof(Point) == 16, "a vector point is format 130's 16 bytes");
  static constexpr uint32_t kMaxPoints = 512;

  VuvVectorElement() = default;
  ~VuvVectorElement() override { Cleanup(); }

  void SetBlendMode(BlendModeT mode) override { mBlendMode = mode; }
  bool DrawsInRuns() const override { return true; }
  void RenderUsingContext(const VekMatrix& matrix, const VuvColor& colour) override;
  void Init();
  // Starts a drawing: the pen at (0, 0) in white, the staging area claimed and empty.
  void Begin();
  void MovePen(float x, float y);
  void DrawLine(float x, float y);
  void End();
  void Cleanup();
  const std::vector<Point>& GetPoints() const { return mPoints; }

  BlendModeT mBlendMode = kBlendAlpha;
  uint32_t mShadow = 0;
  float mPenX = 0, mPenY = 0, mPenZ = 0;
  VuvColor mPenColour = VuvColor::WHITE;

 private:
  void AddPoint(bool draw);

  std::vector<Point> mPoints;
  pcInterfaceShader* mShader = nullptr;
};
