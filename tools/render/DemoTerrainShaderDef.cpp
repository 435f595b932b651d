// The terrain kind's programmable definition for the demo's data: every state the programs'
// pipeline chooses, with vertex and pixel programs that draw as the fixed-function passes do
// (the layers blended one over the other by their shares, times twice the baked light, the
// detail texture faded to neutral grey with distance, the far texture), in fewer passes.
//
// Vertex constants (the kind's layout): c7 the fog and near-fade ramps of the view depth, c30
// white, c31 (detail fade scale, fade offset, lightning, 1/255) or the far texture's transform,
// c32 on two planes a layer (or the detail or far detail planes of a one-texture pass), c34 on
// a point light's position and inverse radius, c36-c37 the detail planes of the two-layer
// states, c40-c41 the terrain's rectangle and its edge fade's band. Pixel constants: c0 on the
// lights' colours.

#include <cstdint>
#include <string>

#include "tools/render/DemoShaderDefs.h"

namespace {

std::vector<uint8_t> IdBytes(const std::string& id) { return {id.begin(), id.end()}; }

const char* const kHead = "*****arb*****\n";

// The edge fade into e.x: the distance to the nearest side of the terrain's rectangle (c40
// holds -min x, -min z, max x, max z) times c41.x, 1 / the width of the band along its border
// over which the terrain fades out (clamped to 0..1 where it is used).
const char* const kEdge =
    "MAD e, wp.xzxz, inward, edge;\n"
    "MIN e.xy, e, e.zwzw;\n"
    "MIN e.x, e.x, e.y;\n"
    "MUL e.x, e.x, edgeScale.x;\n";

// The view depth's ramps into texcoord 5: x the near-scene fade (which the edge fade also
// takes down along the terrain's border, so that the far scene shows there), y the fog factor
// (1 clear), z the detail fade (from c31's first two values); each clamped to 0..1.
const std::string kRamps = std::string(kEdge) +
    "DP4 p.w, mvp[3], wp;\n"
    "MOV r, unit;\n"
    "MAD r.x, p.w, ramps.z, ramps.w;\n"
    "MIN r.x, r.x, e.x;\n"
    "MAD r.y, p.w, ramps.x, ramps.y;\n"
    "MAD r.z, p.w, params.x, params.y;\n"
    "MAX r.xyz, r, unit.x;\n"
    "MIN r.xyz, r, unit.w;\n"
    "MOV result.texcoord[5], r;\n";

std::string VertexStart(const std::string& declarations, const std::string& what) {
  std::string t = kHead;
  t += declarations;
  t += "!!ARBvp1.0\nOPTION ARB_position_invariant;\n# The terrain: ";
  t += what;
  t += ".\n";
  return t +
         "PARAM mvp[4] = { state.matrix.mvp };\n"
         "PARAM ramps = program.env[7];\n"
         "PARAM params = program.env[31];\n"
         "PARAM unit = { 0.0, 0.0, 0.0, 1.0 };\n"
         "PARAM edge = program.env[40];\n"
         "PARAM edgeScale = program.env[41];\n"
         "PARAM inward = { 1.0, 1.0, -1.0, -1.0 };\n"
         "TEMP wp, p, r, l, e;\n"
         "MOV wp, vertex.attrib[0];\n"
         "MOV wp.w, unit.w;\n";
}

// Texcoord `unit` from the planes in c`first` and c`first + 1`.
std::string Planes(int unit, int first) {
  const std::string out = "result.texcoord[" + std::to_string(unit) + "]";
  return "DP4 " + out + ".x, program.env[" + std::to_string(first) + "], wp;\n" + "DP4 " + out + ".y, program.env[" +
         std::to_string(first + 1) + "], wp;\n";
}

// Texcoord `unit` projects the position onto the screen-space shadow mask on sampler
// `sampler`: the view is the whole target the mask was drawn in, so the mask's texel is the
// pixel's own, found from the position as the device places it (scaled to the texture's
// addressing by the device's c80 + 2 sampler and c81 + 2 sampler: texels for a rectangle
// texture).
std::string ShadowCoords(int unit, int sampler) {
  const std::string out = "result.texcoord[" + std::to_string(unit) + "]";
  const std::string scale = "program.env[" + std::to_string(80 + 2 * sampler) + "]";
  const std::string offset = "program.env[" + std::to_string(81 + 2 * sampler) + "]";
  return "DP4 r.x, mvp[0], wp;\n"
         "DP4 r.y, mvp[1], wp;\n"
         "DP4 r.w, mvp[3], wp;\n"
         "MUL r.xy, r, 0.5;\n"
         "MAD r.xy, r.w, 0.5, r;\n"
         "MUL r.xy, r, " + scale + ";\n" +
         "MAD r.xy, " + offset + ", r.w, r;\n" +
         "MOV r.z, unit.x;\n" +
         "MOV " + out + ", r;\n";
}

// The near terrain's layers. Two-layer states read the lighting colour alone (its alpha the
// second layer's share); the others the colour with the shares of layers 1-3 and the lighting
// colour after it. Texcoords: 0.. the layers; two layers: 2 the detail, 3 the shadow map; three
// layers: 3 the shadow map; 4 the shares; 6 twice the baked light plus the lightning (w: the
// second layer's share of two).
std::string NearVertexProgram(int layers, bool unlit) {
  const bool two = layers <= 2;
  std::string t = VertexStart(two ? "dcl_position0 v0\ndcl_color0 v3\n" : "dcl_position0 v0\ndcl_color0 v3\ndcl_color1 v4\n",
                              std::to_string(layers) + " layers" + (unlit ? " over the light" : ""));
  for (int i = 0; i < layers; ++i) t += Planes(i, 32 + 2 * i);
  if (two) {
    t += Planes(2, 36);
    t += ShadowCoords(3, 3);
  } else if (layers == 3) {
    t += ShadowCoords(3, 3);
  }
  const std::string lighting = two ? "vertex.attrib[3]" : "vertex.attrib[4]";
  t += "MAD l.xyz, " + lighting + ", 2.0, params.z;\n";
  t += "MOV l.w, " + lighting + ".w;\n";
  t += "MOV result.texcoord[6], l;\n";
  if (!two) t += "MOV result.texcoord[4], vertex.attrib[3];\n";
  t += kRamps;
  t += "END\n";
  return t;
}

// The layers blended: each over the ones before it by its share.
std::string BlendLayers(int layers) {
  std::string t = "TEX c, fragment.texcoord[0], texture[0], %0;\n";
  static const char* const kShare[] = {"", "fragment.texcoord[4].x", "fragment.texcoord[4].y", "fragment.texcoord[4].z"};
  for (int i = 1; i < layers; ++i) {
    const std::string n = std::to_string(i);
    t += "TEX t, fragment.texcoord[" + n + "], texture[" + n + "], %" + n + ";\n";
    t += "LRP c.xyz, " + std::string(layers <= 2 ? "fragment.texcoord[6].w" : kShare[i]) + ", t, c;\n";
  }
  return t;
}

const char* const kPixelStart =
    "PARAM half = { 0.5, 0.5, 0.5, 0.5 };\n"
    "PARAM one = { 1.0, 1.0, 1.0, 1.0 };\n"
    "TEMP c, t, l, m, d;\n";

// A pixel program's head, declarations and the comment saying what it draws.
std::string PixelStart(const std::string& what) {
  std::string t = kHead;
  t += "!!ARBfp1.0\n# The terrain: ";
  t += what;
  t += ".\n";
  t += kPixelStart;
  return t;
}

// The fog over the colour c, and the alpha.
std::string PixelEnd(const std::string& alpha) {
  return "MIN c.xyz, c, one;\n"
         "LRP result.color.xyz, fragment.texcoord[5].y, c, state.fog.color;\n"
         "MOV result.color.w, " +
         alpha + ";\nEND\n";
}

// The shadow mask's light over l, from the stage given: the screen-space mask's colour is the
// share of the light each pixel keeps.
std::string Shadowed(int stage) {
  const std::string n = std::to_string(stage);
  return "TXP m, fragment.texcoord[3], texture[" + n + "], %" + n + ";\nMUL l.xyz, l, m;\n";
}

// States 2-9, pass 0: the layers times twice the baked light (the fixed-function lighting pass
// doubles), the shadow mask's light; the two-layer detail states the detail faded to grey,
// doubled. Alpha: the near-scene fade.
std::string NearPixelProgram(int layers, bool detail, bool shadow) {
  std::string t = PixelStart(std::to_string(layers) + " layers" + (detail ? ", detail" : "") + (shadow ? ", shadow mask" : ""));
  t += BlendLayers(layers);
  t += "MOV l, fragment.texcoord[6];\n";
  if (shadow) t += Shadowed(3);
  t += "MUL c.xyz, c, l;\n";
  if (detail) {
    t +=
        "TEX d, fragment.texcoord[2], texture[2], %2;\n"
        "LRP d.xyz, fragment.texcoord[5].z, d, half;\n"
        "MUL c.xyz, c, d;\n"
        "ADD c.xyz, c, c;\n";
  }
  t += PixelEnd("fragment.texcoord[5].x");
  return t;
}

// States 16-33, the last pass: the layers alone, which the blend multiplies (doubled) over the
// light in the view.
std::string LayersOverLightPixelProgram(int layers) {
  std::string t = PixelStart(std::to_string(layers) + " layers over the light");
  t += BlendLayers(layers);
  t += PixelEnd("one.w");
  return t;
}

// One texture on its planes (c32, c33), the detail fade and the fog: the detail pass and the
// lighting base.
std::string OneTextureVertexProgram(bool lighting, const std::string& what) {
  std::string t = VertexStart(lighting ? "dcl_position0 v0\ndcl_color0 v3\n" : "dcl_position0 v0\n", what);
  t += Planes(0, 32);
  if (lighting) {
    // The base light the layers are later doubled over, with half the lightning.
    t += "MAD l.xyz, params.z, 0.5, vertex.attrib[3];\n";
    t += "MOV l.w, unit.w;\n";
    t += "MOV result.texcoord[6], l;\n";
    t += ShadowCoords(3, 2);
  }
  t += kRamps;
  t += "END\n";
  return t;
}

// The detail pass of states 4 and 8: the detail texture faded to grey (the blend doubles it).
std::string DetailPixelProgram() {
  std::string t = PixelStart("detail");
  t +=
      "TEX c, fragment.texcoord[0], texture[0], %0;\n"
      "LRP c.xyz, fragment.texcoord[5].z, c, half;\n";
  t += PixelEnd("one.w");
  return t;
}

// States 11-15: the baked light times the faded detail (or bump luminosity), doubled, and the
// shadow mask's light (stage 2). Alpha: the near-scene fade.
std::string LightingBasePixelProgram(bool shadow) {
  std::string t = PixelStart(shadow ? "lighting base, shadow mask" : "lighting base");
  t +=
      "TEX d, fragment.texcoord[0], texture[0], %0;\n"
      "LRP d.xyz, fragment.texcoord[5].z, d, half;\n"
      "MOV l, fragment.texcoord[6];\n";
  if (shadow) t += Shadowed(2);
  t +=
      "MUL c.xyz, l, d;\n"
      "ADD c.xyz, c, c;\n";
  t += PixelEnd("fragment.texcoord[5].x");
  return t;
}

// Light passes: the normal (texcoord 0) and, for each of three lights, the way to it in units
// of its radius (texcoords 1-3).
std::string LightVertexProgram() {
  std::string t = VertexStart("dcl_position0 v0\ndcl_normal0 v2\n", "point lights");
  t += "MOV result.texcoord[0], vertex.attrib[2];\n";
  for (int j = 0; j < 3; ++j) {
    const std::string light = "program.env[" + std::to_string(34 + j) + "]";
    t += "SUB l, " + light + ", wp;\n";
    t += "MUL result.texcoord[" + std::to_string(1 + j) + "].xyz, l, " + light + ".w;\n";
  }
  t += kRamps;
  t += "END\n";
  return t;
}

// The colour of n point lights (c0 on), each by the normal's cosine to it and falling to none at
// its radius; added over the view (the fog, black here, takes it away with distance).
std::string LightPixelProgram(int lights) {
  std::string t = PixelStart(std::to_string(lights) + " point lights");
  t +=
      "PARAM tiny = { 0.000001, 0.0, 0.0, 0.0 };\n"
      "TEMP n, s;\n"
      "DP3 n.w, fragment.texcoord[0], fragment.texcoord[0];\n"
      "MAX n.w, n.w, tiny.x;\n"
      "RSQ n.w, n.w;\n"
      "MUL n.xyz, fragment.texcoord[0], n.w;\n"
      "MOV c, 0.0;\n";
  for (int j = 0; j < lights; ++j) {
    const std::string to = "fragment.texcoord[" + std::to_string(1 + j) + "]";
    t += "DP3 d.x, " + to + ", " + to + ";\n";
    t +=
        "MAX d.y, d.x, tiny.x;\n"
        "RSQ d.y, d.y;\n";
    t += "MUL l.xyz, " + to + ", d.y;\n";
    t +=
        "DP3_SAT s.x, n, l;\n"
        "SUB_SAT s.y, one.x, d.x;\n"
        "MUL s.x, s.x, s.y;\n";
    t += "MAD c.xyz, program.env[" + std::to_string(j) + "], s.x, c;\n";
  }
  t += PixelEnd("one.w");
  return t;
}

// The far terrain: the far texture by its transform in c31 (u = a x + c, v = b z + d) and, with
// far detail, the far detail's in c32 multiplied in doubled. Its alpha (texcoord 5's z) is the
// edge fade, so that it fades out into the sky drawn behind it.
std::string FarVertexProgram(bool detail) {
  std::string t = VertexStart("dcl_position0 v0\n", detail ? "far, with detail" : "far");
  t += kEdge;
  t += "MOV r, unit;\n";
  for (int unit = 0; unit < (detail ? 2 : 1); ++unit) {
    const std::string m = "program.env[" + std::to_string(31 + unit) + "]";
    const std::string out = "result.texcoord[" + std::to_string(unit) + "]";
    t += "MAD " + out + ".x, wp.x, " + m + ".x, " + m + ".z;\n";
    t += "MAD " + out + ".y, wp.z, " + m + ".y, " + m + ".w;\n";
  }
  // No detail fade: the far transform holds c31.
  t +=
      "DP4 p.w, mvp[3], wp;\n"
      "MAD r.x, p.w, ramps.z, ramps.w;\n"
      "MAD r.y, p.w, ramps.x, ramps.y;\n"
      "MOV r.z, e.x;\n"
      "MAX r.xyz, r, unit.x;\n"
      "MIN r.xyz, r, unit.w;\n"
      "MOV result.texcoord[5], r;\n"
      "END\n";
  return t;
}

std::string FarPixelProgram(bool detail) {
  std::string t = PixelStart(detail ? "far, with detail" : "far");
  t += "TEX c, fragment.texcoord[0], texture[0], %0;\n";
  if (detail) {
    t +=
        "TEX t, fragment.texcoord[1], texture[1], %1;\n"
        "MUL c.xyz, c, t;\n"
        "ADD c.xyz, c, c;\n";
  }
  t += PixelEnd("fragment.texcoord[5].z");
  return t;
}

}  // namespace

ShaderDef DemoTerrainShaderDef() {
  ShaderDef def;
  def.renderType = "Terrain";
  def.name = "terrain_shader.xml";
  def.wanted = 1;
  def.support = 8;  // vertex colour either way
  ShaderDefPipe pipe;
  pipe.pipeline = 1;
  auto vertex = [&pipe](const std::string& id, std::string text) {
    pipe.vertexPrograms.push_back({IdBytes("terrain vs " + id), std::move(text)});
    return uint32_t(pipe.vertexPrograms.size() - 1);
  };
  auto pixel = [&pipe](const std::string& id, std::string text) {
    pipe.pixelPrograms.push_back({IdBytes("terrain ps " + id), std::move(text)});
    return int64_t(pipe.pixelPrograms.size() - 1);
  };
  // Every pass takes lighting variant 0 (its programs light by the constants, not the device's
  // lights); the light passes read the normals.
  constexpr uint32_t kPlain = 0x10, kNormals = 0x50;
  auto pass = [](uint32_t flags, uint32_t vs, int64_t ps) { return ShaderDefPass{flags, {{0, vs}}, ps}; };

  const uint32_t farVs = vertex("far", FarVertexProgram(false));
  const uint32_t farDetailVs = vertex("far detail", FarVertexProgram(true));
  const uint32_t twoVs = vertex("2 layers", NearVertexProgram(2, false));
  const uint32_t threeVs = vertex("3 layers", NearVertexProgram(3, false));
  const uint32_t fourVs = vertex("4 layers", NearVertexProgram(4, false));
  const uint32_t detailVs = vertex("detail", OneTextureVertexProgram(false, "detail"));
  const uint32_t baseVs = vertex("lighting base", OneTextureVertexProgram(true, "lighting base"));
  const uint32_t lightVs = vertex("lights", LightVertexProgram());
  const int64_t detailPs = pixel("detail", DetailPixelProgram());

  pipe.states.push_back({0, {pass(kPlain, farVs, pixel("far", FarPixelProgram(false)))}, -1});
  pipe.states.push_back({1, {pass(kPlain, farDetailVs, pixel("far detail", FarPixelProgram(true)))}, -1});
  // States 2-9: 2 + 2 detail + 4 shadow + 1 for two layers. Even ones blend four layers, three
  // with the shadow map; their detail is a second pass. The two-layer ones take the detail in
  // their first pass.
  for (uint32_t s = 2; s <= 9; ++s) {
    const bool two = (s & 1) != 0, detail = ((s - 2) & 2) != 0, shadow = s >= 6;
    const int layers = two ? 2 : (shadow ? 3 : 4);
    const std::string id = std::to_string(s);
    ShaderDefState state{s, {pass(kPlain, two ? twoVs : (layers == 3 ? threeVs : fourVs),
                                  pixel(id, NearPixelProgram(layers, two && detail, shadow)))},
                         -1};
    if (detail && !two) state.passes.push_back(pass(kPlain, detailVs, detailPs));
    pipe.states.push_back(state);
  }
  // 11-15: the lighting base, plain or bump luminosity, +3 with the shadow map (10 and 13 are
  // never chosen; they hold the plain one).
  const int64_t basePs = pixel("lighting base", LightingBasePixelProgram(false));
  const int64_t baseShadowPs = pixel("lighting base shadowed", LightingBasePixelProgram(true));
  for (uint32_t s = 10; s <= 15; ++s) {
    pipe.states.push_back({s, {pass(kPlain, baseVs, s >= 14 ? baseShadowPs : basePs)}, -1});
  }
  // 16-33: the layers over the light the light passes add (three lights in the first, the
  // fourth in the second).
  const int64_t overTwo = pixel("2 layers over light", LayersOverLightPixelProgram(2));
  const int64_t overFour = pixel("4 layers over light", LayersOverLightPixelProgram(4));
  int64_t lightPs[4] = {-1, -1, -1, -1};
  for (int n = 1; n <= 3; ++n) lightPs[n] = pixel(std::to_string(n) + " lights", LightPixelProgram(n));
  for (uint32_t s = 16; s <= 33; ++s) {
    const bool two = (s & 1) != 0;
    ShaderDefState state{s, {}, -1};
    if (s >= 18) {
      const int lights = int((s - 18) >> 2) + 1;
      state.passes.push_back(pass(kNormals, lightVs, lightPs[lights < 4 ? lights : 3]));
      if (lights == 4) state.passes.push_back(pass(kNormals, lightVs, lightPs[1]));
    }
    state.passes.push_back(pass(kPlain, two ? twoVs : fourVs, two ? overTwo : overFour));
    pipe.states.push_back(state);
  }
  def.pipes = {pipe};
  return def;
}
