/*
 * Turns descriptions of grass and leaf types into lists of key and text pairs and hands them to a
 * LevelWriter as class chunks. Each description passes through one Out collector, which drops
 * unset fields and formats the others as text. The two write functions add only the chunk tag, the
 * base and the type name, so the property lists can also be built without a writer.
 */
#include "tools/level/VegetationClasses.h"

#include <cstdint>
#include <cstdio>
#include <type_traits>

namespace {

std::string Number(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", double(v));
  return text;
}

template <size_t N, class T>
std::string Numbers(const std::array<T, N>& values) {
  // Single spaces separate the values, with none at either end, so {4.0f, 4.0f} becomes "4 4".
  std::string text;
  for (size_t i = 0; i < N; ++i) {
    if (i != 0) text += ' ';
    if constexpr (std::is_same_v<T, float>) {
      text += Number(values[i]);
    } else {
      text += std::to_string(values[i]);
    }
  }
  return text;
}

// Appends key and text when the field is set.
struct Out {
  LevelWriter::Properties props;
  // The test is for presence, not value: a field set to 0 is still written as "0".
  void Int(uint32_t key, const std::optional<int>& v) {
    if (v) props.push_back({key, std::to_string(*v)});
  }
  void Float(uint32_t key, const std::optional<float>& v) {
    if (v) props.push_back({key, Number(*v)});
  }
  template <size_t N, class T>
  void List(uint32_t key, const std::optional<std::array<T, N>>& v) {
    if (v) props.push_back({key, Numbers(*v)});
  }
  void Text(uint32_t key, const std::optional<std::string>& v) {
    if (v) props.push_back({key, *v});
  }
  // A false flag leaves no record at all rather than one that says off.
  void Flag(uint32_t key, bool on) {
    if (on) props.push_back({key, ""});
  }
};

}  // namespace

// Records come out in the order of these calls, and a default description gives an empty list.
LevelWriter::Properties GrassTypeProperties(const GrassTypeDesc& d) {
  Out o;
  o.Int(0xd133f7da, d.particleCount);   // ParticleCount
  o.Float(0xeaebcf6e, d.minSize);       // MinSize
  o.Float(0x80ba1308, d.maxSize);       // MaxSize
  o.Float(0x3d5d0aef, d.groundOffset);  // GroundOffset
  o.Float(0x5d8b6dab, d.alpha);         // Alpha
  o.Float(0xe6915cf6, d.renderDistance);
  o.Text(0x3c6468f4, d.texture);
  o.Float(0x80887a6f, d.innerRadius);
  o.Float(0x6e74d661, d.outerRadius);
  o.Float(0x13fac25e, d.minBrightness);
  o.Float(0x25e5c3fc, d.maxBrightness);
  o.Int(0x5ac02207, d.patchType);
  o.List(0x35a4393b, d.area);
  o.List(0x231fcc79, d.raiseRange);
  o.Float(0xa9b14958, d.bentScale);
  o.Float(0xf6582b9c, d.bentLean);
  o.Int(0x4b6d5171, d.bentCount);
  o.Float(0xff7bb39a, d.uprightScale);
  o.Flag(0x604db82e, d.windBend);
  o.Flag(0x9c3f7a19, d.transparent);
  return o.props;
}

// Fields shared with grass use the same keys, but area holds three numbers here and two there.
LevelWriter::Properties LeafTypeProperties(const LeafTypeDesc& d) {
  Out o;
  o.Float(0x0dba4cb3, d.radius);
  o.Float(0xcaaa3778, d.verticalScale);
  o.Float(0xd5bdbb42, d.height);
  o.Int(0x5045bcac, d.seed);
  o.Int(0xd133f7da, d.particleCount);
  o.List(0x14c8d3ca, d.offset);
  o.Float(0xeaebcf6e, d.minSize);
  o.Float(0x80ba1308, d.maxSize);
  o.Float(0x5d8b6dab, d.alpha);
  o.Float(0xe6915cf6, d.renderDistance);
  o.Float(0xeaaaa7a9, d.taper);
  o.List(0x35a4393b, d.area);
  o.Text(0x3c6468f4, d.texture);
  o.Float(0x13fac25e, d.minBrightness);
  o.Float(0x25e5c3fc, d.maxBrightness);
  o.Int(0x5ac02207, d.patchType);
  o.List(0xcdbc383d, d.vineWobble);
  o.List(0xa8c0d41d, d.segmentLength);
  o.Float(0x45328dc6, d.leafSpacing);
  o.Float(0xd4cbd35b, d.swaySpeed);
  o.Float(0x7cbb796c, d.swayAmount);
  o.Int(0xfd7fae90, d.fallingLeaves);
  o.Int(0x3b1948f3, d.scatterBirds);
  return o.props;
}

void WriteGrassType(LevelWriter& writer, const std::string& type, const GrassTypeDesc& desc) {
  writer.ClassChunk("entc", desc.base, type, GrassTypeProperties(desc));
}

void WriteLeafType(LevelWriter& writer, const std::string& type, const LeafTypeDesc& desc) {
  writer.ClassChunk("entc", desc.base, type, LeafTypeProperties(desc));
}
