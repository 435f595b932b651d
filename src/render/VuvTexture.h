#pragma once
// VuvTexture: a named wrapper of a device texture (2D, cube or volume). Textures come from
// "tex_" chunks of level files, which store one image in several encodings: the reader picks
// one by the card's caps and the player's texture options, drops top mip levels to meet a
// size budget and copies the texels unchanged (the device reads Direct3D's layouts; V8U8
// has its sign bits flipped). Others are created empty (render targets, movie frames) or wrap
// a device texture.
//
// Named textures are found through a table of 1024 slots by VekHash of the name. A texture
// read under a name already present takes over the entry; the older texture lives on,
// unnamed, until Cleanup, since shaders keep raw pointers to textures. Cleanup destroys the
// textures the reader made (whether named or replaced); created textures belong to their
// creators. Textures in the default pool (render targets) lose their device texture around
// a device reset and get an empty one back after it. Main thread only.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/VekHashTable.h"
#include "port/d3d/BXD3DTypes.h"

class VekChunk;
class VekFileChunk;
class VekMemChunk;
class IDirect3DBaseTexture9;

class VuvTexture {
 public:
  static constexpr int kTableSlots = 1024;
  static constexpr uint32_t kMaxCandidates = 10;
  static constexpr uint32_t kMaxNameBytes = 256;  // "NAME" with its NUL
  enum TextureType : uint32_t { kType2D = 1, kTypeCube = 2, kTypeVolume = 3 };

  // An empty 2D device texture; render targets (usage 1, default pool) join the default-pool
  // list. A non-zero name enters the table.
  VuvTexture(uint32_t width, uint32_t height, D3DFORMAT format, uint32_t levels, uint32_t usage,
             D3DPOOL pool, uint32_t name);
  // Wraps a device texture (one reference taken).
  VuvTexture(IDirect3DBaseTexture9* texture, uint32_t name);
  ~VuvTexture();
  VuvTexture(const VuvTexture&) = delete;
  VuvTexture& operator=(const VuvTexture&) = delete;

  // Reads a "tex_" chunk into a new texture entered under its name. Without a device (no
  // rendering) the chunk is read and checked but no device texture is made. A malformed
  // encoding, face or level is skipped with a warning.
  static VuvTexture* Read(VekFileChunk& chunk);
  static VuvTexture* Read(VekMemChunk& chunk);
  // Per game state: empty table and lists, the reset function registered; Cleanup destroys
  // the textures the reader made and empties the table.
  static void Init();
  static void Cleanup();
  static VuvTexture* Find(uint32_t nameHash) {
    return s_textureHashTable.FindAs<VuvTexture>(nameHash);
  }
  // As Find, for a texture that something is about to draw with: a name that is not loaded
  // is warned about once per game state, since the device then draws its black stand-in.
  // The warning gives the name's text when a reader noted it (NoteName), else its key.
  static VuvTexture* FindOrWarn(uint32_t nameHash);
  static void NoteName(uint32_t nameHash, const char* name);
  // Bit 1: before a device reset (default-pool device textures released); bit 2: after it
  // (made again, empty).
  static void pcReset(uint32_t flags);

  // Bytes per texel for size estimates and row sizes; 0 for block formats, V8U8 and others.
  static uint32_t TexelSize(uint32_t format);
  // The stored encoding to read among n candidates, by the DXT cap (1: usable) and the
  // texture format option (0 16-bit, 1 32-bit, 2 compressed); 0 when none fits.
  static uint32_t pcChooseFormat(const uint32_t* formats, uint32_t n, uint32_t textureCaps,
                                 uint32_t formatOption);
  // The levels kept of a stored chain and the top levels skipped, by the texture detail
  // (0 low, 1 medium, 2 high) and the encoding's detail bias.
  struct LevelChoice {
    uint32_t levels;
    uint32_t skip;
  };
  static LevelChoice pcChooseLevels(uint32_t width, uint32_t height, uint32_t depth,
                                    uint32_t format, uint32_t storedLevels, uint32_t detailBias,
                                    uint32_t detail);
  // The bytes of one level as the device lays it out (rows of 4x4 blocks for block formats);
  // 0 for a format the device cannot hold. The reader checks "LVL_" sizes against it.
  static uint64_t pcLevelBytes(uint32_t format, uint32_t width, uint32_t height, uint32_t depth);

  uint32_t GetName() const { return mName; }
  uint32_t GetWidth() const { return mWidth; }
  uint32_t GetHeight() const { return mHeight; }
  uint32_t GetDepth() const { return mDepth; }
  uint32_t GetLevelCount() const { return mLevelCount; }
  uint32_t GetFormat() const { return mFormat; }
  uint32_t GetType() const { return mType; }
  uint32_t GetLoadedBytes() const { return mLoadedBytes; }
  IDirect3DBaseTexture9* GetDeviceTexture() const { return mTexture; }
  // Whether the device keeps this 2D texture's first row at the bottom, as for an image it drew
  // (a render target, a screen copy): texture coordinates then count its rows from the bottom,
  // so a row v from the image's top is sampled at 1 - v. False for an uploaded image and for a
  // texture without a device texture.
  bool SampledBottomUp() const;

  static VekHashTable<kTableSlots> s_textureHashTable;
  // The texts of names readers met, and the names already warned about as missing.
  static std::map<uint32_t, std::string> s_noted;
  static std::set<uint32_t> s_warnedMissing;

 private:
  VuvTexture() = default;
  template <class Chunk>
  static VuvTexture* ReadTexture(Chunk& chunk);
  template <class Chunk>
  void ReadFormat(Chunk& chunk);
  template <class Chunk>
  void ReadLevel(Chunk& chunk, uint32_t face, uint32_t skip);
  void pcInit(IDirect3DBaseTexture9* texture, uint32_t name);
  bool CreateDeviceTexture();
  void EnterName();
  void ReleaseDeviceTexture();

  uint32_t mName = 0;
  uint32_t mHeight = 0;
  uint32_t mWidth = 0;
  uint32_t mDepth = 0;
  uint32_t mLevelCount = 0;
  uint32_t mFormat = 0;
  uint32_t mType = 0;
  IDirect3DBaseTexture9* mTexture = nullptr;
  D3DPOOL mPool = D3DPOOL_MANAGED;
  uint32_t mUsage = 0;
  uint32_t mLoadedBytes = 0;

  static std::vector<VuvTexture*> s_defaultPoolTextures;
  static std::vector<VuvTexture*> s_loadedTextures;  // made by the reader, destroyed by Cleanup
};
