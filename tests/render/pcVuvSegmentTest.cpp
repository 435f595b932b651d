#include "render/pcVuvSegment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "Translation.h"
#include "RecordingShader.h"
#include "ResourcePixelFixture.h"
#include "tools/chunk/ChunkWriter.h"
#include "core/VekMemChunk.h"
#include "tools/render/ModelWriter.h"
#include "tools/render/SegmentWriter.h"
#include "render/VuvModel.h"
#include "render/VuvSkeleton.h"
#include "support/ExactBuffer.h"
#include "support/LogCapture.h"

namespace {

constexpr uint32_t kPlain = 0x2;           // float positions
constexpr uint32_t kWeighted = 0x2 | 0x4;  // with a skinning field
constexpr uint32_t kCompressed = 0x2 | RVF_COMPRESSEDPOS;

std::vector<uint8_t> Zeros(size_t n) { return std::vector<uint8_t>(n, 0); }

// Builds a "segm" from the children the writer calls add, and reads it for the model.
VuvSegment* ReadSegment(const std::function<void(ChunkWriter&)>& children,
                        const VuvModel* model = nullptr) {
  ChunkWriter w;
  w.Begin("segm");
  children(w);
  w.End();
  ExactBuffer bytes(w.Data());
  VekMemChunk chunk(bytes.data(), bytes.size());
  return vuv::segment::Read(chunk, model);
}

void SetCaps(uint32_t skinning, uint32_t geometry) {
  RenderCapsT caps = VuvRenderer::pcGetRenderCaps();
  caps.skinning = skinning;
  caps.geometry = geometry;
  VuvRenderer::pcSetRenderCaps(caps);
}

// Two vertices of 12 bytes skinned by two weights: the first fully by slot 0, the second by 1.
void WriteSkinned(ChunkWriter& w, bool skinFirst = false) {
  const uint8_t skin[] = {255, 0, 1, 255, 1, 0};
  if (skinFirst) WriteSegmentSkin(w, 2, 2, skin);
  WriteSegmentVertices(w, "VDAT", 2, 12, kPlain, Zeros(24));
  if (!skinFirst) WriteSegmentSkin(w, 2, 2, skin);
  const uint8_t map[] = {0, 1};
  WriteSegmentBoneMap(w, map);
}

class RenderSegment : public ::testing::Test {
 protected:
  void SetUp() override {
    RecordingShader::calls.clear();
    VuvRenderer::Init();
  }
  void TearDown() override {
    SetCaps(0, 0);
    RecordingShader::support = 0x3F;
    VuvRenderer::Cleanup();
  }
  RecordingKind normal{"normal"};
  RecordingKind kind{"SegmentKind"};
};

// Which kind a segment becomes, and which vertex data it keeps, by the caps.
TEST_F(RenderSegment, KindsByCapsAndChunkOrder) {
  ASSERT_EQ(normal.Hash(), kNormalRenderType);
  struct Case {
    const char* what;
    uint32_t skinning, geometry;
    std::function<void(ChunkWriter&)> children;
    bool software;
    uint32_t format;  // of the device primitive (hardware kind only)
  };
  const std::vector<Case> cases = {
      {"weighted VBUF without the skinning cap", 0, 0,
       [](ChunkWriter& w) {
         WriteSegmentVertices(w, "VBUF", 2, 16, kWeighted, Zeros(32));
         WriteSkinned(w);
       },
       true, 0},
      {"weighted VBUF with the skinning cap", 1, 0,
       [](ChunkWriter& w) {
         WriteSegmentVertices(w, "VBUF", 2, 16, kWeighted, Zeros(32));
         WriteSkinned(w);
       },
       false, kWeighted},
      {"geometry mode 0 takes the plain VBUF", 0, 0,
       [](ChunkWriter& w) {
         WriteSegmentVertices(w, "VBUF", 2, 8, kCompressed, Zeros(16));
         WriteSegmentVertices(w, "VBUF", 2, 12, kPlain, Zeros(24));
       },
       false, kPlain},
      {"geometry mode 1 takes the compressed VBUF after a plain one", 0, 1,
       [](ChunkWriter& w) {
         WriteSegmentVertices(w, "VBUF", 2, 12, kPlain, Zeros(24));
         WriteSegmentVertices(w, "VBUF", 2, 8, kCompressed, Zeros(16));
       },
       false, kCompressed},
      {"geometry mode 1 keeps the compressed VBUF before a plain one", 0, 1,
       [](ChunkWriter& w) {
         WriteSegmentVertices(w, "VBUF", 2, 8, kCompressed, Zeros(16));
         WriteSegmentVertices(w, "VBUF", 2, 12, kPlain, Zeros(24));
       },
       false, kCompressed},
      {"SKIN before VDAT is not kept", 0, 0, [](ChunkWriter& w) { WriteSkinned(w, true); }, false,
       kPlain},
      // The skinned vertices are of another count and stride than the compressed ones: kept
      // together they would be copied and skinned as the compressed layout.
      {"geometry mode 1: a compressed VBUF after VDAT replaces it, weights before", 0, 1,
       [](ChunkWriter& w) {
         WriteSkinned(w);
         WriteSegmentVertices(w, "VBUF", 1, 8, kCompressed, Zeros(8));
       },
       false, kCompressed},
      {"geometry mode 1: a compressed VBUF after VDAT replaces it, weights after", 0, 1,
       [](ChunkWriter& w) {
         WriteSegmentVertices(w, "VDAT", 4, 12, kPlain, Zeros(48));
         WriteSegmentVertices(w, "VBUF", 2, 8, kCompressed, Zeros(16));
         const uint8_t skin[] = {255, 0, 1, 255, 1, 0};
         WriteSegmentSkin(w, 2, 2, skin);
         const uint8_t map[] = {0, 1};
         WriteSegmentBoneMap(w, map);
       },
       false, kCompressed},
  };
  for (const Case& c : cases) {
    SetCaps(c.skinning, c.geometry);
    std::unique_ptr<VuvSegment> segment(ReadSegment([&](ChunkWriter& w) {
      WriteSegmentInfo(w, 5, 2, 0);
      WriteSegmentString(w, "RTYP", "SegmentKind");
      c.children(w);
    }));
    ASSERT_NE(segment, nullptr) << c.what;
    EXPECT_EQ(segment->GetRenderTypeHash(), kind.Hash()) << c.what;
    auto* software = dynamic_cast<pcSoftwareSkinnedShaderSegment*>(segment.get());
    EXPECT_EQ(software != nullptr, c.software) << c.what;
    if (auto* hardware = dynamic_cast<pcShaderSegment*>(segment.get())) {
      EXPECT_EQ(hardware->GetPrimitive()->GetFormatFlags(), c.format) << c.what;
    }
    if (software) {
      EXPECT_EQ(software->GetGeometry().m, 2u) << c.what;
    }
  }
}

TEST_F(RenderSegment, AnUnknownRenderTypeWarnsAndDrawsNormal) {
  LogCapture log;
  std::unique_ptr<VuvSegment> segment(ReadSegment([](ChunkWriter& w) {
    WriteSegmentInfo(w, 5, 2, 0);
    WriteSegmentString(w, "RTYP", "foo");
    WriteSegmentVertices(w, "VBUF", 2, 12, kPlain, Zeros(24));
  }));
  ASSERT_NE(segment, nullptr);
  EXPECT_EQ(log.Count(), 1u);
  char hash[16];
  std::snprintf(hash, sizeof hash, "0x%08x", VekHash("foo").Get());
  EXPECT_TRUE(log.Contains("rendertype foo [") && log.Contains(hash));
  EXPECT_EQ(segment->GetRenderTypeHash(), kNormalRenderType);
}

// Each lit material kind is registered: a segment of its render type gets its shader.
TEST_F(RenderSegment, LitMaterialKindsDrawTheirSegments) {
  const pcVuvShader::Registry saved = pcVuvShader::SaveRegistry();
  pcRegisterShaderKinds();  // beside this fixture's own "normal" kind
  for (const char* type : {"Bump", "SpecMap", "Detail", "foliage", "Scroll"}) {
    LogCapture log;
    std::unique_ptr<VuvSegment> segment(ReadSegment([&](ChunkWriter& w) {
      WriteSegmentInfo(w, 5, 2, 0);
      WriteSegmentString(w, "RTYP", type);
      WriteSegmentVertices(w, "VBUF", 2, 12, kPlain, Zeros(24));
    }));
    ASSERT_NE(segment, nullptr) << type;
    // (Bare positions are not a format every kind takes; only the kind matters here.)
    EXPECT_FALSE(log.Contains("no shader for rendertype")) << type;
    EXPECT_EQ(segment->GetRenderTypeHash(), VekHash(type).Get()) << type;
  }
  pcVuvShader::RestoreRegistry(saved);
}

// The material: phase bits become render flags, the lit bits choose vertex-lit or unlit, and
// hard-edged, transparent and additive materials become double-sided for their shader.
TEST_F(RenderSegment, MaterialFlagsBecomeRenderFlags) {
  struct Case {
    uint32_t material;
    uint32_t renderFlags;
    uint32_t shaderFlags;  // the material flags the shader is made with
  };
  const Case cases[] = {
      {0, RENDERITEM_UNLIT, 0},
      {MATERIAL_VERTEXLIT, RENDERITEM_VERTEXLIT, MATERIAL_VERTEXLIT},
      {MATERIAL_DYNAMICLIT, 0, MATERIAL_DYNAMICLIT},
      {MATERIAL_DYNAMICLIT | 0x10000, RENDERITEM_SORTLAST, MATERIAL_DYNAMICLIT},
      {MATERIAL_DYNAMICLIT | 0x20000, RENDERITEM_POSTSHADOW, MATERIAL_DYNAMICLIT},
      {MATERIAL_HARDEDGED, RENDERITEM_UNLIT, MATERIAL_HARDEDGED | MATERIAL_DOUBLESIDED},
      {MATERIAL_TRANSPARENT, RENDERITEM_UNLIT, MATERIAL_TRANSPARENT | MATERIAL_DOUBLESIDED},
      {MATERIAL_ADDITIVE, RENDERITEM_UNLIT, MATERIAL_ADDITIVE | MATERIAL_DOUBLESIDED},
  };
  for (const Case& c : cases) {
    std::unique_ptr<VuvSegment> segment(ReadSegment([&](ChunkWriter& w) {
      WriteSegmentMaterial(w, c.material);
      WriteSegmentString(w, "RTYP", "SegmentKind");
      WriteSegmentVertices(w, "VBUF", 2, 12, kPlain, Zeros(24));
    }));
    auto* hardware = dynamic_cast<pcShaderSegment*>(segment.get());
    ASSERT_NE(hardware, nullptr);
    EXPECT_EQ(hardware->GetRenderFlags(), c.renderFlags) << std::hex << c.material;
    EXPECT_EQ(hardware->IsLit(), c.renderFlags != RENDERITEM_UNLIT);
    EXPECT_EQ(RecordingShader::createdFlags, c.shaderFlags) << std::hex << c.material;
  }
}

// A vertex format the shader's definition does not take is warned about once, naming the
// render type, its key and the format; the segment is made all the same.
TEST_F(RenderSegment, UnsupportedVertexFormatWarnsAndKeepsTheSegment) {
  SetCaps(1, 0);  // weighted vertex buffers are taken
  RecordingShader::support = 0x3C;  // no skinning field; colours and coordinates either way
  RecordingKind formats("SegmentFormats");
  struct Case {
    uint32_t format;
    uint32_t stride;  // the position, and the bone indices of a skinning field
    bool warned;
  };
  for (const Case& c : {Case{kPlain, 12, false}, Case{kWeighted, 16, true}}) {
    LogCapture log;
    std::unique_ptr<VuvSegment> segment(ReadSegment([&](ChunkWriter& w) {
      WriteSegmentInfo(w, 5, 2, 0);
      WriteSegmentString(w, "RTYP", "SegmentFormats");
      WriteSegmentVertices(w, "VBUF", 2, c.stride, c.format, Zeros(2 * c.stride));
    }));
    EXPECT_NE(segment, nullptr) << c.format;
    char text[96];
    std::snprintf(text, sizeof text,
                  "pcShaderSegment: shader SegmentFormats [0x%08x] doesn't support vertexformat "
                  "[%04x]!",
                  VekHash("SegmentFormats").Get(), c.format);
    EXPECT_EQ(log.Contains(text), c.warned) << c.format;
    EXPECT_EQ(log.Count(), c.warned ? 1u : 0u) << c.format;
  }
}

// Compressed positions decode against the model's vertex box (the first box of its "INFO"),
// not its larger total box: corners stored as -32767 and 32767 come back exactly, for the
// device kind and the software-skinned kind alike.
TEST_F(RenderSegment, CompressedPositionsDecodeAgainstTheVertexBox) {
  SetCaps(0, 1);
  ModelInfoDesc info;
  info.segmentCount = 2;
  info.firstMin = {-1, 0, -2};
  info.firstMax = {1, 4, 2};
  info.totalMin = {-3, -1, -5};
  info.totalMax = {3, 6, 5};
  ChunkWriter mw;
  mw.Begin("modl");
  WriteModelInfo(mw, info);
  mw.End();
  ExactBuffer modelBytes(mw.Data());
  VekMemChunk modelChunk(modelBytes.data(), modelBytes.size());
  const VuvModel* model = VuvModel::Read(modelChunk);
  ASSERT_NE(model, nullptr);

  // Two vertices of four 16-bit words: the low corner and the high corner.
  std::vector<uint8_t> corners;
  for (int16_t q : {-32767, -32767, -32767, 0, 32767, 32767, 32767, 0}) {
    corners.push_back(uint8_t(uint16_t(q)));
    corners.push_back(uint8_t(uint16_t(q) >> 8));
  }
  // The format's decoding: the box's centre plus q steps of (max - min) / 65534.
  const auto decode = [](const VekBox& box, float q) {
    return (box.max + box.min) * 0.5f + (box.max - box.min) * (q / 65534.0f);
  };
  std::unique_ptr<VuvSegment> device(ReadSegment(
      [&](ChunkWriter& w) {
        WriteSegmentString(w, "RTYP", "SegmentKind");
        WriteSegmentVertices(w, "VBUF", 2, 8, kCompressed, corners);
      },
      model));
  auto* hardware = dynamic_cast<pcShaderSegment*>(device.get());
  ASSERT_NE(hardware, nullptr);
  const uint8_t skin[] = {0, 0};  // one weight a vertex: its palette index only
  const uint8_t map[] = {0};
  std::unique_ptr<VuvSegment> skinned(ReadSegment(
      [&](ChunkWriter& w) {
        WriteSegmentString(w, "RTYP", "SegmentKind");
        WriteSegmentVertices(w, "VDAT", 2, 8, kCompressed, corners);
        WriteSegmentSkin(w, 2, 1, skin);
        WriteSegmentBoneMap(w, map);
      },
      model));
  auto* software = dynamic_cast<pcSoftwareSkinnedShaderSegment*>(skinned.get());
  ASSERT_NE(software, nullptr);
  for (const VekBox& box : {hardware->GetPrimitive()->GetBoundingBox(), software->GetGeometry().box}) {
    EXPECT_EQ(decode(box, -32767.0f), (VekVector3{-1, 0, -2}));
    EXPECT_EQ(decode(box, 32767.0f), (VekVector3{1, 4, 2}));
  }
  VuvModel::ClearAll();
}

// A box model written with compressed positions and a total box 1 m larger on every side than
// its vertex box: the rigid kind's primitive takes the vertex box, and the software-skinned
// kind's words decode against it to the boxes' corners exactly (every coordinate lies on the
// vertex box's faces or its middle, which the 16-bit steps hit exactly).
TEST_F(RenderSegment, CompressedBoxModelDecodesToItsCornersExactly) {
  SetCaps(0, 1);
  const std::vector<ModelBox> boxes = {{{-1, 0, -2}, {0, 2, 2}, ""}, {{0, 2, -2}, {1, 4, 2}, ""}};
  const VekBox vertexBox(-1, 0, -2, 1, 4, 2);
  for (bool skinned : {false, true}) {
    ChunkWriter w;
    WriteBoxModel(w, skinned ? "packed_skinned" : "packed_rigid", boxes, {"root"}, "t", skinned,
                  BoxModelForm{true, 1.0f});
    ExactBuffer bytes(w.Data());
    VekMemChunk chunk(bytes.data(), bytes.size());
    const VuvModel* model = VuvModel::Read(chunk);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->GetBoxMin(), (VekVector3{-2, -1, -3}));
    EXPECT_EQ(model->GetBoxMax(), (VekVector3{2, 5, 3}));
    ASSERT_EQ(model->GetSegments().size(), skinned ? 1u : 2u);
    if (!skinned) {
      for (const VuvSegment* segment : model->GetSegments()) {
        auto* hardware = dynamic_cast<const pcShaderSegment*>(segment);
        ASSERT_NE(hardware, nullptr);
        EXPECT_NE(hardware->GetPrimitive()->GetFormatFlags() & RVF_COMPRESSEDPOS, 0u);
        EXPECT_EQ(hardware->GetPrimitive()->GetBoundingBox().min, vertexBox.min);
        EXPECT_EQ(hardware->GetPrimitive()->GetBoundingBox().max, vertexBox.max);
      }
      continue;
    }
    auto* software = dynamic_cast<const pcSoftwareSkinnedShaderSegment*>(model->GetSegments()[0]);
    ASSERT_NE(software, nullptr);
    const auto& g = software->GetGeometry();
    ASSERT_EQ(g.vertexCount, 48u);
    ASSERT_EQ(g.vertices.size(), size_t(g.vertexCount) * g.stride);
    // The format's decoding: the box's centre plus q steps of (max - min) / 65534.
    const VekVector3 centre = (g.box.max + g.box.min) * 0.5f;
    const VekVector3 step = (g.box.max - g.box.min) * (1.0f / 65534.0f);
    std::vector<VekVector3> decoded;
    for (uint32_t v = 0; v < g.vertexCount; ++v) {
      const uint8_t* at = g.vertices.data() + size_t(v) * g.stride;
      float p[3];
      for (int a = 0; a < 3; ++a) {
        const auto q = int16_t(uint16_t(at[2 * a] | at[2 * a + 1] << 8));
        p[a] = centre[a] + step[a] * float(q);
      }
      decoded.emplace_back(p[0], p[1], p[2]);
    }
    // Every vertex is a corner of one of the boxes, and each box's far corners are met.
    for (const VekVector3& p : decoded) {
      const bool corner = std::any_of(boxes.begin(), boxes.end(), [&](const ModelBox& b) {
        for (int a = 0; a < 3; ++a) {
          const float c = p[a];
          if (c != b.min[size_t(a)] && c != b.max[size_t(a)]) return false;
        }
        return true;
      });
      EXPECT_TRUE(corner) << p.x << ", " << p.y << ", " << p.z;
    }
    for (const ModelBox& b : boxes) {
      for (const ModelVector& c : {b.min, b.max}) {
        const VekVector3 corner(c[0], c[1], c[2]);
        EXPECT_NE(std::find(decoded.begin(), decoded.end(), corner), decoded.end());
      }
    }
  }
  VuvModel::ClearAll();
}

// Inconsistent segments are dropped with a warning before anything could read outside them.
TEST_F(RenderSegment, InconsistentSegmentsAreDropped) {
  const VuvSkeleton skeleton(
      {VuvSkeleton::Bone(gMatrixIdentity, 1), VuvSkeleton::Bone(gMatrixIdentity, 2)});
  VuvModel model;
  model.SetSkeleton(&skeleton);
  const uint8_t skin[] = {255, 0, 1, 255, 1, 0};
  const uint8_t map[] = {0, 1};
  struct Case {
    const char* what;
    std::function<void(ChunkWriter&)> children;
    const char* warning;
  };
  const std::vector<Case> cases = {
      {"VBUF count beyond its data",
       [](ChunkWriter& w) { WriteSegmentVertices(w, "VBUF", 100, 12, kPlain, Zeros(24)); },
       "\"VBUF\""},
      {"VDAT count beyond its data",
       [](ChunkWriter& w) { WriteSegmentVertices(w, "VDAT", 3, 12, kPlain, Zeros(24)); },
       "\"VDAT\""},
      {"IBUF count beyond its data",
       [](ChunkWriter& w) {
         w.Begin("IBUF");
         w.U32(50);
         w.U16(0);
         w.End();
       },
       "\"IBUF\""},
      {"BMAP count beyond its data",
       [](ChunkWriter& w) {
         w.Begin("BMAP");
         w.U32(9);
         w.U8(0);
         w.End();
       },
       "\"BMAP\""},
      {"SKIN of another vertex count",
       [&](ChunkWriter& w) {
         WriteSegmentVertices(w, "VDAT", 2, 12, kPlain, Zeros(24));
         WriteSegmentSkin(w, 1, 2, std::span(skin, 3));
       },
       "\"SKIN\""},
      {"SKIN with no weights",
       [&](ChunkWriter& w) {
         WriteSegmentVertices(w, "VDAT", 2, 12, kPlain, Zeros(24));
         WriteSegmentSkin(w, 2, 0, {});
       },
       "\"SKIN\""},
      {"palette slot beyond the bone map",
       [&](ChunkWriter& w) {
         WriteSegmentVertices(w, "VDAT", 2, 12, kPlain, Zeros(24));
         WriteSegmentSkin(w, 2, 2, skin);
         WriteSegmentBoneMap(w, std::span(map, 1));
       },
       "palette slot 1"},
      {"bone map entry beyond the skeleton",
       [](ChunkWriter& w) {
         WriteSegmentVertices(w, "VBUF", 2, 12, kPlain, Zeros(24));
         const uint8_t far[] = {0, 2};
         WriteSegmentBoneMap(w, far);
       },
       "bone map entry 2"},
      {"index beyond the vertices",
       [](ChunkWriter& w) {
         WriteSegmentVertices(w, "VBUF", 2, 12, kPlain, Zeros(24));
         const uint16_t indices[] = {0, 1, 2};
         WriteSegmentIndices(w, indices);
       },
       "index 2"},
      {"more primitives than the vertices make",
       [](ChunkWriter& w) {
         WriteSegmentInfo(w, pcVuvPrimitive::kTriangleList, 3, 2);
         WriteSegmentVertices(w, "VBUF", 3, 12, kPlain, Zeros(36));
       },
       "2 primitives"},
      {"vertices too short to skin",
       [&](ChunkWriter& w) {
         WriteSegmentVertices(w, "VDAT", 2, 8, kPlain, Zeros(16));
         WriteSegmentSkin(w, 2, 2, skin);
         WriteSegmentBoneMap(w, map);
       },
       "cannot be skinned"},
      {"VBUF stride below its format's layout",
       [](ChunkWriter& w) {
         WriteSegmentVertices(w, "VBUF", 2, 8, kPlain | RVF_NORMAL, Zeros(16));
       },
       "shorter than the 24 bytes"},
      {"VBUF of no stride",
       [](ChunkWriter& w) { WriteSegmentVertices(w, "VBUF", 2, 0, kPlain, {}); },
       "shorter than the 12 bytes"},
      {"VDAT stride below its format's layout",
       [](ChunkWriter& w) {
         WriteSegmentVertices(w, "VDAT", 2, 12, kPlain | RVF_COLOR, Zeros(24));
       },
       "shorter than the 16 bytes"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    VuvSegment* segment = ReadSegment(
        [&](ChunkWriter& w) {
          WriteSegmentString(w, "RTYP", "SegmentKind");
          c.children(w);
        },
        &model);
    EXPECT_EQ(segment, nullptr) << c.what;
    delete segment;
    EXPECT_TRUE(log.Contains(c.warning))
        << c.what << ": " << (log.Count() ? log.Entries()[0].line : "");
  }
}

// The blend: weights end early at 255, the last bone takes what is left.
TEST_F(RenderSegment, BlendingByWeights) {
  const VekMatrix palette[3] = {Translation(255, 0, 0), Translation(0, 255, 0),
                                Translation(0, 0, 255)};
  struct Case {
    const char* what;
    uint32_t m;
    std::vector<uint8_t> skin;
    float x, y, z;  // the origin's blended position
  };
  const Case cases[] = {
      {"100 and 155 use bones 0 and 1", 3, {100, 155, 0, 1, 2}, 100, 155, 0},
      {"100 and 50 give bone 2 what is left", 3, {100, 50, 0, 1, 2}, 100, 50, 105},
      {"255 uses the first bone only", 2, {255, 1, 2}, 0, 255, 0},
      {"one influence", 1, {2}, 0, 0, 255},
      {"0 leaves it all to the last bone", 2, {0, 0, 1}, 0, 255, 0},
  };
  for (const Case& c : cases) {
    float vertex[3] = {0, 0, 0}, out[3] = {};
    vuv::segment::SkinVertices(reinterpret_cast<const uint8_t*>(vertex),
                               reinterpret_cast<uint8_t*>(out), 1, 12, kPlain, c.skin.data(), c.m,
                               palette);
    EXPECT_NEAR(out[0], c.x, 1e-3) << c.what;
    EXPECT_NEAR(out[1], c.y, 1e-3) << c.what;
    EXPECT_NEAR(out[2], c.z, 1e-3) << c.what;
  }
  // Normals turn without the translation; compressed positions go out as stored.
  VekMatrix turn = gMatrixIdentity;
  turn.SetXAxis({0, 1, 0});
  turn.SetYAxis({-1, 0, 0});
  turn.SetTranslation({5, 5, 5});
  const float vertex[6] = {1, 0, 0, 1, 0, 0};
  float out[6] = {};
  const uint8_t one[] = {0};
  vuv::segment::SkinVertices(reinterpret_cast<const uint8_t*>(vertex),
                             reinterpret_cast<uint8_t*>(out), 1, 24, kPlain | RVF_NORMAL, one, 1,
                             &turn);
  EXPECT_EQ(out[0], 5.0f);
  EXPECT_EQ(out[1], 6.0f);
  EXPECT_EQ(out[3], 0.0f);
  EXPECT_EQ(out[4], 1.0f);
  EXPECT_EQ(vuv::segment::SkinnedVectors(kCompressed), 0u);
  EXPECT_EQ(vuv::segment::SkinnedVectors(kPlain | RVF_NORMAL | RVF_TANGENTS), 4u);
}

// ---- Drawn ----

// A pre-transformed vertex with a colour; positions are pixels, which a palette moves as any
// other positions.
struct ScreenVertex {
  float x, y, z, rhw;
  uint8_t bgra[4];
};
constexpr uint32_t kScreenFormat = 0x3 | RVF_COLOR;

using RenderSegmentPixels = ResourcePixels;

// A strip of two bones: the base and the joint on bone 0, the tip on bone 1, which turns 90
// degrees about the joint (32, 32): the tip is drawn below the joint, not right of it.
TEST_F(RenderSegmentPixels, SoftwareSkinnedStripShowsItsTipWhereTheBonePutIt) {
  const uint8_t green[4] = {0, 255, 0, 255};
  ScreenVertex vertices[6];
  const float xs[3] = {8, 32, 56};
  for (int i = 0; i < 6; ++i) {
    vertices[i] = {xs[i / 2], i % 2 ? 36.0f : 28.0f, 0.5f, 1, {}};
    std::memcpy(vertices[i].bgra, green, 4);
  }
  // m = 2: a weight, then two palette slots; the tip's pair hangs from slot 1 alone.
  const uint8_t skin[] = {255, 0, 1, 255, 0, 1, 255, 0, 1, 255, 0, 1, 255, 1, 0, 255, 1, 0};
  const uint8_t map[] = {0, 1};
  std::unique_ptr<VuvSegment> segment(ReadSegment([&](ChunkWriter& w) {
    WriteSegmentInfo(w, pcVuvPrimitive::kTriangleStrip, 6, 4);
    WriteSegmentString(w, "RTYP", ResourceDrawKind::kName);
    WriteSegmentVertices(w, "VDAT", 6, sizeof(ScreenVertex), kScreenFormat,
                         {reinterpret_cast<const uint8_t*>(vertices), sizeof vertices});
    WriteSegmentSkin(w, 6, 2, skin);
    WriteSegmentBoneMap(w, map);
  }));
  ASSERT_NE(dynamic_cast<pcSoftwareSkinnedShaderSegment*>(segment.get()), nullptr);

  VekMatrix palette[2] = {gMatrixIdentity, gMatrixIdentity};
  palette[1].SetXAxis({0, 1, 0});  // x turns into y (down the screen)
  palette[1].SetYAxis({-1, 0, 0});
  palette[1].SetTranslation({64, 0, 0});  // keeps (32, 32) in place
  VuvRenderer::pcSetClearColor(VuvColor{0, 0, 0, 255});
  VuvRenderer::BeginFrame();
  segment->Render(&gMatrixIdentity, palette, 2, RENDERITEM_STATICMATRIX, VuvColor::WHITE, nullptr);
  VuvRenderer::pcFlush(63);
  EXPECT_EQ(Pixel(16, 32), (Rgba{0, 255, 0, 255}));  // the base, where it was
  EXPECT_EQ(Pixel(32, 50), (Rgba{0, 255, 0, 255}));  // the tip, turned down
  EXPECT_EQ(Pixel(52, 32), (Rgba{0, 0, 0, 255}));    // nothing where the tip was
  EXPECT_EQ(ResourceDrawShader::lastBones, 2u);      // the item carries the palette
  VuvRenderer::EndFrame();
}

// A rigid segment draws without a palette whatever it is given, where it was put.
TEST_F(RenderSegmentPixels, RigidSegmentIgnoresAPalette) {
  const ScreenVertex vertices[4] = {{8, 8, 0.5f, 1, {255, 0, 0, 255}},
                                    {8, 24, 0.5f, 1, {255, 0, 0, 255}},
                                    {24, 8, 0.5f, 1, {255, 0, 0, 255}},
                                    {24, 24, 0.5f, 1, {255, 0, 0, 255}}};
  std::unique_ptr<VuvSegment> segment(ReadSegment([&](ChunkWriter& w) {
    WriteSegmentInfo(w, pcVuvPrimitive::kTriangleStrip, 4, 2);
    WriteSegmentString(w, "RTYP", ResourceDrawKind::kName);
    WriteSegmentVertices(w, "VBUF", 4, sizeof(ScreenVertex), kScreenFormat,
                         {reinterpret_cast<const uint8_t*>(vertices), sizeof vertices});
  }));
  ASSERT_NE(dynamic_cast<pcShaderSegment*>(segment.get()), nullptr);
  const VekMatrix palette[1] = {Translation(30, 30, 0)};
  VuvRenderer::BeginFrame();
  segment->Render(&gMatrixIdentity, palette, 1, RENDERITEM_STATICMATRIX, VuvColor::WHITE, nullptr);
  VuvRenderer::pcFlush(63);
  EXPECT_EQ(Pixel(16, 16), (Rgba{0, 0, 255, 255}));
  EXPECT_EQ(ResourceDrawShader::lastBones, 0u);
  VuvRenderer::EndFrame();
}

}  // namespace
