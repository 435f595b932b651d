#include "tools/render/DemoShaderDefs.h"

#include <cstdint>
#include <string>

#include "core/VekHash.h"
#include "render/VuvRenderer.h"
#include "render/shaders/pcVuvShader.h"

namespace {

// Every kind with a named definition: its render type and definition name.
struct Kind {
  const char* renderType;
  const char* name;
};
constexpr Kind kKinds[] = {
    {"FilterCopy", "filtercopy_shader.xml"},
    {"LightBeam", "lightbeam_shader.xml"},
    {"Interface", "interface_shader.xml"},
    {"Bump", "bump_shader.xml"},
    {"Sprite", "sprite_shader.xml"},
    {"SpecMap", "specular_shader.xml"},
    {"SkyFog", "skyfog_shader.xml"},
    {"Shield", "shield_shader.xml"},
    {"ShadowQuad", "shadowquad_shader.xml"},
    {"Decal", "decal_shader.xml"},
    {"PreReflection", "prereflection_shader.xml"},
    {"Particle", "particle_shader.xml"},
    {"Ocean", "ocean_shader.xml"},
    {"foliage", "foliage_shader.xml"},
    {"flare", "flare_shader.xml"},
    {"Detail", "detail_shader.xml"},
    {"NormalMapAdder", "normalmapadder_shader.xml"},
    {"StencilShadow", "stencilshadow_shader.xml"},
    {"zprepass", "zprepass_shader.xml"},
    {"Water", "water_shader.xml"},
    {"Terrain", "terrain_shader.xml"},
    {"Scroll", "scroll_shader.xml"},
    {"sample", "sample_shader.xml"},
    {"Refraction", "refration_shader.xml"},
    {"Rain", "rain_shader.xml"},
};

// The program bytes stand for the original's bytecode: only their CRC-32, which names the
// text file, matters.
std::vector<uint8_t> Bytes(const std::string& id) { return {id.begin(), id.end()}; }

// The lit kind's vertex program for one lighting variant. Out: the invariant position;
// texcoord 0 the
// diffuse texture's coordinates through the transform rows c31, c32; texcoord 1 the normal
// and texcoord 2 the position, both in eye space (the device's lights are placed there);
// texcoord 3 which of the device's four light slots light this variant; texcoord 4 the
// material colour (c30, times the vertex colour where the format has one); colour the
// ambient part; texcoord 5 the near-scene fade (x) and the fog factor (y) of the view depth.
//
// The variant's low bits count the point lights after the sun; the sun takes slot 0 when its
// light reaches the item. A directional light in slot 0 (its position's w is 0) is that sun;
// a point light there means the sun was left out, and the last counted slot lights nothing.
//
// With the screen-space shadow mask, texcoord 6 projects the position onto it: the view is the
// whole target the mask was drawn in, so the mask's texel is the pixel's own (scaled to the
// texture's addressing by the device's c82, c83: texels for a rectangle texture).
std::string NormalVertexProgram(bool lit, uint32_t pointLights, bool colour, bool shadow) {
  std::string t = "*****arb*****\ndcl_position0 v0\ndcl_normal0 v2\ndcl_texcoord0 v7\n";
  if (colour) t += "dcl_color0 v3\n";
  // The position as the fixed-function pipeline computes it: the depth of a z-prepass drawn
  // without programs then matches the program's to the bit.
  t += "!!ARBvp1.0\nOPTION ARB_position_invariant;\n";
  t += "# The lit material, ";
  t += lit ? std::to_string(pointLights) + " point lights after the sun" : "unlit";
  t += colour ? ", with vertex colour" : "";
  t += shadow ? ", shadow mask.\n" : ".\n";
  t +=
      "PARAM mvp[4] = { state.matrix.mvp };\n"
      "PARAM mv[4] = { state.matrix.modelview };\n"
      "PARAM mvit[4] = { state.matrix.modelview.invtrans };\n"
      "PARAM material = program.env[30];\n"
      "PARAM rowU = program.env[31];\n"
      "PARAM rowV = program.env[32];\n"
      "PARAM ramps = program.env[7];\n"
      "PARAM unit = { 0.0, 0.0, 0.0, 1.0 };\n"
      "PARAM sunSlot = state.light[0].position;\n"
      "TEMP p, e, n, uv, m, r, k;\n"
      "DP4 p.x, mvp[0], vertex.attrib[0];\n"
      "DP4 p.y, mvp[1], vertex.attrib[0];\n"
      "DP4 p.z, mvp[2], vertex.attrib[0];\n"
      "DP4 p.w, mvp[3], vertex.attrib[0];\n"
      "DP4 e.x, mv[0], vertex.attrib[0];\n"
      "DP4 e.y, mv[1], vertex.attrib[0];\n"
      "DP4 e.z, mv[2], vertex.attrib[0];\n"
      "MOV e.w, unit.w;\n"
      "MOV result.texcoord[2], e;\n"
      "DP3 n.x, mvit[0], vertex.attrib[2];\n"
      "DP3 n.y, mvit[1], vertex.attrib[2];\n"
      "DP3 n.z, mvit[2], vertex.attrib[2];\n"
      "MOV n.w, unit.x;\n"
      "MOV result.texcoord[1], n;\n"
      "MOV uv, unit;\n"
      "MOV uv.xy, vertex.attrib[7];\n"
      "DP4 result.texcoord[0].x, rowU, uv;\n"
      "DP4 result.texcoord[0].y, rowV, uv;\n";
  t += colour ? "MUL m, material, vertex.attrib[3];\n" : "MOV m, material;\n";
  t +=
      "MOV result.texcoord[4], m;\n"
      "MUL result.color.xyz, state.lightmodel.ambient, m;\n"
      "MOV result.color.w, m.w;\n";
  // The slots: 1 for each counted light, the last counted one only when the sun is in slot 0.
  static const char* const kComponent[] = {"x", "y", "z", "w"};
  t += "MOV k, unit.x;\n";
  if (lit) {
    for (uint32_t slot = 0; slot < pointLights; ++slot) {
      t += std::string("MOV k.") + kComponent[slot] + ", unit.w;\n";
    }
    if (pointLights == 0) {
      t += "MOV k.x, unit.w;\n";
    } else {
      t += std::string("SUB k.") + kComponent[pointLights] + ", unit.w, sunSlot.w;\n";
    }
  }
  t +=
      "MOV result.texcoord[3], k;\n"
      "MOV r, unit;\n"
      "MAD r.x, p.w, ramps.z, ramps.w;\n"
      "MAD r.y, p.w, ramps.x, ramps.y;\n"
      "MAX r.xy, r, unit.x;\n"
      "MIN r.xy, r, unit.w;\n"
      "MOV result.texcoord[5], r;\n";
  if (shadow) {
    t +=
        "MOV r, p;\n"
        "MUL r.xy, p, 0.5;\n"
        "MAD r.xy, p.w, 0.5, r;\n"
        "MUL r.xy, r, program.env[82];\n"
        "MAD r.xy, program.env[83], p.w, r;\n"
        "MOV r.z, unit.x;\n"
        "MOV result.texcoord[6], r;\n";
  }
  t += "END\n";
  return t;
}

// The lit kind's pixel program: the diffuse texture times the ambient part plus, for each of
// the four light slots the variant uses, the light's colour by the normal's cosine to it and
// its distance attenuation (directional lights are not attenuated), all times the material
// colour; the fog of the depth over it. Alpha: the near-scene fade for the opaque states that
// write it, else the material's alpha times the texture's.
// With the shadow mask (stage 1), the colour keeps the share of it the mask's colour says.
std::string NormalPixelProgram(bool fadeAlpha, bool shadow) {
  std::string t =
      "*****arb*****\n!!ARBfp1.0\n"
      "# The lit material, lit at every pixel.\n"
      "PARAM zero = { 0.0, 0.0, 0.0, 0.0 };\n"
      "PARAM one = { 1.0, 1.0, 1.0, 1.0 };\n"
      "PARAM tiny = { 0.000001, 0.0, 0.0, 0.0 };\n"
      "TEMP t, n, l, d, v, s, sum, c;\n"
      "TEX t, fragment.texcoord[0], texture[0], %0;\n"
      "DP3 n.w, fragment.texcoord[1], fragment.texcoord[1];\n"
      "MAX n.w, n.w, tiny.x;\n"
      "RSQ n.w, n.w;\n"
      "MUL n.xyz, fragment.texcoord[1], n.w;\n"
      "MOV sum, zero;\n"
      "MOV c, zero;\n";
  static const char* const kComponent[] = {"x", "y", "z", "w"};
  for (int slot = 0; slot < 4; ++slot) {
    const std::string light = "state.light[" + std::to_string(slot) + "]";
    t += "MAD l, -fragment.texcoord[2], " + light + ".position.w, " + light + ".position;\n";
    t +=
        "DP3 d.x, l, l;\n"
        "MAX d.x, d.x, tiny.x;\n"
        "RSQ d.y, d.x;\n"
        "MUL l.xyz, l, d.y;\n"
        "DP3 s.x, n, l;\n"
        "MAX s.x, s.x, zero.x;\n"
        "MOV v.x, one.x;\n"
        "RCP v.y, d.y;\n"
        "MOV v.z, d.x;\n";
    t += "DP3 v.w, " + light + ".attenuation, v;\n";
    t +=
        "MAX v.w, v.w, tiny.x;\n"
        "RCP v.w, v.w;\n";
    t += "LRP v.w, " + light + ".position.w, v.w, one.x;\n";
    t += "MUL s.x, s.x, v.w;\n";
    t += std::string("MUL s.x, s.x, fragment.texcoord[3].") + kComponent[slot] + ";\n";
    t += "MAD sum, " + light + ".diffuse, s.x, sum;\n";
  }
  t +=
      "MAD c.xyz, sum, fragment.texcoord[4], fragment.color;\n"
      "MIN c.xyz, c, one;\n"
      "MUL c.xyz, c, t;\n";
  if (shadow) {
    t +=
        "TXP v, fragment.texcoord[6], texture[1], %1;\n"
        "MUL c.xyz, c, v;\n";
  }
  t += "LRP result.color.xyz, fragment.texcoord[5].y, c, state.fog.color;\n";
  t += fadeAlpha ? "MOV result.color.w, fragment.texcoord[5].x;\n"
                 : "MUL result.color.w, fragment.color.w, t.w;\n";
  t += "END\n";
  return t;
}

// A kind's fixed-function definition as data: its own table's states, passes and flags.
ShaderDef FixedDef(const Kind& kind) {
  ShaderDef def;
  def.renderType = kind.renderType;
  def.name = kind.name;
  def.wanted = 0;
  ShaderDefPipe pipe;
  pipe.pipeline = 0;
  const pcVuvShader* factory = pcVuvShader::FindFactory(VekHash(kind.renderType).Get());
  const pcVuvShaderDef* fixed = factory ? factory->GetShaderDef() : nullptr;
  if (fixed) {
    def.support = uint8_t(fixed->GetSupport());
    for (uint32_t s = 0; s < fixed->GetNumStates(); ++s) {
      ShaderDefState state;
      state.index = s;
      for (uint32_t p = 0; p < fixed->GetNumPasses(s); ++p) {
        state.passes.push_back({fixed->GetPassFlags(s, p), {}, -1});
      }
      pipe.states.push_back(state);
    }
  }
  def.pipes = {pipe};
  return def;
}

}  // namespace

ShaderDef DemoNormalShaderDef() {
  ShaderDef def;
  def.renderType = "Normal";
  def.name = "normal_shader.xml";
  def.wanted = 1;
  def.support = 0x28;  // no blend weights; vertex colour and texture coordinates optional
  ShaderDefPipe pipe;
  pipe.pipeline = 1;
  // Vertex programs: unlit, then lit with 0 to 3 point lights; each without and with vertex
  // colour; all of them again reading the shadow mask. Lighting variants: 0x10 + point lights
  // when lit, 0x80 with vertex colour.
  for (uint32_t shadow = 0; shadow < 2; ++shadow) {
    const std::string mask = shadow ? " shadowed" : "";
    for (uint32_t colour = 0; colour < 2; ++colour) {
      pipe.vertexPrograms.push_back({Bytes("normal vs unlit " + std::to_string(colour) + mask),
                                     NormalVertexProgram(false, 0, colour != 0, shadow != 0)});
      for (uint32_t n = 0; n < 4; ++n) {
        pipe.vertexPrograms.push_back(
            {Bytes("normal vs lit " + std::to_string(n) + " " + std::to_string(colour) + mask),
             NormalVertexProgram(true, n, colour != 0, shadow != 0)});
      }
    }
  }
  pipe.pixelPrograms = {{Bytes("normal ps alpha"), NormalPixelProgram(false, false)},
                        {Bytes("normal ps fade"), NormalPixelProgram(true, false)},
                        {Bytes("normal ps alpha shadowed"), NormalPixelProgram(false, true)},
                        {Bytes("normal ps fade shadowed"), NormalPixelProgram(true, true)}};
  std::vector<std::pair<uint32_t, uint32_t>> variants[2];
  for (uint32_t shadow = 0; shadow < 2; ++shadow) {
    for (uint32_t colour = 0; colour < 2; ++colour) {
      const uint32_t first = shadow * 10 + colour * 5;
      variants[shadow].push_back({colour * 0x80, first});
      for (uint32_t n = 0; n < 4; ++n) variants[shadow].push_back({colour * 0x80 + 0x10 + n, first + 1 + n});
    }
  }
  // States 0 far, 1 opaque, 2 hard-edged, 3 blended, 4 blended hard-edged, 5-8 the same with
  // the world shadow map (the screen-space mask); one lit pass each (ambient, normals, vertex
  // colour in the variant). The opaque states write the near-scene fade into alpha.
  for (uint32_t s = 0; s < 9; ++s) {
    const uint32_t shadow = s >= 5 ? 1 : 0;
    const int64_t pixel = ((s == 1 || s == 5) ? 1 : 0) + 2 * int64_t(shadow);
    pipe.states.push_back({s, {{0x142, variants[shadow], pixel}}, -1});
  }
  def.pipes = {pipe};
  return def;
}

std::vector<ShaderDef> DemoShaderDefs() {
  // The kinds' fixed-function definitions, as the renderer builds them at pipeline level 0.
  pcRegisterShaderKinds();
  const uint32_t level = VuvRenderer::pcGetPipelineLevel();
  VuvRenderer::pcSetPipelineLevel(0);
  pcVuvShader::Init();
  std::vector<ShaderDef> defs = {DemoNormalShaderDef(), DemoTerrainShaderDef()};
  for (const Kind& kind : kKinds) {
    if (std::string(kind.renderType) != "Terrain") defs.push_back(FixedDef(kind));
  }
  pcVuvShader::Cleanup();
  VuvRenderer::pcSetPipelineLevel(level);
  return defs;
}
