// korvalen_level: builds one level file from the command line, for the demo data and for
// trying the loader by hand.
//
//   korvalen_level OUTPUT.lvl ITEM...
//
// Items, in file order:
//   script:NAME=FILE.lua    a "scr_" chunk named NAME whose body is the Lua source in FILE
//   sublevels               opens the "lvl_" chunk of sub-levels
//   sublevel:NAME           opens a sub-level named NAME (inside "lvl_")
//   end                     closes the innermost open sub-level or "lvl_" chunk
//   mcfg:shell              the demo shell's movie configuration (tools/movie/DemoMovie.h)
//   sound:core, sound:mission
//                           the demo's generated sound (tools/sound/DemoSound.h): the "snd_"
//                           configuration with the five buses and a bank; the mission's banks,
//                           sound sets, music and foley
//   skin:NAME:JOINTS, bank:NAME:JOINTS:FRAMES, soldierrig, soldierskin:MODEL:TEXTURE
//                           generated skins, animation banks and the soldier's models
//                           (anim/AnimLevelItems.h)
//   entc:BASE:TYPE[:KEY=VALUE]...
//                           an "entc" class chunk deriving TYPE from BASE, with properties
//                           (KEY a hexadecimal property key such as 0xf69717fd); "wpnc:",
//                           "ordc:" and "expc:" write weapon, ordnance and explosion classes
//   hud                     the HUD's textures: the atlases "hud1" and "hud2" and the named
//                           icons (render/HudTextureWriter.h)
//   tnam:WORLD:TERRAIN      a "wrld" chunk naming the world's terrain (its map picture is
//                           "TERRAIN_map")
//   mappic:TERRAIN:CX/CZ/HALF:FLOORHALF[:X/Z]...
//                           the terrain's map picture over the window of the half extent round
//                           (CX, CZ): the floor square and the posts at (X, Z)
//   tex:NAME:SIZE           a "tex_" texture NAME, SIZE x SIZE texels (a power of two, 4 to
//                           1024) with its mip chain, stored as A8R8G8B8 and as R5G6B5
//   tex:NAME:SIZE:COLOUR[:COLOUR]
//                           the same of one flat colour (hexadecimal RRGGBB, or AARRGGBB with
//                           its alpha; RRGGBB is opaque), stored as A8R8G8B8; with a second
//                           colour, the right half (u from 0.5) has that one
//   tex:NAME:SIZE:TOP:BOTTOM:rows[:UPPER/LOWER]
//                           the same with the upper half (v below 0.5) of the first colour and
//                           the lower half of the second; with the words, each half shows its
//                           word in black capitals across its middle (a banner's text)
//   tex:NAME:SIZE:INNER:OUTER:spot
//                           the same with a round spot of the first colour over the second,
//                           every edge texel of the second (a decal's clamped border)
//   modl:NAME:ground:TEXTURE
//                           a "modl" render model NAME of the triangles of the generated ground
//                           shape (as "coll:NAME:ground"), drawn with the texture
//   modl:NAME:crate:TEXTURE a "modl" of a closed 1 m box standing on y = 0 (centred over x = z
//                           = 0) drawn with the texture, with its CPU stencil shadow volume
//   modl:NAME:panel:QUAD[:QUAD]...
//                           a "modl" of upright quads side by side (render/ModelWriter.h), each
//                           QUAD RTYPE/FLAGS/DATA0/DATA1/TEXTURE[/TEXTURE]...: its render type,
//                           hexadecimal material flags, the two data floats (written with flag
//                           0x10) and its textures by slot
//   modl:NAME:box:X0/Y0/Z0/X1/Y1/Z1:RTYPE/FLAGS/DATA0/DATA1/TEXTURE[/TEXTURE]...
//                           a "modl" of one box (X0, Y0, Z0)..(X1, Y1, Z1) in model space,
//                           shaded as a panel's quad (a shot's tracer or thrown charge)
//   gmod:NAME[:LOD0[:LOD1[:LOD2[:LOWD]]]]
//                           a "gmod" game model NAME with the render model names of its levels
//                           (an empty field leaves a level out)
//   coll:NAME:crate         a "coll" collision mesh NAME of the same 1 m box
//   bonedbox:NAME:TEXTURE:HX/HY/HZ[:BONE/X/Y/Z]...
//                           a "skel" NAME of the bone "root" and the named bones at their
//                           points, then a "modl" NAME of one box (-HX, 0, -HZ)..(HX, HY, HZ)
//                           drawn with the texture; models read after it share the skeleton,
//                           so such items come last
//   coll:NAME:ground        a "coll" collision mesh NAME of the generated ground shape (a 40 m
//                           floor with a 45-degree ramp to 4 m, collision/CollisionMeshWriter.h)
//   coll:NAME:pad:HALF, modl:NAME:pad:HALF:TEXTURE
//                           a flat square floor at height 0 of half size HALF metres centred
//                           over x = z = 0: its collision mesh, its render model
//   prim:MODEL:BODY/KIND/A/B/C/X/Y/Z[:...]
//                           a "prim" chunk of collision primitives for MODEL, one body each:
//                           its name, file kind (0 sphere, 2 cylinder, 4 box), sizes and
//                           position (collision/CollisionPrimWriter.h); BODY@JOINT hangs the
//                           body from a joint of the model's skeleton
//   wrld:WORLD:TYPE:NAME[:TYPE:NAME]...
//                           a "wrld" chunk WORLD with instances NAME of TYPE, at the origin or,
//                           for NAME@X/Y/Z, at that point (a Y written ~H: H metres over the
//                           demo's ground at X, Z, terrain/DemoTerrain.h; NAME@X/Y/Z/YAW/TEAM:
//                           turned YAW degrees about the up axis, on team TEAM), each optionally
//                           followed by
//                           +KEY=VALUE instance properties (KEY hexadecimal); TYPE "barrier" with NAME
//                           HX/HZ@X/Y/Z is a barrier of those half sizes (1 m high) blocking every
//                           ground class; TYPE "region" with NAME REGION/HX/HY/HZ@X/Y/Z is an
//                           axis-aligned box region REGION of those half sizes; TYPE "hintD" (D the hint's type digit, 6 a landing
//                           hint) is an AI hint facing along its turned Z axis, its properties
//                           those of the hint
//   regn:WORLD:NAME:TYPE:HX/HY/HZ@X/Y/Z
//                           a "wrld" chunk WORLD with one region NAME of the type text TYPE
//                           (which may hold spaces: "rumble CLASS EFFECT"), of half sizes HX,
//                           HY, HZ, unturned at X/Y/Z
//   plan:X/Y/Z/R[:X/Y/Z/R]...[:A-B]...
//                           a "plan" connectivity graph: nodes at X/Y/Z (Y as in wrld) of radius
//                           R, arcs between node indices A and B open to every ground class,
//                           shortest-path routes
//   path:NAME:X/Y/Z[:X/Y/Z]...
//                           a "PATH" chunk with one named path through the points (identity
//                           rotations)
//   tex:linear_ramp, tex:specularspot   the shader family's named textures (render/TextureWriter.h)
//   sky:sun:A[/B]           a "sky_" chunk whose sun information gives the sun's angles in
//                           degrees: A from the vertical (180 straight down), B about it
//   tex:cube_normalizationmap, tex:hemisphere_normalizationmap   the water family's normal maps
//   tex:player_shadow       the drop shadows' soft blot (render/TextureWriter.h)
//   shaders:FOLDER          a "SHDR" shader definition for every shader kind with a named one
//                           (render/DemoShaderDefs.h), the programs' text files written under
//                           FOLDER/shaders/ (FOLDER the data folder)
//   terrain:demo            the demo's "tern" chunk with its render patches, far terrain and
//                           basin's water (terrain/DemoTerrain.h)
//   terrain:storm           the storm mission's "tern" chunk: the same plain with two ridges, no
//                           water (terrain/DemoTerrain.h)
//   props:demo              the demo's "prp_" chunk: grass patches and a collidable rock
//                           ("demo_rock") on the plain west of the field (terrain/DemoTerrain.h);
//                           put it after the terrain and the rock's model and collision mesh
//   sky:demo                the demo's sky: its dome's gradient texture and model, and a "sky_"
//                           chunk with the dome, ambient colour and far fog (terrain/DemoSky.h)
//   sky:storm               the storm mission's overcast sky, the same way, with its dim sun;
//                           put it after the storm's grass texture (its far terrain's)
//   water:demo              an "fx__" effect chunk with the demo's water configuration (the
//                           water manager's scope, terrain/DemoTerrain.h)
//   fx:NAME:PRESET          an "fx__" effect chunk NAME holding one particle definition, filed
//                           as NAME: PRESET "flash" (a muzzle flash), "blast" (fire and smoke)
//                           or "splash" (rain drops); put it before the chunks that name the effect
//   weather:demo            an "fx__" effect chunk with the demo's wind, a gusting breeze
//                           (effects/WeatherWriter.h)
//   weather:storm           the storm mission's "fx__" chunk: strong wind, heavy rain splashing as
//                           "demo_rain_splash", the thunderstorm and its "skybolt" class
//                           (effects/WeatherWriter.h); put it after that particle definition
//   decal:NAME:TEXTURE:LIFE an "fx__" effect chunk holding one decal class NAME drawing the
//                           texture TEXTURE, each decal living LIFE seconds
//   fxclass:MANAGER:NAME:KEY=V[ V]...[:KEY=V...]
//                           an "fx__" effect chunk holding one definition NAME of the effect
//                           manager MANAGER ("LensFlare", "LightBeam", "SunFlare"): each KEY
//                           (hex, 0xHHHHHHHH) an item of the floats V
//   fxmanager:MANAGER:KEY=V[ V]...[:KEY=V...]
//                           an "fx__" effect chunk with the settings of the effect manager
//                           MANAGER ("Godray"), its items written as fxclass's
//   font:NAME:SIZE          a "font" chunk NAME rendered from DejaVu Sans at SIZE pixels (1 to
//                           128; codes 32-126 and 160-255, font/FontWriter.h)
//   locl:LANGUAGE:KEY=TEXT[:KEY=TEXT]...
//                           a "Locl" chunk with one block of LANGUAGE's texts (text/LocalizeWriter.h);
//                           a KEY written 0xHHHHHHHH is that hash (keys known only by hash)
//   loadscreen:common, loadscreen:demo
//                           the loading screen's textures and "load" configuration: the common
//                           file's and the demo map's (ui/LoadScreenWriter.h)
// Numbers are read whole: a count or size is a whole number in its range, a coordinate, size
// or angle a finite number, a key hexadecimal of at most eight digits; any other text is
// refused with the item's form. Missing folders of OUTPUT are created. Exit status 0 on
// success, 1 with a message on standard error otherwise; an OUTPUT starting with "-"
// ("--help") prints the usage.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/ai/PlanWriter.h"
#include "tools/anim/AnimLevelItems.h"
#include "tools/chunk/ItemFields.h"
#include "tools/collision/CollisionMeshWriter.h"
#include "tools/movie/DemoMovie.h"
#include "tools/collision/CollisionPrimWriter.h"
#include "tools/effects/EffectWriter.h"
#include "core/VekHash.h"
#include "tools/effects/WeatherWriter.h"
#include "effects/EffectKeys.h"
#include "tools/font/FontWriter.h"
#include "tools/level/LevelWriter.h"
#include "tools/render/HudTextureWriter.h"
#include "tools/render/DemoShaderDefs.h"
#include "tools/render/ModelWriter.h"
#include "tools/render/PathWriter.h"
#include "tools/render/SkeletonWriter.h"
#include "tools/render/TextureWriter.h"
#include "tools/sound/DemoSound.h"
#include "tools/terrain/DemoSky.h"
#include "tools/terrain/DemoTerrain.h"
#include "tools/text/LocalizeWriter.h"
#include "tools/ui/LoadScreenWriter.h"

namespace {

using item_fields::ParseCount;
using item_fields::ParseKey;
using item_fields::ParseNumber;

// Whether every number a pattern read is finite ("nan" and "inf" read as numbers).
bool AllFinite(std::initializer_list<float> values) {
  for (float v : values) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

bool ReadText(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  *out = text.str();
  return true;
}

// The class chunk tags an item may name: entity, weapon, ordnance and explosion definitions.
constexpr char kClassTags[][5] = {"entc", "wpnc", "ordc", "expc"};

// "BASE:TYPE[:KEY=VALUE]...": one class chunk under the tag. False when the text does not have
// that form.
bool AddClassChunk(LevelWriter& writer, const char (&tag)[5], const std::string& text) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (true) {
    const size_t colon = text.find(':', start);
    fields.push_back(text.substr(start, colon - start));
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  if (fields.size() < 2 || fields[0].empty() || fields[1].empty()) return false;
  LevelWriter::Properties properties;
  for (size_t i = 2; i < fields.size(); ++i) {
    const size_t eq = fields[i].find('=');
    uint32_t key = 0;
    if (eq == std::string::npos || !ParseKey(fields[i].substr(0, eq), &key)) return false;
    properties.emplace_back(key, fields[i].substr(eq + 1));
  }
  writer.ClassChunk(tag, fields[0], fields[1], properties);
  return true;
}

// The class chunk tag an item starts with ("entc:" ...), or null.
using ClassTag = char[5];
const ClassTag* ClassTagOf(const std::string& item) {
  for (const ClassTag& tag : kClassTags) {
    if (item.rfind(std::string(tag) + ":", 0) == 0) return &tag;
  }
  return nullptr;
}

// The triangles of a collision shape as a render mesh: each polygon as a fan.
ModelMesh MeshOf(const CollisionMeshSource& source) {
  ModelMesh mesh;
  for (const VekVector3& v : source.vertices) mesh.positions.insert(mesh.positions.end(), {v.x, v.y, v.z});
  for (const std::vector<uint16_t>& polygon : source.polygons) {
    for (size_t k = 1; k + 1 < polygon.size(); ++k) {
      mesh.triangles.insert(mesh.triangles.end(), {polygon[0], polygon[k], polygon[k + 1]});
    }
  }
  return mesh;
}

// A flat square floor facing up, of half size half, at height 0 centred over x = z = 0.
CollisionMeshSource PadMeshSource(const std::string& name, float half) {
  CollisionMeshSource s{name, {}, {}};
  s.vertices = {{-half, 0, -half}, {-half, 0, half}, {half, 0, half}, {half, 0, -half}};
  s.polygons = {{0, 1, 2, 3}};
  return s;
}

// The colon-separated fields of a text.
std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> fields;
  std::stringstream rest(text);
  for (std::string field; std::getline(rest, field, ':');) fields.push_back(field);
  return fields;
}

// One world instance: NAME, or NAME@X/Y/Z, optionally followed by /YAW (degrees about the
// up axis) and /TEAM (the instance's "Team" property).
struct Placed {
  std::string type, name;
  float x = 0.0f, y = 0.0f, z = 0.0f;
  float yaw = 0.0f;
  std::string team;
  LevelWriter::Properties properties;
};

constexpr uint32_t kTeamProperty = 0xa2fd7d0c;

// "+KEY=VALUE" instance properties at the end of a placement; false when one has another form.
bool ParseInstanceProperties(const std::string& text, LevelWriter::Properties& out) {
  size_t start = 0;
  while (start < text.size()) {
    const size_t next = text.find('+', start + 1);
    const std::string item = text.substr(start + 1, next == std::string::npos ? std::string::npos : next - start - 1);
    const size_t equals = item.find('=');
    uint32_t key = 0;
    if (text[start] != '+' || equals == std::string::npos || !ParseKey(item.substr(0, equals), &key)) return false;
    out.emplace_back(key, item.substr(equals + 1));
    if (next == std::string::npos) break;
    start = next;
  }
  return true;
}

// "X/Y/Z" at the start of text, where a Y written "~H" stands H metres over the demo's ground
// at X, Z (the height function its terrain is written from, so what stands on the plain meets
// it); the point's end in end. False when the text does not start so.
bool ParsePoint(const char* text, float (&point)[3], char** end) {
  const char* cursor = text;
  bool overGround = false;
  for (int i = 0; i < 3; ++i) {
    if (i == 1 && *cursor == '~') {
      overGround = true;
      ++cursor;
    }
    point[i] = std::strtof(cursor, end);
    if (*end == cursor || !std::isfinite(point[i])) return false;
    if (i < 2) {
      if (**end != '/') return false;
      cursor = *end + 1;
    }
  }
  if (overGround) point[1] += DemoTerrainHeight(point[0], point[2]);
  return true;
}

bool ParsePlacement(const std::string& whole, Placed& p) {
  const size_t plus = whole.find('+');
  if (plus != std::string::npos && !ParseInstanceProperties(whole.substr(plus), p.properties)) return false;
  const std::string text = whole.substr(0, plus);
  const size_t at = text.find('@');
  p.name = text.substr(0, at);
  if (p.name.empty()) return false;
  if (at == std::string::npos) return true;
  const std::string point = text.substr(at + 1);
  char* end = nullptr;
  float xyz[3];
  if (!ParsePoint(point.c_str(), xyz, &end)) return false;
  p.x = xyz[0];
  p.y = xyz[1];
  p.z = xyz[2];
  if (*end == '\0') return true;
  if (*end != '/') return false;
  const char* cursor = end + 1;
  p.yaw = std::strtof(cursor, &end);
  if (end == cursor || !std::isfinite(p.yaw) || (*end != '/' && *end != '\0')) return false;
  if (*end == '\0') return true;
  p.team = end + 1;
  return !p.team.empty() && p.team.find('/') == std::string::npos;
}

// The texel bytes (blue, green, red, alpha) of the left and right halves (or the spot and its
// surround) of a flat-coloured texture being written, its side in texels and its layout.
uint8_t sHalfTexels[2][4] = {{0, 0, 0, 255}, {0, 0, 0, 255}};
size_t sHalfSide = 4;
bool sSpot = false;
bool sRows = false;
bool sArrow = false;

// The pointer of an "arrow" texture, its tip at the top-left corner, in fractions of the side:
// a head and a slanted tail, as a pointer is drawn, covering about a quarter of the square so
// that the text under it stays readable round it.
constexpr float kArrow[][2] = {{0.0f, 0.0f},     {0.0f, 0.72f},   {0.19f, 0.56f}, {0.33f, 0.88f},
                               {0.44f, 0.83f},   {0.30f, 0.52f},  {0.53f, 0.52f}};

// Whether the middle of texel (column, row) lies inside the pointer.
bool InsideArrow(long column, long row, size_t side) {
  if (column < 0 || row < 0 || column >= long(side) || row >= long(side)) return false;
  const float x = (float(column) + 0.5f) / float(side), y = (float(row) + 0.5f) / float(side);
  bool inside = false;
  const size_t n = sizeof kArrow / sizeof kArrow[0];
  for (size_t i = 0, j = n - 1; i < n; j = i++) {
    const float xi = kArrow[i][0], yi = kArrow[i][1], xj = kArrow[j][0], yj = kArrow[j][1];
    if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
  }
  return inside;
}
// The words across the middle of each half of a "rows" texture: bitmaps of 5 x 7 texels per
// letter (bit 4 of a row is its left column), one texel between letters, scaled up by whole
// texels to fill about two thirds of the half's width.
std::string sRowWords[2];
size_t sWordScale = 1;

struct Letter {
  char c;
  uint8_t rows[7];
};
constexpr Letter kLetters[] = {
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},
    {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}}, {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}}, {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}}, {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'Y', {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}},
};

// Whether the word's letter covers texel (column, row) of a half of side x side / 2 texels.
bool WordCovers(const std::string& word, size_t column, size_t row, size_t side) {
  if (word.empty()) return false;
  const size_t width = (word.size() * 6 - 1) * sWordScale, height = 7 * sWordScale;
  const size_t left = (side - width) / 2, top = (side / 2 - height) / 2;
  if (column < left || column >= left + width || row < top || row >= top + height) return false;
  const size_t x = (column - left) / sWordScale, y = (row - top) / sWordScale;
  if (x % 6 == 5) return false;  // the gap between letters
  const char c = word[x / 6];
  for (const Letter& letter : kLetters) {
    if (letter.c == c) return (letter.rows[y] >> (4 - x % 6) & 1) != 0;
  }
  return false;
}

// "RRGGBB" (opaque) or "AARRGGBB" into texel bytes; false for another form.
bool ParseColour(const std::string& text, uint8_t (&texel)[4]) {
  char* end = nullptr;
  const unsigned long argb = std::strtoul(text.c_str(), &end, 16);
  if ((text.size() != 6 && text.size() != 8) || *end != '\0' || text[0] == '-' || text[0] == '+')
    return false;
  texel[0] = uint8_t(argb);
  texel[1] = uint8_t(argb >> 8);
  texel[2] = uint8_t(argb >> 16);
  texel[3] = text.size() == 8 ? uint8_t(argb >> 24) : 255;
  return true;
}

// "NAME:SIZE:COLOUR[:COLOUR]": a texture of one colour, or of two halves side by side;
// "NAME:SIZE:TOP:BOTTOM:rows": of two halves one above the other;
// "NAME:SIZE:INNER:OUTER:spot": a round spot, of radius one texel short of half the side, of
// the first colour over the second;
// "NAME:SIZE:FILL:EDGE:arrow": a pointer (its tip at the top-left) of the first colour edged one
// texel wide in the second, on texels left fully transparent. False when the text does not
// have that form.
bool AddFlatTexture(LevelWriter& writer, const std::string& name, const std::string& size,
                    std::vector<std::string> colours) {
  sSpot = colours.size() == 3 && colours[2] == "spot";
  sArrow = colours.size() == 3 && colours[2] == "arrow";
  sRows = (colours.size() == 3 || colours.size() == 4) && colours[2] == "rows";
  sRowWords[0].clear();
  sRowWords[1].clear();
  if (sRows && colours.size() == 4) {
    const size_t slash = colours[3].find('/');
    if (slash == std::string::npos) return false;
    sRowWords[0] = colours[3].substr(0, slash);
    sRowWords[1] = colours[3].substr(slash + 1);
    colours.pop_back();
  }
  if (sSpot || sRows || sArrow) colours.pop_back();
  int side = 0;
  if (!ParseCount(size, 4, 1024, &side) || (side & (side - 1)) != 0 || colours.empty() || colours.size() > 2 ||
      ((sSpot || sRows || sArrow) && colours.size() != 2) || !ParseColour(colours[0], sHalfTexels[0]) ||
      !ParseColour(colours.back(), sHalfTexels[1]))
    return false;
  sHalfSide = size_t(side);
  const size_t longest = std::max(sRowWords[0].size(), sRowWords[1].size());
  sWordScale = longest ? std::max<size_t>(1, (2 * sHalfSide / 3) / (longest * 6)) : 1;
  if (longest && (longest * 6 - 1) * sWordScale > sHalfSide) return false;  // no room for the word
  TextureDesc texture{name, {}, {}};
  texture.encodings.push_back(MakeEncoding(
      0x15 /* A8R8G8B8 */, int16_t(side), int16_t(side), 1, 1, 1, 1, [](uint32_t, size_t at) {
        const size_t column = (at / 4) % sHalfSide, row = (at / 4) / sHalfSide;
        if (sRows) {
          const size_t half = row >= sHalfSide / 2 ? 1 : 0;
          if (WordCovers(sRowWords[half], column, row - half * sHalfSide / 2, sHalfSide)) {
            return uint8_t(at % 4 == 3 ? 255 : 0);
          }
          return sHalfTexels[half][at % 4];
        }
        if (sArrow) {
          const long c = long(column), r = long(row);
          if (!InsideArrow(c, r, sHalfSide)) return uint8_t(0);
          const bool edge = !InsideArrow(c - 1, r, sHalfSide) || !InsideArrow(c + 1, r, sHalfSide) ||
                            !InsideArrow(c, r - 1, sHalfSide) || !InsideArrow(c, r + 1, sHalfSide);
          return sHalfTexels[edge ? 1 : 0][at % 4];
        }
        if (!sSpot) return sHalfTexels[column >= sHalfSide / 2 ? 1 : 0][at % 4];
        const float half = 0.5f * float(sHalfSide);
        const float dx = float(column) + 0.5f - half, dy = float(row) + 0.5f - half;
        return sHalfTexels[dx * dx + dy * dy < (half - 1.0f) * (half - 1.0f) ? 0 : 1][at % 4];
      }));
  WriteTexture(writer.Raw(), texture);
  return true;
}

// "RTYPE/FLAGS/DATA0/DATA1/TEXTURE[/TEXTURE]...": one panel quad; false for another form.
bool ParsePanelQuad(const std::string& text, SegmentShading& quad) {
  std::vector<std::string> parts;
  std::stringstream rest(text);
  for (std::string part; std::getline(rest, part, '/');) parts.push_back(part);
  if (parts.size() < 5 || parts.size() > 8 || parts[0].empty()) return false;
  uint32_t flags = 0;
  if (!ParseKey(parts[1], &flags)) return false;
  float data[2];
  for (int i = 0; i < 2; ++i) {
    if (!ParseNumber(parts[size_t(2 + i)], &data[i])) return false;
  }
  quad = SegmentShading{parts[0], flags, data[0], data[1],
                        std::vector<std::string>(parts.begin() + 4, parts.end())};
  for (const std::string& texture : quad.textures) {
    if (texture.empty()) return false;
  }
  return true;
}

// "NAME:SIZE": a checkered texture in two encodings. False when the text does not have that form.
bool AddTexture(LevelWriter& writer, const std::string& text) {
  const size_t colon = text.find(':');
  if (colon == 0 || colon == std::string::npos) return false;
  const size_t second = text.find(':', colon + 1);
  if (second != std::string::npos) {
    return AddFlatTexture(writer, text.substr(0, colon), text.substr(colon + 1, second - colon - 1),
                          Split(text.substr(second + 1)));
  }
  int size = 0;
  if (!ParseCount(text.substr(colon + 1), 4, 1024, &size) || (size & (size - 1)) != 0) return false;
  int levels = 0;
  for (int s = size; s >= 1; s >>= 1) ++levels;
  const auto side = static_cast<int16_t>(size);
  const auto count = static_cast<int16_t>(levels);
  TextureDesc texture{text.substr(0, colon), {}, {}};
  texture.encodings.push_back(MakeEncoding(0x15 /* A8R8G8B8 */, side, side, 1, count, 1, 1,
                                           [](uint32_t, size_t at) { return uint8_t((at / 4) % 2 ? 0xFF : 0x40); }));
  texture.encodings.push_back(MakeEncoding(0x17 /* R5G6B5 */, side, side, 1, count, 1, 1,
                                           [](uint32_t, size_t at) { return uint8_t((at / 2) % 2 ? 0xFF : 0x10); }));
  WriteTexture(writer.Raw(), texture);
  return true;
}

// "X/Y/Z" points of a named path; false for a field of another form or no point at all.
bool BuildPath(const std::vector<std::string>& fields, PathDesc& path) {
  for (const std::string& f : fields) {
    PathPointDesc point;
    char tail = 0;
    if (std::sscanf(f.c_str(), "%f/%f/%f%c", &point.position[0], &point.position[1], &point.position[2],
                    &tail) != 3 ||
        !AllFinite({point.position[0], point.position[1], point.position[2]})) {
      return false;
    }
    path.points.push_back(point);
  }
  return !path.points.empty() && path.points.size() <= 32767;
}

// "X/Y/Z/R" fields of plan nodes and "A-B" arcs; false when a field has neither form.
bool BuildPlan(const std::vector<std::string>& fields, PlanWriter& plan) {
  for (const std::string& f : fields) {
    float v[3], radius = 0.0f;
    int a = 0, b = 0;
    char tail = 0;
    char* end = nullptr;
    if (ParsePoint(f.c_str(), v, &end) && std::sscanf(end, "/%f%c", &radius, &tail) == 1 &&
        std::isfinite(radius)) {
      plan.AddNode(v[0], v[1], v[2], radius);
    } else if (std::sscanf(f.c_str(), "%d-%d%c", &a, &b, &tail) == 2 && a >= 0 && b >= 0 &&
               a < int(plan.nodes.size()) && b < int(plan.nodes.size())) {
      plan.AddArc(a, b, 0x1F);
    } else {
      return false;
    }
  }
  if (plan.nodes.empty() || plan.arcs.empty()) return false;
  plan.FillSlots();
  plan.FillRoutes();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // No output name may start with "-": "--help" and mistyped options print the usage
  // instead of becoming a file of that name.
  if (argc < 2 || argv[1][0] == '-') {
    std::cerr << "usage: korvalen_level OUTPUT.lvl [script:NAME=FILE | sublevels | "
                 "sublevel:NAME | end | skin:NAME:JOINTS | bank:NAME:JOINTS:FRAMES]...\n";
    return 1;
  }
  LevelWriter writer;
  enum class Open { kSubLevels, kSubLevel };
  std::vector<Open> open;
  for (int i = 2; i < argc; ++i) {
    const std::string item = argv[i];
    if (item.rfind("script:", 0) == 0) {
      const size_t eq = item.find('=');
      if (eq == std::string::npos || eq == 7) {
        std::cerr << "korvalen_level: " << item << ": expected script:NAME=FILE\n";
        return 1;
      }
      std::string source;
      if (!ReadText(item.substr(eq + 1), &source)) {
        std::cerr << "korvalen_level: cannot read " << item.substr(eq + 1) << "\n";
        return 1;
      }
      writer.Script(item.substr(7, eq - 7), source);
    } else if (item == "sublevels") {
      writer.BeginSubLevels();
      open.push_back(Open::kSubLevels);
    } else if (item.rfind("sublevel:", 0) == 0) {
      if (open.empty() || open.back() != Open::kSubLevels) {
        std::cerr << "korvalen_level: " << item << " outside \"sublevels\"\n";
        return 1;
      }
      writer.BeginSubLevel(item.substr(9));
      open.push_back(Open::kSubLevel);
    } else if (const ClassTag* tag = ClassTagOf(item)) {
      if (!AddClassChunk(writer, *tag, item.substr(5))) {
        std::cerr << "korvalen_level: " << item << ": expected " << *tag
                  << ":BASE:TYPE[:KEY=VALUE]...\n";
        return 1;
      }
    } else if (item.rfind("shaders:", 0) == 0 && item.size() > 8) {
      const std::string folder = item.substr(8) + "/";
      for (const ShaderDef& def : DemoShaderDefs()) {
        WriteShaderDef(writer.Raw(), def);
        if (!WriteShaderDefPrograms(folder, def)) {
          std::cerr << "korvalen_level: cannot write the programs of " << def.renderType
                    << " under " << folder << "shaders/\n";
          return 1;
        }
      }
    } else if (item == "tex:linear_ramp" || item == "tex:specularspot") {
      WriteTexture(writer.Raw(),
                   item == "tex:linear_ramp" ? LinearRampTexture() : SpecularSpotTexture());
    } else if (item.rfind("font:", 0) == 0) {
      const size_t colon = item.find(':', 5);
      FontDesc font;
      std::string error;
      int size = 0;
      if (colon == std::string::npos || colon == 5 ||
          !ParseCount(item.substr(colon + 1), 1, int(kMaxFontPixelSize), &size) ||
          !RasterizeFont(kSansFacePath, item.substr(5, colon - 5), uint32_t(size), {{32, 126}, {160, 255}}, 256,
                         font, error)) {
        std::cerr << "korvalen_level: " << item << ": expected font:NAME:SIZE with a SIZE of 1 to "
                  << kMaxFontPixelSize << " pixels " << error << "\n";
        return 1;
      }
      WriteFont(writer.Raw(), font);
    } else if (item.rfind("locl:", 0) == 0) {
      std::vector<std::string> fields;
      for (size_t at = 5;;) {
        const size_t next = item.find(':', at);
        fields.push_back(item.substr(at, next == std::string::npos ? std::string::npos : next - at));
        if (next == std::string::npos) break;
        at = next + 1;
      }
      if (fields[0].empty()) {
        std::cerr << "korvalen_level: " << item << ": expected locl:LANGUAGE:KEY=TEXT...\n";
        return 1;
      }
      LocalizeBlock block{fields[0], {}};
      for (size_t i = 1; i < fields.size(); ++i) {
        const size_t eq = fields[i].find('=');
        if (eq == std::string::npos || eq == 0) {
          std::cerr << "korvalen_level: " << item << ": expected locl:LANGUAGE:KEY=TEXT...\n";
          return 1;
        }
        const std::string key = fields[i].substr(0, eq);
        block.records.push_back(MakeLocalizeRecord(key, fields[i].substr(eq + 1)));
        // A key known only by its hash is written as that hash.
        uint32_t hash = 0;
        if (key.rfind("0x", 0) == 0 && ParseKey(key, &hash)) block.records.back().key = hash;
      }
      WriteLocalize(writer.Raw(), {block});
    } else if (item == "loadscreen:common") {
      WriteLoadScreen(writer.Raw(), DemoCommonLoadScreen());
    } else if (item == "loadscreen:demo") {
      WriteLoadScreen(writer.Raw(), DemoMapLoadScreen());
    } else if (item == "hud") {
      for (const TextureDesc& texture : HudTextures()) WriteTexture(writer.Raw(), texture);
    } else if (item.rfind("tnam:", 0) == 0) {
      const std::vector<std::string> fields = Split(item.substr(5));
      if (fields.size() != 2 || fields[0].empty() || fields[1].empty()) {
        std::cerr << "korvalen_level: " << item << ": expected tnam:WORLD:TERRAIN\n";
        return 1;
      }
      writer.BeginWorld(fields[0], fields[1]);
      writer.EndWorld();
    } else if (item.rfind("mappic:", 0) == 0) {
      const std::vector<std::string> fields = Split(item.substr(7));
      float cx = 0, cz = 0, half = 0, floorHalf = 0;
      char end = 0;
      bool good = fields.size() >= 3 && !fields[0].empty() &&
                  std::sscanf(fields[1].c_str(), "%f/%f/%f%c", &cx, &cz, &half, &end) == 3 && half > 0.0f &&
                  ParseNumber(fields[2], &floorHalf) && AllFinite({cx, cz, half});
      std::vector<std::pair<float, float>> posts;
      for (size_t i = 3; good && i < fields.size(); ++i) {
        float x = 0, z = 0;
        good = std::sscanf(fields[i].c_str(), "%f/%f%c", &x, &z, &end) == 2 && AllFinite({x, z});
        posts.emplace_back(x, z);
      }
      if (!good) {
        std::cerr << "korvalen_level: " << item << ": expected mappic:TERRAIN:CX/CZ/HALF:FLOORHALF[:X/Z]...\n";
        return 1;
      }
      WriteTexture(writer.Raw(), MapPicture(fields[0], cx, cz, half, floorHalf, posts));
    } else if (item == "tex:player_shadow") {
      WriteTexture(writer.Raw(), PlayerShadowTexture());
    } else if (item == "tex:cube_normalizationmap") {
      WriteTexture(writer.Raw(), CubeNormalizationMapTexture());
    } else if (item == "tex:hemisphere_normalizationmap") {
      WriteTexture(writer.Raw(), HemisphereNormalizationMapTexture());
    } else if (item.rfind("tex:", 0) == 0) {
      if (!AddTexture(writer, item.substr(4))) {
        std::cerr << "korvalen_level: " << item << ": expected tex:NAME:SIZE\n";
        return 1;
      }
    } else if (item.rfind("gmod:", 0) == 0) {
      const std::vector<std::string> fields = Split(item.substr(5));
      if (fields.empty() || fields[0].empty() || fields.size() > 5) {
        std::cerr << "korvalen_level: " << item << ": expected gmod:NAME[:LOD0:LOD1:LOD2:LOWD]\n";
        return 1;
      }
      LevelWriter::ModelLevel levels[4];
      for (size_t l = 1; l < fields.size(); ++l) levels[l - 1].model = fields[l];
      writer.GameModel(fields[0], levels);
    } else if (item.rfind("coll:", 0) == 0 && item.find(":pad:") != std::string::npos) {
      const std::vector<std::string> fields = Split(item.substr(5));
      float half = 0.0f;
      if (fields.size() != 3 || fields[0].empty() || !ParseNumber(fields[2], &half) || !(half > 0.0f)) {
        std::cerr << "korvalen_level: " << item << ": expected coll:NAME:pad:HALF\n";
        return 1;
      }
      WriteCollisionMesh(writer.Raw(), BuildCollisionMesh(PadMeshSource(fields[0], half)));
    } else if (item.rfind("modl:", 0) == 0 && item.find(":pad:") != std::string::npos) {
      const std::vector<std::string> fields = Split(item.substr(5));
      float half = 0.0f;
      if (fields.size() != 4 || fields[0].empty() || !ParseNumber(fields[2], &half) || !(half > 0.0f) ||
          fields[3].empty()) {
        std::cerr << "korvalen_level: " << item << ": expected modl:NAME:pad:HALF:TEXTURE\n";
        return 1;
      }
      WriteMeshModel(writer.Raw(), fields[0], MeshOf(PadMeshSource(fields[0], half)), fields[3]);
    } else if (item.rfind("prim:", 0) == 0) {
      const std::vector<std::string> fields = Split(item.substr(5));
      CollisionPrimSource source;
      std::vector<VekVector3> places(fields.size());
      bool good = fields.size() >= 2 && !fields[0].empty();
      source.model = good ? fields[0] : "";
      for (size_t i = 1; good && i < fields.size(); ++i) {
        std::vector<std::string> parts;
        std::stringstream rest(fields[i]);
        for (std::string part; std::getline(rest, part, '/');) parts.push_back(part);
        good = parts.size() == 8 && !parts[0].empty();
        if (!good) break;
        // The kind a whole number, the sizes and the position finite numbers.
        int kind = 0;
        float v[7];
        good = ParseCount(parts[1], 0, 255, &kind);
        for (int k = 1; good && k < 7; ++k) good = ParseNumber(parts[k + 1], &v[k]);
        if (!good) break;
        places[i] = VekVector3{v[4], v[5], v[6]};
        const size_t at = parts[0].find('@');
        const std::string body = parts[0].substr(0, at);
        const std::string parent = at == std::string::npos ? "" : parts[0].substr(at + 1);
        good = !body.empty() && (at == std::string::npos || !parent.empty());
        if (!good) break;
        source.bodies.push_back({body, parent, &places[i], static_cast<uint32_t>(kind), v[1], v[2], v[3]});
      }
      if (!good) {
        std::cerr << "korvalen_level: " << item << ": expected prim:MODEL:BODY/KIND/A/B/C/X/Y/Z[:...]\n";
        return 1;
      }
      source.count = static_cast<uint32_t>(source.bodies.size());
      WriteCollisionPrim(writer.Raw(), source);
    } else if (item.rfind("coll:", 0) == 0) {
      const std::vector<std::string> fields = Split(item.substr(5));
      if (fields.size() != 2 || fields[0].empty() ||
          (fields[1] != "ground" && fields[1] != "crate")) {
        std::cerr << "korvalen_level: " << item << ": expected coll:NAME:ground or coll:NAME:crate\n";
        return 1;
      }
      WriteCollisionMesh(writer.Raw(),
                         BuildCollisionMesh(fields[1] == "crate"
                                                ? BoxMeshSource(fields[0], VekVector3(-0.5f, 0.0f, -0.5f),
                                                                VekVector3(0.5f, 1.0f, 0.5f))
                                                : GroundRampMeshSource(fields[0])));
    } else if (item.rfind("bonedbox:", 0) == 0) {
      const std::vector<std::string> fields = Split(item.substr(9));
      auto numbers = [](const std::string& text, float* out, int count) {
        std::stringstream rest(text);
        int n = 0;
        for (std::string part; std::getline(rest, part, '/');) {
          if (n == count || !ParseNumber(part, &out[n++])) return false;
        }
        return n == count;
      };
      float half[3] = {};
      bool good = fields.size() >= 3 && !fields[0].empty() && !fields[1].empty() &&
                  numbers(fields[2], half, 3);
      SkeletonDesc skeleton{good ? fields[0] : "", {{"root", "", BoneAt(0.0f, 0.0f, 0.0f)}}};
      std::vector<std::string> names = {"root"};
      for (size_t i = 3; good && i < fields.size(); ++i) {
        const size_t slash = fields[i].find('/');
        float at[3] = {};
        good = slash != std::string::npos && slash > 0 && numbers(fields[i].substr(slash + 1), at, 3);
        if (!good) break;
        names.push_back(fields[i].substr(0, slash));
        skeleton.bones.push_back({names.back(), "", BoneAt(at[0], at[1], at[2])});
      }
      if (!good) {
        std::cerr << "korvalen_level: " << item
                  << ": expected bonedbox:NAME:TEXTURE:HX/HY/HZ[:BONE/X/Y/Z]...\n";
        return 1;
      }
      WriteSkeleton(writer.Raw(), skeleton);
      ModelBox box{{-half[0], 0.0f, -half[2]}, {half[0], half[1], half[2]}, ""};
      WriteBoxModel(writer.Raw(), fields[0], {box}, names, fields[1], false);
    } else if (item.rfind("modl:", 0) == 0 && item.find(":crate:") != std::string::npos) {
      const std::vector<std::string> fields = Split(item.substr(5));
      if (fields.size() != 3 || fields[0].empty() || fields[1] != "crate" || fields[2].empty()) {
        std::cerr << "korvalen_level: " << item << ": expected modl:NAME:crate:TEXTURE\n";
        return 1;
      }
      WriteShadowedBoxModel(writer.Raw(), fields[0], ModelBox{{-0.5f, 0.0f, -0.5f}, {0.5f, 1.0f, 0.5f}, ""},
                            fields[2]);
    } else if (item.rfind("modl:", 0) == 0 && item.find(":box:") != std::string::npos) {
      const std::vector<std::string> fields = Split(item.substr(5));
      float corner[6] = {};
      char end = 0;
      SegmentShading shading;
      const bool good = fields.size() == 4 && !fields[0].empty() && fields[1] == "box" &&
                        std::sscanf(fields[2].c_str(), "%f/%f/%f/%f/%f/%f%c", &corner[0], &corner[1], &corner[2],
                                    &corner[3], &corner[4], &corner[5], &end) == 6 &&
                        AllFinite({corner[0], corner[1], corner[2], corner[3], corner[4], corner[5]}) &&
                        corner[0] < corner[3] && corner[1] < corner[4] && corner[2] < corner[5] &&
                        ParsePanelQuad(fields[3], shading);
      if (!good) {
        std::cerr << "korvalen_level: " << item
                  << ": expected modl:NAME:box:X0/Y0/Z0/X1/Y1/Z1:RTYPE/FLAGS/DATA0/DATA1/TEXTURE[/TEXTURE]...\n";
        return 1;
      }
      WriteShadedBoxModel(writer.Raw(), fields[0],
                          ModelBox{{corner[0], corner[1], corner[2]}, {corner[3], corner[4], corner[5]}, ""}, shading);
    } else if (item.rfind("modl:", 0) == 0 && item.find(":panel:") != std::string::npos) {
      const std::vector<std::string> fields = Split(item.substr(5));
      std::vector<SegmentShading> quads(fields.size() < 3 ? 0 : fields.size() - 2);
      bool good = fields.size() >= 3 && !fields[0].empty() && fields[1] == "panel";
      for (size_t q = 0; good && q < quads.size(); ++q) good = ParsePanelQuad(fields[q + 2], quads[q]);
      if (!good) {
        std::cerr << "korvalen_level: " << item
                  << ": expected modl:NAME:panel:RTYPE/FLAGS/DATA0/DATA1/TEXTURE[/TEXTURE]...\n";
        return 1;
      }
      WritePanelModel(writer.Raw(), fields[0], quads);
    } else if (item.rfind("modl:", 0) == 0) {
      const std::vector<std::string> fields = Split(item.substr(5));
      if (fields.size() != 3 || fields[0].empty() || fields[1] != "ground" || fields[2].empty()) {
        std::cerr << "korvalen_level: " << item << ": expected modl:NAME:ground:TEXTURE\n";
        return 1;
      }
      WriteMeshModel(writer.Raw(), fields[0], MeshOf(GroundRampMeshSource(fields[0])), fields[2]);
    } else if (item.rfind("regn:", 0) == 0) {
      const std::vector<std::string> fields = Split(item.substr(5));
      float size[3] = {}, at[3] = {};
      char end = 0;
      const bool good =
          fields.size() == 4 && !fields[0].empty() && !fields[1].empty() && !fields[2].empty() &&
          std::sscanf(fields[3].c_str(), "%f/%f/%f@%f/%f/%f%c", &size[0], &size[1], &size[2],
                      &at[0], &at[1], &at[2], &end) == 6 &&
          AllFinite({size[0], size[1], size[2], at[0], at[1], at[2]});
      if (!good) {
        std::cerr << "korvalen_level: " << item << ": expected regn:WORLD:NAME:TYPE:HX/HY/HZ@X/Y/Z\n";
        return 1;
      }
      writer.BeginWorld(fields[0]);
      writer.Region(fields[2], fields[1], LevelWriter::Transform::At(at[0], at[1], at[2]), size[0],
                    size[1], size[2]);
      writer.EndWorld();
    } else if (item.rfind("wrld:", 0) == 0) {
      const std::vector<std::string> fields = Split(item.substr(5));
      std::vector<Placed> placed;
      for (size_t i = 1; i + 1 < fields.size(); i += 2) {
        Placed p;
        if (fields[i].empty() || !ParsePlacement(fields[i + 1], p)) break;
        p.type = fields[i];
        placed.push_back(p);
      }
      if (fields.empty() || fields[0].empty() || placed.empty() || fields.size() != 1 + 2 * placed.size()) {
        std::cerr << "korvalen_level: " << item
                  << ": expected wrld:WORLD:TYPE:NAME[@X/Y/Z[/YAW[/TEAM]]][+KEY=VALUE...][:TYPE:NAME...]...\n";
        return 1;
      }
      writer.BeginWorld(fields[0]);
      for (const Placed& p : placed) {
        LevelWriter::Transform t = LevelWriter::Transform::At(p.x, p.y, p.z);
        float hx = 0, hz = 0;
        if (p.type == "barrier") {
          char tail = 0;
          if (std::sscanf(p.name.c_str(), "%f/%f%c", &hx, &hz, &tail) != 2 || !AllFinite({hx, hz})) {
            std::cerr << "korvalen_level: " << item << ": expected barrier:HX/HZ@X/Y/Z\n";
            return 1;
          }
          writer.Barrier(p.name, t, hx, 1.0f, hz, 0x1Fu);
          continue;
        }
        if (p.type == "region") {
          const size_t slash = p.name.find('/');
          float hy = 0;
          if (slash == 0 || slash == std::string::npos ||
              std::sscanf(p.name.c_str() + slash + 1, "%f/%f/%f", &hx, &hy, &hz) != 3 || !AllFinite({hx, hy, hz})) {
            std::cerr << "korvalen_level: " << item << ": expected region:NAME/HX/HY/HZ\n";
            return 1;
          }
          writer.Region("box", p.name.substr(0, slash), t, hx, hy, hz, p.properties);
          continue;
        }
        const float c = std::cos(p.yaw * 0.017453292f), s = std::sin(p.yaw * 0.017453292f);
        t.values[0] = c;
        t.values[2] = -s;
        t.values[6] = s;
        t.values[8] = c;
        if (p.type.size() == 5 && p.type.rfind("hint", 0) == 0 &&
            std::isdigit(static_cast<unsigned char>(p.type[4]))) {
          writer.Hint(p.type.substr(4), p.name, t, p.properties);
          continue;
        }
        LevelWriter::Properties properties;
        if (!p.team.empty()) properties.emplace_back(kTeamProperty, p.team);
        properties.insert(properties.end(), p.properties.begin(), p.properties.end());
        writer.Instance(p.type, p.name, t, properties);
      }
      writer.EndWorld();
    } else if (item.rfind("sky:sun:", 0) == 0) {
      const char* text = item.c_str() + 8;
      char* end = nullptr;
      const float a = std::strtof(text, &end);
      bool good = end != text;
      int n = 1;
      float b = 0.0f;
      if (good && *end == '/') {
        text = end + 1;
        b = std::strtof(text, &end);
        good = end != text;
        n = 2;
      }
      if (!good || *end != '\0' || !AllFinite({a, b})) {
        std::cerr << "korvalen_level: " << item << ": expected sky:sun:A[/B]\n";
        return 1;
      }
      constexpr uint32_t kSunInfo = 0x3780C8F9, kAngle = 0xAD544418;
      ChunkWriter& w = writer.Raw();
      w.BeginConfig("sky_", "sky");
      w.BeginScope(kSunInfo);
      if (n == 1) {
        w.Item(kAngle, {a});
      } else {
        w.Item(kAngle, {a, b});
      }
      w.EndScope();
      w.EndConfig();
    } else if (item.rfind("fx:", 0) == 0) {
      const std::vector<std::string> fields = Split(item.substr(3));
      EffectWriter fx(writer.Raw());
      const bool good = fields.size() == 2 && !fields[0].empty();
      if (good) {
        fx.Begin(fields[0]);
        fx.BeginParticleEmitter();
      }
      if (!good || !fx.ParticlePreset(fields[1])) {
        std::cerr << "korvalen_level: " << item << ": expected fx:NAME:flash, fx:NAME:blast or fx:NAME:splash\n";
        return 1;
      }
      fx.EndScope();
      fx.End();
    } else if (item.rfind("decal:", 0) == 0) {
      const std::vector<std::string> fields = Split(item.substr(6));
      float life = 0.0f;
      if (fields.size() != 3 || fields[0].empty() || fields[1].empty() || !ParseNumber(fields[2], &life)) {
        std::cerr << "korvalen_level: " << item << ": expected decal:NAME:TEXTURE:LIFE\n";
        return 1;
      }
      EffectWriter fx(writer.Raw());
      fx.Begin(fields[0]);
      fx.BeginClass(effect_keys::kDecal, fields[0]);
      fx.Item(effect_keys::kTexture, {fields[1]});
      fx.Item(effect_keys::kLifeTime, {life});
      fx.EndScope();
      fx.End();
    } else if (item.rfind("fxclass:", 0) == 0 || item.rfind("fxmanager:", 0) == 0) {
      // fxclass:MANAGER:NAME:ITEMS... or fxmanager:MANAGER:ITEMS...
      const bool isClass = item.rfind("fxclass:", 0) == 0;
      const std::vector<std::string> fields = Split(item.substr(isClass ? 8 : 10));
      const size_t first = isClass ? 2 : 1;
      struct Entry {
        uint32_t key;
        std::vector<ChunkWriter::Value> values;
      };
      std::vector<Entry> entries;
      bool good = fields.size() >= first && !fields[0].empty() && (!isClass || !fields[1].empty());
      for (size_t i = first; good && i < fields.size(); ++i) {
        const size_t eq = fields[i].find('=');
        uint32_t key = 0;
        good = eq != std::string::npos && ParseKey(fields[i].substr(0, eq), &key);
        Entry entry{key, {}};
        const char* cursor = good ? fields[i].c_str() + eq + 1 : "";
        char* end = nullptr;
        while (good && *cursor != '\0') {
          const float v = std::strtof(cursor, &end);
          good = end != cursor && std::isfinite(v);
          entry.values.emplace_back(v);
          cursor = end;
          while (*cursor == ' ') ++cursor;
        }
        good = good && !entry.values.empty();
        entries.push_back(std::move(entry));
      }
      if (!good) {
        std::cerr << "korvalen_level: " << item
                  << (isClass ? ": expected fxclass:MANAGER:NAME:0xKEY=VALUES...\n"
                              : ": expected fxmanager:MANAGER:0xKEY=VALUES...\n");
        return 1;
      }
      EffectWriter fx(writer.Raw());
      if (isClass) {
        fx.Begin(fields[1]);
        fx.BeginClass(VekHash(fields[0].c_str()).Get(), fields[1]);
      } else {
        fx.Begin("settings_" + fields[0]);
        fx.BeginManager(fields[0]);
      }
      for (const Entry& e : entries) fx.Raw().Item(e.key, e.values);
      fx.EndScope();
      fx.End();
    } else if (item.rfind("path:", 0) == 0) {
      std::vector<std::string> fields = Split(item.substr(5));
      PathDesc path;
      if (fields.size() < 2 || fields[0].empty() ||
          !BuildPath(std::vector<std::string>(fields.begin() + 1, fields.end()), path)) {
        std::cerr << "korvalen_level: " << item << ": expected path:NAME:X/Y/Z...\n";
        return 1;
      }
      path.name = fields[0];
      WritePaths(writer.Raw(), {path});
    } else if (item == "terrain:demo") {
      TerrainSource terrain = DemoTerrainSource();
      terrain.renderPatches = true;
      WriteTerrain(writer.Raw(), terrain);
    } else if (item == "terrain:storm") {
      WriteTerrain(writer.Raw(), StormTerrainSource());
    } else if (item == "sky:demo") {
      WriteDemoSky(writer.Raw());
    } else if (item == "sky:storm") {
      WriteDemoSky(writer.Raw(), StormSky());
    } else if (item == "props:demo") {
      WriteProps(writer.Raw(), DemoPropSource());
    } else if (item == "water:demo") {
      EffectWriter fx(writer.Raw());
      fx.Begin("demo_water");
      fx.BeginManager("Water");
      WriteWaterConfig(writer.Raw(), DemoWaterConfig());
      fx.EndScope();
      fx.End();
    } else if (item == "weather:demo") {
      EffectWriter fx(writer.Raw());
      fx.Begin("demo_weather");
      // The first mission keeps the breeze; its rain falls in the storm mission.
      WeatherSettings breeze = DemoWeather();
      breeze.precipitation = false;
      WriteWeather(fx, breeze);
      fx.End();
    } else if (item == "weather:storm") {
      EffectWriter fx(writer.Raw());
      fx.Begin("storm_weather");
      WriteWeather(fx, StormWeather());
      WriteStorm(fx, DemoStorm());
      fx.End();
    } else if (item.rfind("plan:", 0) == 0) {
      PlanWriter plan;
      if (!BuildPlan(Split(item.substr(5)), plan)) {
        std::cerr << "korvalen_level: " << item << ": expected plan:X/Y/Z/R...:A-B...\n";
        return 1;
      }
      plan.Write(writer.Raw());
    } else if (item == "mcfg:shell") {
      movie_writer::WriteDemoShellConfig(writer.Raw());
    } else if (item == "sound:core") {
      demo_sound::WriteCoreSound(writer.Raw());
    } else if (item == "sound:mission") {
      demo_sound::WriteMissionSound(writer.Raw());
      demo_sound::WriteMissionMusic(writer.Raw());
      demo_sound::WriteMissionFoley(writer.Raw());
    } else if (item == "end") {
      if (open.empty()) {
        std::cerr << "korvalen_level: \"end\" with nothing open\n";
        return 1;
      }
      if (open.back() == Open::kSubLevel) {
        writer.EndSubLevel();
      } else {
        writer.EndSubLevels();
      }
      open.pop_back();
    } else {
      std::string error;
      const AnimItemResult anim = WriteAnimationItem(writer.Raw(), item, &error);
      if (anim == AnimItemResult::kBad) {
        std::cerr << "korvalen_level: " << error << "\n";
        return 1;
      }
      if (anim == AnimItemResult::kNotAnimation) {
        std::cerr << "korvalen_level: unknown item " << item << "\n";
        return 1;
      }
    }
  }
  if (!open.empty()) {
    std::cerr << "korvalen_level: " << open.size() << " open sub-level chunk(s) not ended\n";
    return 1;
  }
  const std::filesystem::path out = argv[1];
  std::error_code error;
  if (out.has_parent_path()) std::filesystem::create_directories(out.parent_path(), error);
  if (!writer.Save(out.string())) {
    std::cerr << "korvalen_level: cannot write " << out.string() << "\n";
    return 1;
  }
  return 0;
}
