// Pixels of scattered props on the test's own X server (fixed function): a layer of one
// flat-red box model, drawn by its cluster from above in full ambient light, shows red exactly
// where the seeded draws put the boxes, and the cleared ground between them.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/VekMemChunk.h"
#include "render/VuvLight.h"
#include "render/VuvModel.h"
#include "support/TerrainFile.h"
#include "tests/render/LitShaderFixture.h"
#include "tools/render/ModelWriter.h"
#include "tools/terrain/PropWriter.h"
#include "world/PropCluster.h"
#include "world/PropGenerator.h"
#include "world/PropObject.h"

namespace {

using namespace lit_test;

constexpr float kHeight = 12.0f;  // the camera above the ground

class WorldPropPixels : public LitShaderDraws {
 protected:
  void SetUp() override {
    LitShaderDraws::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    RemakeDeviceObjects(true);
    mAmbient = VuvLight::_colorAmbient;
    PropGenerator::Init();
  }
  void TearDown() override {
    PropGenerator::Cleanup();
    VuvLight::_colorAmbient = mAmbient;
    VuvModel::ClearAll();
    LitShaderDraws::TearDown();
  }
  // The pixel of a point given relative to the spot under the camera.
  static std::pair<int, int> Project(const VekVector3& p) {
    const float half = (kHeight - p.y) * std::tan(0.75f);
    return {int(std::floor(32.0f + 32.0f * p.x / half)), int(std::floor(32.0f + 32.0f * p.z / half))};
  }
  VuvColor mAmbient{};
  std::vector<uint8_t> mModelBytes;
};

TEST_F(WorldPropPixels, BoxesShowTheirColourWhereTheDrawsPutThem) {
  std::vector<uint8_t> red;
  for (int i = 0; i < 16; ++i) red.insert(red.end(), {0, 0, 255, 255});  // B, G, R, A
  ASSERT_NE(LoadTexels("prop_red", 4, 4, red), nullptr);
  ChunkWriter model;
  WriteBoxModel(model, "prop_box", {ModelBox{{-0.5f, 0.0f, -0.5f}, {0.5f, 1.0f, 0.5f}, ""}}, {}, "prop_red", false);
  mModelBytes = model.Data();
  VekMemChunk chunk(mModelBytes.data(), mModelBytes.size());
  ASSERT_NE(VuvModel::Read(chunk), nullptr);
  // Flat, fully lit ground; layer 0 grows in the one layer cell around the map point (8, 8).
  TerrainSource ground;
  ground.pointsPerDimension = 64;
  ground.light.assign(64 * 64, 255);
  ground.foliageLayers = [](int lx, int lz) { return uint8_t(lx == 256 && lz == 256); };
  LoadedTerrain terrain(ground);
  PropSource props;
  PropModelSource box;
  box.name = "prop_box";
  box.scale = 1.5f;
  box.uprightness = 1.0f;
  props.layers.push_back({0.0f, 0.25f, {box}});  // four boxes
  ChunkWriter w;
  WriteProps(w, props);
  VekMemChunk propChunk(w.Data().data(), w.Size());
  PropGenerator::Read(propChunk);

  // Looking straight down from 12 m over the cell's centre (world (8, 0, -8)), in full ambient.
  const VekVector3 centre(8.0f, 0.0f, -8.0f);
  camera.SetPerspective(1.0f, 100.0f, 1.5f, 1.0f);
  camera.SetMatrix(VekMatrix({1, 0, 0}, {0, 0, -1}, {0, 1, 0}, centre + VekVector3(0.0f, kHeight, 0.0f)));
  VuvRenderer::SetCamera(&camera);
  VuvLight::_colorAmbient = VuvColor(255, 255, 255, 255);
  VuvLight::UpdateAllVisibility(&camera, 0);
  PropCluster& cluster = *PropGenerator::mClusterObjectArray[0];
  cluster.Setup(128 + 128 * 256, 16.0f, 16.0f);
  ClearFrame(VuvColor{0, 0, 255, 255});
  VuvRenderer::BeginScene();
  cluster.Render(0, 1.0f, 0);
  VuvRenderer::pcFlush(0x1F);
  ASSERT_EQ(cluster.mLayers[0].mObjects.GetCount(), 4);
  ASSERT_EQ(draws.size(), 4u);
  std::vector<std::pair<int, int>> tops;
  for (PropObject* object : cluster.mLayers[0].mObjects) {
    tops.push_back(Project(object->GetPos() + VekVector3(0.0f, 1.5f, 0.0f) - centre));
    const auto [x, y] = tops.back();
    EXPECT_EQ(Pixel(x, y), (Rgba{255, 0, 0, 255})) << x << ", " << y;
  }
  // The ground between them: pixels more than 9 pixels from every box's top.
  int clearPixels = 0;
  for (int y = 2; y < 64; y += 6) {
    for (int x = 2; x < 64; x += 6) {
      bool clear = true;
      for (const auto& [tx, ty] : tops) clear = clear && std::hypot(float(x - tx), float(y - ty)) > 9.0f;
      if (!clear) continue;
      EXPECT_EQ(Pixel(x, y), (Rgba{0, 0, 255, 255})) << x << ", " << y;
      ++clearPixels;
    }
  }
  EXPECT_GT(clearPixels, 20);
}

}  // namespace
