#pragma once
// Vuv vertex formats: one 32-bit flag word per vertex stream fixes which elements a vertex
// carries, in a fixed order, at which size and encoding. pcVuvVertexFormat is the shared
// object for a pair (format flags, read mask of one pass): it holds the element list of the
// declaration the device is given. CompressedPos, CompressedPosXY and VertexC write the
// compressed encodings (16-bit positions in a box, texture coordinates times 2048).
//
// Format objects live in one list sorted by (format flags, read mask), which holds their only
// reference, until Cleanup at the end of the game state. Main thread only.

#include <cstdint>

#include "core/VekBox.h"
#include "core/VekRef.h"
#include "core/VekVector3.h"
#include "core/VuvColor.h"

inline constexpr uint32_t RVF_POSITIONMASK = 0x3;
inline constexpr uint32_t RVF_WEIGHTMASK = 0x1C;
inline constexpr uint32_t RVF_WEIGHTSHIFT = 2;
inline constexpr uint32_t RVF_NORMAL = 0x20;
inline constexpr uint32_t RVF_TANGENTS = 0x40;
inline constexpr uint32_t RVF_COLOR = 0x80;
inline constexpr uint32_t RVF_LIGHTINGCOLOR = 0x100;
inline constexpr uint32_t RVF_TEXMASK = 0x600;
inline constexpr uint32_t RVF_TEXSHIFT = 9;
inline constexpr uint32_t RVF_TEX1 = 0x200;
inline constexpr uint32_t RVF_SKINNED = 0x800;
inline constexpr uint32_t RVF_COMPRESSEDPOS = 0x1000;
inline constexpr uint32_t RVF_COMPRESSEDWEIGHTS = 0x2000;
inline constexpr uint32_t RVF_COMPRESSEDNORMALS = 0x4000;
inline constexpr uint32_t RVF_COMPRESSEDTEX = 0x8000;

// One declared element, as the device's vertex declaration takes it (stream 0, default
// method). Types and usages are the Direct3D 9 declaration values.
struct pcVuvVertexElement {
  uint16_t offset;  // bytes from the vertex start
  uint8_t type;     // 0-3 one to four floats, 4 D3DCOLOR, 6 SHORT2, 7 SHORT4
  uint8_t usage;    // 0 POSITION, 1 BLENDWEIGHT, 2 BLENDINDICES, 3 NORMAL, 5 TEXCOORD,
                    // 6 TANGENT, 7 BINORMAL, 9 POSITIONT, 10 COLOR
  uint8_t usageIndex;
  friend bool operator==(const pcVuvVertexElement&, const pcVuvVertexElement&) = default;
};

class IDirect3DVertexDeclaration9;

class pcVuvVertexFormat : public VekRef {
 public:
  static constexpr uint32_t kMaxElements = 16;

  // The shared object for the pair, made on first use; null for format flags 0. The caller
  // does not take a reference.
  static pcVuvVertexFormat* Create(uint32_t formatFlags, uint32_t readMask);
  // Gives every listed format the current device's declaration (the renderer's start on a
  // device): one made before it, with no device at all or with an earlier one, keeps its
  // object, which those that use it hold, and would otherwise be drawn without elements.
  static void Init();
  // Destroys every format object (end of the game state).
  static void Cleanup();
  // Bytes of one stored vertex of these flags.
  static uint32_t GetStride(uint32_t formatFlags);

  uint32_t GetFormatFlags() const { return mFormat; }
  uint32_t GetReadMask() const { return mReadMask; }
  // The declared elements; none when the read mask is 0.
  uint32_t GetNumElements() const { return mNumElements; }
  const pcVuvVertexElement& GetElement(uint32_t i) const { return mElements[i]; }
  bool HasDeclaration() const { return mNumElements > 0; }
  // The device's declaration of the elements; null without elements or without a device.
  IDirect3DVertexDeclaration9* GetDeclaration() const { return mDeclaration; }

 private:
  pcVuvVertexFormat(uint32_t formatFlags, uint32_t readMask);
  ~pcVuvVertexFormat() override;
  void BuildDeclaration();
  // The device's declaration of the elements, made anew for the current device.
  void MakeDeviceDeclaration();
  void Append(uint32_t offset, uint8_t type, uint8_t usage, uint8_t usageIndex);

  uint32_t mReadMask;
  uint32_t mFormat;
  pcVuvVertexElement mElements[kMaxElements] = {};
  uint32_t mNumElements = 0;
  IDirect3DVertexDeclaration9* mDeclaration = nullptr;
  pcVuvVertexFormat* mNext = nullptr;

  static pcVuvVertexFormat* s_vertexFormatList;
};

// The box of compressed positions: step (max - min) / 65535 per axis.
struct CompressedPos {
  static void SetBoundingBox(const VekBox& box);
  // q = (p - min) / step - 32767.5, truncated toward zero, low 16 bits kept.
  static int16_t Encode(float p, int axis);
  static VekVector3 s_vMin;
  static VekVector3 s_vScale;
  static VekVector3 s_vScaleInv;
};

// A second box, for the lens flares.
struct CompressedPosXY {
  static void SetBoundingBox(const VekBox& box);
  static VekVector3 s_vMin;
  static VekVector3 s_vScale;
  static VekVector3 s_vScaleInv;
};

struct CompressedTexCoord {
  static constexpr float kfScaleInv = 2048.0f;
  // value x 2048 truncated toward zero, low 16 bits kept (so 16.0 and more wrap).
  static int16_t Encode(float value);
};

// The compressed effect vertex of format 0x9282, 16 bytes.
struct VertexC {
  static constexpr uint32_t kFormat = 0x9282;
  int16_t x, y, z, w;  // w is not written
  uint8_t color[4];    // Direct3D order: blue, green, red, alpha
  int16_t u, v;

  void SetPos(const VekVector3& p);
  void SetUV(float s, float t);
  // Writes the colour in the device's byte order (B, G, R, A), the order file data has.
  void SetColor(const VuvColor& c);
};
static_assert(sizeof(VertexC) == 16);
