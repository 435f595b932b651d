#pragma once
// What the water family (water, ocean, refraction, normal-map adder) shares: copying the
// clients' transforms, a transform as two vertex-constant rows or as a fixed-function texture
// matrix, the rotating bump matrix, the near-scene fade constants, the render options the
// kinds read, and the program text files the kinds load themselves and bind on the device
// directly. A direct bind or unbind also clears the renderer's record of its current
// programs, so that the next program a definition loads is bound again. Main thread only.

#include <cstdint>

#include "core/VekMatrix.h"
#include "core/VuvColor.h"
#include "render/shaders/WaterTexturePair.h"

class BXIDirect3DPixelShader;
class BXIDirect3DVertexShader;
class VuvTexture;
struct pcVuvVertexShaderConstantRegister;

namespace water {

// A setter's transform: null clears the stored flag; otherwise the flag is copied, and the
// six floats only when it is set.
void CopyTransform(VuvTextureTransform& stored, const VuvTextureTransform* given);
void SetPair(WaterTexturePair& pair, VuvTexture* texture0, const VuvTextureTransform* transform0,
             VuvTexture* texture1, const VuvTextureTransform* transform1, float blend);

// Row U = (a, c, 0, e) into r[first], row V = (b, d, 0, f) into r[first + 1]; identity rows
// for a zero flag. r is indexed by register number (a locked register block).
void SetRows(pcVuvVertexShaderConstantRegister* r, int first, const VuvTextureTransform& t);
// The fixed-function texture matrix: rows (a, b, 0, 0), (c, d, 0, 0), (e, f, 0, 0), (0, 0, 0,
// 1); for a zero flag (1, 0, 0, 0), (0, 1, 0, 0), (0, 0, 0, 0), (0, 0, 0, 1).
VekMatrix TextureMatrix(const VuvTextureTransform& t);

// The bump matrix of scale k rotated by the camera's heading: theta = atan2(F.z, F.x) - pi/2
// with F the current camera's Z axis; B[0][0] = k cos, B[0][1] = k sin, B[1][0] = -k sin,
// B[1][1] = k cos in its upper-left block.
VekMatrix BumpMatrix(float k);
// The bump block on a stage's BUMPENVMAT states, as float bits.
void SetBumpEnvStates(uint32_t stage, const VekMatrix& b);
// The bump block for the family's own program texts, which cannot read stage states:
// r[first] = (B[0][0], B[1][0], 0, 0) and r[first + 1] = (B[0][1], B[1][1], 0, 0), the rows
// that give the offset of a bump texel mapped to -1..1.
void SetBumpRows(pcVuvVertexShaderConstantRegister* r, int first, const VekMatrix& b);

// The fade pair (z, w) of a range: (0, 1) when start <= 0 or end <= start, else (-k, end k)
// with k = 1 / (end - start), so that z d + w is 1 at start and 0 at end.
void FadeConstants(float start, float end, float& z, float& w);
// The near-scene fade range of the water: camera zoom x the front end's fade start and end;
// (0, 1) out of the near scene.
void NearSceneFade(float& z, float& w);

// Whether the port layer found GL_ARB_fragment_program.
bool ArbFragmentPrograms();
// Render-option level 3.
uint32_t WaterDetail();
// Render-option switch 3: distortion effects.
bool DistortionEnabled();
// A colour as floats (each byte / 255).
void ColorFloats(const VuvColor& c, float out[4]);

// Pixel constant register reg = v (on the device, when there is one).
void SetPixelConstant(uint32_t reg, const float v[4]);
void SetPixelConstant(uint32_t reg, float x, float y, float z, float w);

// Loads a program text file into the static slot: the old object released, the file read
// behind the identifier word, the port object made with one reference. A missing file, or a
// program the driver rejects, warns once and leaves the slot null.
void LoadVertexProgram(BXIDirect3DVertexShader*& slot, const char* path, uint32_t id);
void LoadPixelProgram(BXIDirect3DPixelShader*& slot, const char* path, uint32_t id);
// Releases a slot's object.
void ReleaseProgram(BXIDirect3DVertexShader*& slot);
void ReleaseProgram(BXIDirect3DPixelShader*& slot);

// Binds the two programs on the device (null unbinds), outside the renderer's cache.
void BindProgramsDirect(BXIDirect3DVertexShader* vertex, BXIDirect3DPixelShader* pixel);
inline void UnbindProgramsDirect() { BindProgramsDirect(nullptr, nullptr); }

// The vertex and pixel program files the water family loads, for the data check.
inline constexpr const char* kProgramFiles[11] = {
    "shaders/VS_water01.txt",          "shaders/VS_water23.txt",
    "shaders/PS_water0.txt",           "shaders/PS_water1.txt",
    "shaders/PS_water2.txt",           "shaders/VS_refraction1.txt",
    "shaders/PS_refraction1.txt",      "shaders/VS_normalmapadder0.txt",
    "shaders/VS_normalmapadder1.txt",  "shaders/PS_normalmapadder0.txt",
    "shaders/PS_normalmapadder1.txt",
};

}  // namespace water
