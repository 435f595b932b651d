/*
 * Reads textures from level chunks, picks an encoding and a level range that suit the device and
 * options, and fills device textures with them. ReadTexture chooses the encoding and passes it to
 * ReadFormat, which fixes the size, creates the device object and sends each stored level to
 * ReadLevel. Textures can also be made in code, through the constructors and pcInit. A hash table
 * finds textures by name, while separate lists hold those to destroy with the level data and those
 * to remake around a device reset. Init and Cleanup bracket a game state.
 */
#include "render/VuvTexture.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/VekError.h"
#include "core/VuvWarning.h"
#include "core/VekFileChunk.h"
#include "core/VekHash.h"
#include "core/VekMemChunk.h"
#include "port/d3d/BXD3DFormat.h"
#include "port/d3d/BXIDirect3DDevice.h"
#include "port/d3d/BXIDirect3DSurface.h"
#include "port/d3d/BXIDirect3DTexture.h"
#include "port/d3d/IDirect3DVolumeTexture.h"
#include "render/VuvRenderer.h"

// Finds textures by name hash but owns none of them.
VekHashTable<VuvTexture::kTableSlots> VuvTexture::s_textureHashTable;
// Name texts by hash, used to make FindOrWarn's message readable.
std::map<uint32_t, std::string> VuvTexture::s_noted;
// Hashes already reported missing; Init empties it, so each state reports them afresh.
std::set<uint32_t> VuvTexture::s_warnedMissing;
// Textures that pcReset releases and remakes; they enter on construction or in pcInit and leave in
// the destructor.
std::vector<VuvTexture*> VuvTexture::s_defaultPoolTextures;
// Textures made by ReadTexture, which Cleanup or the next Init deletes.
std::vector<VuvTexture*> VuvTexture::s_loadedTextures;

namespace {

using vek::chunk::MakeTag;

bool IsDxt(uint32_t format) {
  return format == D3DFMT_DXT1 || format == D3DFMT_DXT2 || format == D3DFMT_DXT3 ||
         format == D3DFMT_DXT4 || format == D3DFMT_DXT5;
}

bool IsLuminanceOrAlpha(uint32_t format) {
  return format == D3DFMT_A8 || format == D3DFMT_L8 || format == D3DFMT_A8L8 ||
         format == D3DFMT_A4L4 || format == D3DFMT_L16;
}

// The bytes of one level as the device lays it out, and its rows: rows of 4x4 blocks for
// block formats. 0 bytes for a format the device cannot hold.
struct LevelLayout {
  uint32_t rowBytes;
  uint32_t rows;
  uint32_t slices;
  uint64_t Size() const { return uint64_t(rowBytes) * rows * slices; }
};

LevelLayout LayoutOf(uint32_t format, uint32_t width, uint32_t height, uint32_t depth) {
  const auto f = static_cast<D3DFORMAT>(format);
  if (BXD3DFormat::IsBlockCompressed(f)) {
    // Partial blocks count as whole ones: a 5x5 DXT1 level has 2 blocks of 8 bytes per row and 2
    // rows, 32 bytes in all.
    return {((width + 3) / 4) * BXD3DFormat::BlockBytes(f), (height + 3) / 4, depth};
  }
  return {width * BXD3DFormat::BitsPerTexel(f) / 8, height, depth};
}

// Rows of the source, rowBytes each, into rows pitch bytes apart.
void CopyRows(uint8_t* to, uint32_t pitch, const uint8_t* from, uint32_t rowBytes, uint32_t rows) {
  // The source is tightly packed. With an equal pitch one copy does; otherwise each row must start
  // at its own pitch offset, or the destination's padding would shift the image.
  if (pitch == rowBytes) {
    std::memcpy(to, from, size_t(rowBytes) * rows);
    return;
  }
  for (uint32_t r = 0; r < rows; ++r)
    std::memcpy(to + size_t(r) * pitch, from + size_t(r) * rowBytes, rowBytes);
}

}  // namespace

uint64_t VuvTexture::pcLevelBytes(uint32_t format, uint32_t width, uint32_t height,
                                  uint32_t depth) {
  return LayoutOf(format, width, height, depth).Size();
}

// Bytes per texel for the formats listed. All others, the block-compressed ones included, give 0,
// so callers test IsDxt before they use the size.
uint32_t VuvTexture::TexelSize(uint32_t format) {
  switch (format) {
    case D3DFMT_R8G8B8: return 3;
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8: return 4;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4: return 2;
    case D3DFMT_R3G3B2:
    case D3DFMT_A8: return 1;
    case D3DFMT_A8R3G3B2:
    case D3DFMT_X4R4G4B4: return 2;
    case D3DFMT_A2B10G10R10:
    case D3DFMT_A8B8G8R8:
    case D3DFMT_X8B8G8R8:
    case D3DFMT_G16R16:
    case D3DFMT_A2R10G10B10: return 4;
    case D3DFMT_A16B16G16R16: return 8;
    case D3DFMT_L8: return 1;
    case D3DFMT_A8L8: return 2;
    case D3DFMT_A4L4: return 1;
    case D3DFMT_L16: return 2;
    default: return 0;
  }
}

uint32_t VuvTexture::pcChooseFormat(const uint32_t* formats, uint32_t n, uint32_t textureCaps,
                                    uint32_t formatOption) {
  // A lone encoding is taken whatever the caps and option say, even a DXT one when textureCaps is
  // not 1.
  if (n == 1) return formats[0];
  enum { kLum, kDxt, kSmall, kLarge, kClassCount };
  // The best candidate of each class, 0 for none. A later candidate replaces an earlier one of its
  // class, so the order in the file matters.
  uint32_t best[kClassCount] = {};
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t f = formats[i];
    const uint32_t size = TexelSize(f);
    if (IsLuminanceOrAlpha(f)) {
      best[kLum] = f;
    } else if (IsDxt(f)) {
      if (textureCaps == 1) best[kDxt] = f;
    } else if (size <= 2) {
      // A format that TexelSize does not list has size 0 and lands here too.
      best[kSmall] = f;
    } else if (size <= 4) {
      // Formats of 8 bytes per texel fall in no class, so they are chosen only as the lone
      // candidate.
      best[kLarge] = f;
    }
  }
  // One row per formatOption, tried from left to right. Given DXT1, A8R8G8B8 and R5G6B5 with
  // textureCaps 1, option 0 picks R5G6B5, option 1 A8R8G8B8 and option 2 DXT1.
  static constexpr int kOrder[3][4] = {
      {kLum, kSmall, kDxt, kLarge}, {kLum, kLarge, kSmall, kDxt}, {kLum, kDxt, kSmall, kLarge}};
  // The result 0 stands for no choice; ReadTexture then skips every encoding.
  if (formatOption > 2) return 0;
  for (int c : kOrder[formatOption]) {
    if (best[c] != 0) return best[c];
  }
  return 0;
}

VuvTexture::LevelChoice VuvTexture::pcChooseLevels(uint32_t width, uint32_t height, uint32_t depth,
                                                   uint32_t format, uint32_t storedLevels,
                                                   uint32_t detailBias, uint32_t detail) {
  // A stored count of 0 is taken as 1. The loop below trims the tail of the chain: 16x64 with 5
  // levels has widths 16, 8, 4, 2 and 1, so 3 levels stay. Shifts of 32 or more are undefined for
  // these 32-bit sizes and are therefore read as size 0.
  uint32_t m = std::max(storedLevels, 1u);
  if (width <= 2 || height <= 2) {
    m = 1;
  } else {
    // The smallest level kept is at least 3 texels wide and high.
    while (m > 1 && ((m - 1 >= 32 ? 0 : width >> (m - 1)) <= 2 ||
                     (m - 1 >= 32 ? 0 : height >> (m - 1)) <= 2))
      --m;
  }
  uint32_t skip = 0;
  // Large top levels are dropped only at detail 0 or 1, and only when there is a smaller level to
  // fall back on.
  if (m > 1 && detail < 2) {
    // An estimate in bytes of the top level: DXT1 takes half a byte per texel and the other DXT
    // formats one, so those need no scaling.
    uint64_t estimate = uint64_t(width) * height * depth;
    if (format == D3DFMT_DXT1) {
      estimate /= 2;
    } else if (!IsDxt(format)) {
      estimate *= TexelSize(format);
    }
    // Each step of bias halves the estimate, so a biased texture keeps more of its size. A shift
    // by 64 or more would be undefined.
    estimate = detailBias >= 64 ? 0 : estimate >> detailBias;
    const uint64_t budget = detail == 0 ? 32768 : 65536;
    // Dropping a level quarters the estimate. A 512x512 texture of 4 bytes per texel starts at
    // 1,048,576: detail 0 drops 3 levels and leaves 64x64, detail 1 drops 2 and leaves 128x128,
    // which meets its budget exactly.
    while (estimate > budget) {
      estimate /= 4;
      ++skip;
    }
    // At least one level must remain, even if it is still over the budget.
    skip = std::min(skip, m - 1);
  }
  return {m - skip, skip};
}

VuvTexture::VuvTexture(uint32_t width, uint32_t height, D3DFORMAT format, uint32_t levels,
                       uint32_t usage, D3DPOOL pool, uint32_t name) {
  // The description is stored before the device is asked, because without a device object it is
  // all that pcReset has to create the texture from.
  mWidth = width;
  mHeight = height;
  mDepth = 1;
  mFormat = format;
  mLevelCount = levels;
  mUsage = usage;
  mPool = pool;
  mType = kType2D;
  IDirect3DDevice9* device = VuvRenderer::pcGetDevice();
  IDirect3DTexture9* texture = nullptr;
  if (device &&
      device->CreateTexture(width, height, levels, usage, format, pool, &texture) == D3D_OK &&
      texture) {
    pcInit(texture, name);
    // pcInit took a reference of its own, so the one from CreateTexture is given back here.
    texture->Release();
    return;
  }
  // No device (or a refusal): the texture keeps its description and a name.
  mName = name;
  EnterName();
  // Listed even without a device object, so that pcReset can create it once there is a device.
  if (mPool == D3DPOOL_DEFAULT) s_defaultPoolTextures.push_back(this);
}

VuvTexture::VuvTexture(IDirect3DBaseTexture9* texture, uint32_t name) { pcInit(texture, name); }

VuvTexture::~VuvTexture() {
  // Init and Cleanup clear the table while some textures live on, so the name may since have gone
  // to another texture. Only an entry that points at this one is removed.
  if (mName != 0 && Find(mName) == this) s_textureHashTable.Remove(mName);
  ReleaseDeviceTexture();
  std::erase(s_defaultPoolTextures, this);
  std::erase(s_loadedTextures, this);
}

void VuvTexture::ReleaseDeviceTexture() {
  if (mTexture) mTexture->Release();
  mTexture = nullptr;
}

// The newest texture takes a name over from the one that held it. Hash 0 means unnamed and is not
// filed.
void VuvTexture::EnterName() {
  if (mName == 0) return;
  if (VuvTexture* older = Find(mName)) {
    // The older texture keeps living unnamed: shaders may still point at it.
    s_textureHashTable.Remove(mName);
    older->mName = 0;
  }
  s_textureHashTable.Add(mName, this);
}

// True only for a 2D texture whose top level reports that it was rendered to; cubes, volumes and
// textures without a device object give false.
bool VuvTexture::SampledBottomUp() const {
  if (mTexture == nullptr || mTexture->GetType() != D3DRTYPE_TEXTURE) return false;
  const BXIDirect3DSurface* top = static_cast<IDirect3DTexture9*>(mTexture)->GetLevel(0);
  return top != nullptr && top->IsRendered();
}

void VuvTexture::pcInit(IDirect3DBaseTexture9* texture, uint32_t name) {
  ReleaseDeviceTexture();
  // The texture holds its own reference, so the caller keeps and releases its own.
  if (texture) texture->AddRef();
  mTexture = texture;
  mDepth = 1;
  // The description is read back from the device object and replaces what the fields held. With a
  // null texture the size, format, usage and pool stay as they were.
  if (texture) {
    mLevelCount = texture->GetLevelCount();
    const BXIDirect3DSurface* top = nullptr;
    switch (texture->GetType()) {
      case D3DRTYPE_TEXTURE:
        mType = kType2D;
        top = static_cast<IDirect3DTexture9*>(texture)->GetLevel(0);
        break;
      case D3DRTYPE_CUBETEXTURE:
        mType = kTypeCube;
        // The first face stands for all six, which share size and format.
        top = static_cast<IDirect3DCubeTexture9*>(texture)->GetLevel(0, 0);
        break;
      case D3DRTYPE_VOLUMETEXTURE: {
        mType = kTypeVolume;
        const auto* volume = static_cast<IDirect3DVolumeTexture9*>(texture);
        const IDirect3DVolume* level = volume->GetLevel(0);
        mUsage = volume->GetUsage();
        mPool = volume->GetPool();
        if (level) {
          mWidth = level->GetWidth();
          mHeight = level->GetHeight();
          mDepth = level->GetDepth();
          mFormat = level->GetFormat();
        }
        break;
      }
      default: break;
    }
    // Volumes have filled the fields above and leave top null.
    if (top) {
      const D3DSURFACE_DESC& desc = top->Desc();
      mWidth = desc.Width;
      mHeight = desc.Height;
      mFormat = desc.Format;
      mUsage = desc.Usage;
      mPool = desc.Pool;
    }
  }
  mName = name;
  EnterName();
  if (mPool == D3DPOOL_DEFAULT) s_defaultPoolTextures.push_back(this);
}

VuvTexture* VuvTexture::FindOrWarn(uint32_t nameHash) {
  VuvTexture* texture = Find(nameHash);
  // insert reports false for a hash it already holds, so a missing texture is warned about on the
  // first request and later ones return null silently. Hash 0 is never reported.
  if (texture || nameHash == 0 || !s_warnedMissing.insert(nameHash).second) return texture;
  const auto noted = s_noted.find(nameHash);
  if (noted != s_noted.end()) {
    VEK_WARN("texture \"%s\" is not loaded; drawn with the device's stand-in",
             noted->second.c_str());
  } else {
    VEK_WARN("texture 0x%08x is not loaded; drawn with the device's stand-in", nameHash);
  }
  return nullptr;
}

void VuvTexture::NoteName(uint32_t nameHash, const char* name) {
  // The text is copied, so name need not outlive the call, and the first text noted for a hash
  // stays.
  if (nameHash != 0 && name) s_noted.try_emplace(nameHash, name);
}

void VuvTexture::Init() {
  s_warnedMissing.clear();
  // Textures read outside a state (no Cleanup followed) belong to no one else: destroy them.
  const std::vector<VuvTexture*> leftover = std::move(s_loadedTextures);
  s_loadedTextures.clear();
  // Each destructor erases its texture from s_loadedTextures, which would invalidate a loop over
  // that vector; hence the loop over a list moved out of it.
  for (VuvTexture* texture : leftover) delete texture;
  // Cleared after the deletions, since the destructors still look their names up. This also drops
  // the names of textures that are not on the loaded list.
  s_textureHashTable.Clear();
  s_defaultPoolTextures.clear();
  VuvRenderer::pcRegisterResetFunction(&VuvTexture::pcReset);
}

void VuvTexture::Cleanup() {
  VuvRenderer::pcUnregisterResetFunction(&VuvTexture::pcReset);
  // Moved out for the same reason as in Init.
  const std::vector<VuvTexture*> loaded = std::move(s_loadedTextures);
  s_loadedTextures.clear();
  for (VuvTexture* texture : loaded) delete texture;
  s_textureHashTable.Clear();
}

// Bit 1 releases the device objects and bit 2 creates them; with both set, each texture is
// released and remade in turn. Direct3D 9 refuses to reset a device while default-pool resources
// exist. Only the empty texture comes back, so whoever draws into it must fill it again.
void VuvTexture::pcReset(uint32_t flags) {
  for (VuvTexture* texture : s_defaultPoolTextures) {
    if (flags & 1) texture->ReleaseDeviceTexture();
    // A texture that still has its object is left alone, since overwriting the pointer would leak
    // it.
    if (!(flags & 2) || texture->mTexture) continue;
    IDirect3DDevice9* device = VuvRenderer::pcGetDevice();
    if (!device) continue;
    const auto format = static_cast<D3DFORMAT>(texture->mFormat);
    if (texture->mType == kType2D) {
      IDirect3DTexture9* made = nullptr;
      // On failure mTexture stays null, so a later call with bit 2 tries again. On success the
      // reference from the creation becomes the texture's own.
      if (device->CreateTexture(texture->mWidth, texture->mHeight, texture->mLevelCount,
                                texture->mUsage, format, texture->mPool, &made) == D3D_OK) {
        texture->mTexture = made;
      }
    } else if (texture->mType == kTypeCube) {
      IDirect3DCubeTexture9* made = nullptr;
      if (device->CreateCubeTexture(texture->mWidth, texture->mLevelCount, texture->mUsage, format,
                                    texture->mPool, &made) == D3D_OK) {
        texture->mTexture = made;
      }
    } else if (texture->mType == kTypeVolume) {
      texture->mTexture =
          IDirect3DVolumeTexture::Create(texture->mWidth, texture->mHeight, texture->mDepth,
                                         texture->mLevelCount, texture->mUsage, format,
                                         texture->mPool);
    }
  }
}

VuvTexture* VuvTexture::Read(VekFileChunk& chunk) { return ReadTexture(chunk); }
VuvTexture* VuvTexture::Read(VekMemChunk& chunk) { return ReadTexture(chunk); }

// Returns a texture in every case, owned by s_loadedTextures; if nothing could be read it has no
// device object. The children's order matters: "INFO" must come before the "FMT_" children, which
// are passed over while no encoding is chosen.
template <class Chunk>
VuvTexture* VuvTexture::ReadTexture(Chunk& chunk) {
  auto* texture = new VuvTexture;
  s_loadedTextures.push_back(texture);
  uint32_t chosen = 0;
  uint32_t name = 0;
  bool named = false;  // a "NAME" child was met, readable or not
  bool formatRead = false;
  // Compared at the end to tell whether a warning has already explained why the texture stayed
  // empty.
  const uint32_t warnings = VuvWarning::GetWarningCount();
  char text[kMaxNameBytes] = "";
  while (chunk.HasNextChild()) {
    Chunk child = chunk.ReadNextChild();
    const uint32_t id = child.GetId();
    if (id == MakeTag("NAME")) {
      named = true;
      if (child.ReadString(text, kMaxNameBytes)) {
        name = VekHash(text).Get();
        texture->mName = name;  // named in warnings; entered in the table at the end
      } else {
        text[0] = 0;
        VEK_WARN("texture name longer than %u bytes or unterminated; texture left unnamed",
                 kMaxNameBytes - 1);
      }
    } else if (id == MakeTag("INFO")) {
      const uint32_t n = child.Read32();
      uint32_t formats[kMaxCandidates] = {};
      if (n > kMaxCandidates) {
        VEK_WARN("texture 0x%08x lists %u encodings (at most %u): none is read", name, n,
                 kMaxCandidates);
        // With 0 chosen, the "FMT_" children that follow are skipped, while the name is still read
        // and filed.
        chosen = 0;
        continue;
      }
      for (uint32_t i = 0; i < n; ++i) formats[i] = child.Read32();
      if (child.Failed()) {
        VEK_WARN("texture 0x%08x: encoding list cut short: none is read", name);
        chosen = 0;
        continue;
      }
      const RenderOptionsT& options = VuvRenderer::pcGetRenderOptions();
      // Option 0 sets the preference among encodings; option 1, read in ReadFormat, sets the
      // detail.
      chosen = n == 0 ? 0
                      : pcChooseFormat(formats, n, VuvRenderer::pcGetRenderCaps().textureCaps,
                                       options.values[0]);
    } else if (id == MakeTag("FMT_")) {
      if (chosen == 0 || formatRead) continue;
      // The encoding's own "INFO" comes first; only the chosen one is read.
      Chunk peek = child;
      // The copy is advanced instead of child, so ReadFormat still meets this "INFO" as its first
      // child.
      if (!peek.HasNextChild()) continue;
      Chunk info = peek.ReadNextChild();
      if (info.GetId() != MakeTag("INFO") || info.Read32() != chosen) continue;
      // Set even if ReadFormat then refuses the encoding: no second one is tried, and the
      // refusal's own warning is the one given.
      formatRead = true;
      texture->ReadFormat(child);
    }
  }
  // Nothing finds a texture without a name, and one without an encoding draws nothing: each
  // is said once, unless something said before already told why.
  if (!named) {
    VEK_WARN("a texture without \"NAME\": nothing can find it");
  } else if (!formatRead && VuvWarning::GetWarningCount() == warnings) {
    VEK_WARN("texture \"%s\" (0x%08x) has no encoding this device can read; it stays empty",
             text, name);
  }
  // Filed only after reading, so until then a lookup still finds an older texture of the same
  // name.
  texture->EnterName();
  return texture;
}

// Takes the description from "INFO", creates the device texture, then hands on the levels of each
// "FACE". Faces carry no index: their order in the chunk numbers them.
template <class Chunk>
void VuvTexture::ReadFormat(Chunk& chunk) {
  uint32_t skip = 0;
  uint32_t face = 0;
  bool haveInfo = false;
  while (chunk.HasNextChild()) {
    Chunk child = chunk.ReadNextChild();
    if (child.GetId() == MakeTag("INFO")) {
      // The device texture already exists by now, so a second description must not change the
      // fields it was made from.
      if (haveInfo) continue;
      const uint32_t format = child.Read32();
      const int32_t width = child.Read16();
      const int32_t height = child.Read16();
      const int32_t depth = child.Read16();
      const int32_t levels = child.Read16();
      const uint32_t flags = child.Read32();
      // The low byte is the type and the next one the detail bias: 0x0102 means type 2 with bias
      // 1.
      const uint32_t type = flags & 0xFF;
      VEK_FAIL_COND(child.Failed(), "texture 0x%08x: encoding description cut short; skipped",
                    mName);
      VEK_FAIL_COND(width <= 0 || height <= 0 || depth <= 0 || levels <= 0,
                    "texture 0x%08x: encoding of size %dx%dx%d with %d levels; skipped", mName,
                    width, height, depth, levels);
      VEK_FAIL_COND(type < kType2D || type > kTypeVolume,
                    "texture 0x%08x: type %u unknown; skipped", mName, type);
      VEK_FAIL_COND(type == kTypeCube && width != height, "texture 0x%08x: cube of %dx%d; skipped",
                    mName, width, height);
      const uint32_t detail = VuvRenderer::pcGetRenderOptions().values[1];
      // The stored depth counts only for volumes; other types use 1 whatever the file says.
      const uint32_t d = type == kTypeVolume ? uint32_t(depth) : 1;
      const LevelChoice choice = pcChooseLevels(uint32_t(width), uint32_t(height), d, format,
                                                uint32_t(levels), (flags >> 8) & 0xFF, detail);
      skip = choice.skip;
      mFormat = format;
      mType = type;
      mLevelCount = choice.levels;
      // The fields describe the first level kept, not the stored top: 512x256 with skip 2 becomes
      // 128x64. The clamp matters for depth, which pcChooseLevels does not weigh when it limits
      // skip: depth 4 with skip 3 would become 0.
      mWidth = std::max(uint32_t(width) >> skip, 1u);
      mHeight = std::max(uint32_t(height) >> skip, 1u);
      mDepth = std::max(d >> skip, 1u);
      const uint64_t topBytes = LayoutOf(mFormat, mWidth, mHeight, mDepth).Size();
      VEK_FAIL_COND(topBytes == 0, "texture 0x%08x: format 0x%08x has no layout; skipped", mName,
                    mFormat);
      // Sizes come from the file: one beyond what the device makes, or whose top level the
      // chunk cannot hold, is refused before anything is allocated for it.
      VEK_FAIL_COND(!BXD3DFormat::TextureSizeAllowed(static_cast<D3DFORMAT>(mFormat), mWidth,
                                                     mHeight, mDepth),
                    "texture 0x%08x: %ux%ux%u is beyond the device's limits; skipped", mName,
                    mWidth, mHeight, mDepth);
      VEK_FAIL_COND(topBytes > chunk.GetSize(),
                    "texture 0x%08x: its top level of %llu bytes is not in its %u-byte chunk; "
                    "skipped",
                    mName, static_cast<unsigned long long>(topBytes), chunk.GetSize());
      haveInfo = true;
      // Without a device (no rendering) the levels are still read and checked.
      if (VuvRenderer::pcGetDevice() && !CreateDeviceTexture()) return;
    } else if (child.GetId() == MakeTag("FACE")) {
      VEK_FAIL_COND(!haveInfo, "texture 0x%08x: face before the encoding's description; skipped",
                    mName);
      const uint32_t faces = mType == kTypeCube ? 6 : 1;
      if (face >= faces) {
        VEK_WARN("texture 0x%08x: face %u beyond the %u of its type; skipped", mName, face, faces);
        continue;
      }
      while (child.HasNextChild()) {
        Chunk level = child.ReadNextChild();
        if (level.GetId() == MakeTag("LVL_")) ReadLevel(level, face, skip);
      }
      // Counted even when its levels were refused, so the faces after it keep their places.
      ++face;
    }
  }
}

// Loaded textures go into the managed pool, which Direct3D 9 restores after a device reset, so
// they stay off s_defaultPoolTextures.
bool VuvTexture::CreateDeviceTexture() {
  IDirect3DDevice9* device = VuvRenderer::pcGetDevice();
  const auto format = static_cast<D3DFORMAT>(mFormat);
  if (mType == kType2D) {
    IDirect3DTexture9* made = nullptr;
    if (device->CreateTexture(mWidth, mHeight, mLevelCount, 0, format, D3DPOOL_MANAGED, &made) ==
        D3D_OK) {
      mTexture = made;
    }
  } else if (mType == kTypeCube) {
    IDirect3DCubeTexture9* made = nullptr;
    if (device->CreateCubeTexture(mWidth, mLevelCount, 0, format, D3DPOOL_MANAGED, &made) ==
        D3D_OK) {
      mTexture = made;
    }
  } else {
    mTexture = IDirect3DVolumeTexture::Create(mWidth, mHeight, mDepth, mLevelCount, 0, format,
                                              D3DPOOL_MANAGED);
  }
  // The device may make fewer levels than asked for; ReadLevel then drops the stored ones beyond
  // them.
  if (mTexture && mTexture->GetLevelCount() < mLevelCount) mLevelCount = mTexture->GetLevelCount();
  return mTexture != nullptr;
}

// Expects "INFO" with the level's index and size, then "BODY" with its texels. The level is
// checked in full before anything reaches the device.
template <class Chunk>
void VuvTexture::ReadLevel(Chunk& chunk, uint32_t face, uint32_t skip) {
  uint32_t index = 0;
  uint32_t size = 0;
  bool haveInfo = false;
  while (chunk.HasNextChild()) {
    Chunk child = chunk.ReadNextChild();
    if (child.GetId() == MakeTag("INFO")) {
      index = child.Read32();
      size = child.Read32();
      VEK_FAIL_COND(child.Failed(), "texture 0x%08x: level description cut short; skipped", mName);
      haveInfo = true;
      continue;
    }
    if (child.GetId() != MakeTag("BODY")) continue;
    VEK_FAIL_COND(!haveInfo, "texture 0x%08x: level data before its description; skipped", mName);
    // Levels above the budget are dropped, and so are levels beyond the chain kept.
    if (index < skip || index - skip >= mLevelCount) return;
    // File indices count from the stored top, device levels from the first one kept. With a stored
    // width of 512 and skip 2, mWidth is 128 and stored level 3 becomes level 1, 64 wide.
    const uint32_t level = index - skip;
    const LevelLayout layout =
        LayoutOf(mFormat, std::max(mWidth >> level, 1u), std::max(mHeight >> level, 1u),
                 std::max(mDepth >> level, 1u));
    // The size must match exactly, because the copies below read layout.Size() bytes from a buffer
    // of size bytes.
    VEK_FAIL_COND(size != layout.Size(),
                  "texture 0x%08x: level %u holds %u bytes, not %llu; skipped", mName, index, size,
                  static_cast<unsigned long long>(layout.Size()));
    // Tested before the allocation, so a size the chunk cannot fill reserves no memory.
    VEK_FAIL_COND(child.GetSize() < size,
                  "texture 0x%08x: level %u data of %u bytes is short of %u; skipped", mName, index,
                  child.GetSize(), size);
    // Not cleared first: the read fills every byte (or clears them when it fails).
    const std::unique_ptr<uint8_t[]> texels = std::make_unique_for_overwrite<uint8_t[]>(size);
    VEK_FAIL_COND(!child.ReadData(texels.get(), size), "texture 0x%08x: level %u unreadable",
                  mName, index);
    // Without a device the level was only checked.
    if (!mTexture) return;
    // The device takes Direct3D's layouts unchanged, but for the signed pairs of V8U8.
    if (mFormat == D3DFMT_V8U8) {
      // Flipping the top bit turns a signed byte into an unsigned one offset by 128: -128 becomes
      // 0, 0 becomes 128 and 127 becomes 255.
      for (uint32_t i = 0; i < size; ++i) texels[i] ^= 0x80;
    }
    const uint32_t slice = layout.rowBytes * layout.rows;
    if (mType == kTypeVolume) {
      IDirect3DVolume* volume = static_cast<IDirect3DVolumeTexture9*>(mTexture)->GetLevel(level);
      VEK_FAIL_COND(!volume || volume->GetSize() < size, "texture 0x%08x: volume level %u unusable",
                    mName, level);
      for (uint32_t s = 0; s < layout.slices; ++s) {
        // Slices are packed in the source but may be padded in the volume, so each is placed by
        // the slice pitch.
        CopyRows(volume->Data() + size_t(s) * volume->GetSlicePitch(), volume->GetRowPitch(),
                 texels.get() + size_t(s) * slice, layout.rowBytes, layout.rows);
      }
      // Volume levels are written to the volume's own memory, so they need this upload once all
      // slices are in; the other types go through a lock.
      volume->UploadData();
    } else {
      D3DLOCKED_RECT locked{};
      HRESULT hr = mType == kType2D ? static_cast<IDirect3DTexture9*>(mTexture)->LockRect(
                                          level, &locked, nullptr, 0)
                                    : static_cast<IDirect3DCubeTexture9*>(mTexture)->LockRect(
                                          face, level, &locked, nullptr, 0);
      // A pitch below rowBytes would make rows overlap and the last one run past the locked
      // memory. The comparison is signed, so a negative pitch is refused too.
      VEK_FAIL_COND(hr != D3D_OK || !locked.pBits || locked.Pitch < int32_t(layout.rowBytes),
                    "texture 0x%08x: level %u cannot be locked", mName, level);
      CopyRows(static_cast<uint8_t*>(locked.pBits), uint32_t(locked.Pitch), texels.get(),
               layout.rowBytes, layout.rows);
      if (mType == kType2D) {
        static_cast<IDirect3DTexture9*>(mTexture)->UnlockRect(level);
      } else {
        static_cast<IDirect3DCubeTexture9*>(mTexture)->UnlockRect(face, level);
      }
    }
    // Counts only levels that reached the device, not those merely checked.
    mLoadedBytes += size;
    // The first "BODY" ends the level; any later children are ignored.
    return;
  }
}
