// Shields: the class scope, the appear-hold-vanish curve, the meshes in each layout and the
// values each draw hands to the shader.

#include "effects/ShieldEffect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "EffectChunkFile.h"
#include "core/Thread.h"
#include "core/VekHash.h"
#include "effects/EffectKeys.h"
#include "render/VuvCamera.h"
#include "render/VuvRenderer.h"
#include "render/VuvSceneManager.h"
#include "render/shaders/pcVuvShader.h"
#include "support/LogCapture.h"

namespace k = effect_keys;

namespace {

constexpr uint32_t kRadius = 0x0dba4cb3;
constexpr uint32_t kHeight = 0xd5bdbb42;
constexpr uint32_t kViewAngleFactor = 0xb28af6f4;
constexpr uint32_t kScrollSpeed = 0xd8bb237e;
constexpr uint32_t kSecondColor = 0x01e4aaf7;
constexpr uint32_t kAppearTime = 0x08aab3aa;

std::vector<ShieldEffect::Drawn> sDrawn;

class EffectShields : public testing::Test {
 protected:
  void SetUp() override {
    ShieldEffectManager::Create();
    camera.SetMatrix(gMatrixIdentity);
    VuvRenderer::SetCamera(&camera);
    sDrawn.clear();
    ShieldEffect::sDrawObserver = [](const ShieldEffect&, const ShieldEffect::Drawn& d) { sDrawn.push_back(d); };
  }
  void TearDown() override {
    Thread::Reset();
    ShieldEffectManager::s_pInstance->Cleanup();
    for (int slot = 0; slot < SKEffect::kClassSlots; ++slot) {
      if (SKEffect::s_EffectClasses.KeyAt(slot) != 0) {
        delete static_cast<SKEffectClass*>(SKEffect::s_EffectClasses.ValueAt(slot));
      }
    }
    SKEffect::s_EffectClasses.Clear();
    ShieldEffectManager::Destroy();
    ShieldEffect::sDrawObserver = nullptr;
    VuvRenderer::SetCamera(nullptr);
    VuvRenderer::pcSetPipelineLevel(0);
  }
  static void Class(const std::string& name, const std::function<void(EffectWriter&)>& items) {
    ReadEffectChunk("shields", [&](EffectWriter& fx) {
      fx.BeginClass(k::kShield, name);
      items(fx);
      fx.EndScope();
    });
  }
  static ShieldEffectClass* Find(const std::string& name) {
    return static_cast<ShieldEffectClass*>(SKEffect::FindEffectClass(VekHash(name.c_str()).Get()));
  }
  // A shield of the class placed at the point, its task running.
  static ShieldEffect* Build(const std::string& name, const VekVector3& at = {0.0f, 0.0f, -10.0f}) {
    auto* shield = static_cast<ShieldEffect*>(Find(name)->BuildEffect());
    VekMatrix m = gMatrixIdentity;
    m.SetTranslation(at);
    shield->AttachEffectToMatrix(m, false);
    shield->ActivateEffect();
    return shield;
  }
  VuvCamera camera;
};

}  // namespace

// The scope: defaults, each key, "f" selects the dome and "F" does not, short colours leave
// the colour alone; the manager lists its classes.
TEST_F(EffectShields, ClassScope) {
  Class("plain", [](EffectWriter&) {});
  Class("dome", [](EffectWriter& fx) {
    fx.Item(k::kType, {"field"});
    fx.Item(k::kColor, {10.0f, 20.0f, 300.0f, 40.0f});
    fx.Item(kSecondColor, {1.0f, 2.0f});
    fx.Item(kRadius, {3.0f});
    fx.Item(kHeight, {2.0f});
    fx.Item(kViewAngleFactor, {0.5f});
  });
  Class("upper", [](EffectWriter& fx) { fx.Item(k::kType, {"Field"}); });
  const ShieldEffectClass* p = Find("plain");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->dome, 0);
  EXPECT_FLOAT_EQ(p->radius, 1.0f);
  EXPECT_FLOAT_EQ(p->appearTime, 1.0f);
  EXPECT_FLOAT_EQ(p->vanishTime, 1.0f);
  EXPECT_FLOAT_EQ(p->scrollSpeed, 1.0f);
  const ShieldEffectClass* d = Find("dome");
  EXPECT_EQ(d->dome, 1);
  EXPECT_EQ(d->color, (VuvColor{10, 20, 255, 40}));
  EXPECT_EQ(d->secondColor, (VuvColor{255, 255, 255, 255}));
  EXPECT_FLOAT_EQ(d->radius, 3.0f);
  EXPECT_FLOAT_EQ(d->height, 2.0f);
  EXPECT_FLOAT_EQ(d->viewAngleFactor, 0.5f);
  EXPECT_EQ(Find("upper")->dome, 0);
  EXPECT_EQ(ShieldEffectManager::s_pInstance->GetClasses().GetCount(), 3);
  // Cleanup empties the list; the registry still holds (and later deletes) the classes.
  ShieldEffectManager::s_pInstance->Cleanup();
  EXPECT_EQ(ShieldEffectManager::s_pInstance->GetClasses().GetCount(), 0);
  EXPECT_EQ(Find("plain"), p);
}

// Items holding a value that is no number (a damaged file) are passed over with a warning: the
// shield keeps its default size and mesh, and still grows into view over its appear time.
TEST_F(EffectShields, ItemsThatAreNoNumberArePassedOver) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  LogCapture log;
  Class("damaged", [&](EffectWriter& fx) {
    fx.Item(kRadius, {nan});
    fx.Item(kHeight, {-inf});
    fx.Item(kAppearTime, {nan});
    fx.Item(k::kColor, {10.0f, nan, 30.0f});
  });
  const ShieldEffectClass* c = Find("damaged");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->radius, 1.0f);
  EXPECT_EQ(c->height, 1.0f);
  EXPECT_EQ(c->color, (VuvColor{255, 255, 255, 255}));
  EXPECT_TRUE(log.Contains("not a number"));
  ShieldEffect* s = Build("damaged");
  Thread::UpdateAll(0.47f, true, true);
  EXPECT_NEAR(s->GetScale(), 0.53f, 1e-4f);
  delete s;
}

// Defaults: 1.06 at 0.94 s, 1.0 at 1.0 s; after StopAndFinish it shrinks to nothing in 1 s
// and is deleted. A stop while appearing jumps to full size first.
TEST_F(EffectShields, AppearHoldVanish) {
  Class("bubble", [](EffectWriter&) {});
  ShieldEffect* s = Build("bubble");
  EXPECT_TRUE(s->IsEffectActive());
  struct Step {
    float dt;
    float scale;
  } grow[] = {{0.47f, 0.53f}, {0.47f, 1.06f}, {0.03f, 1.03f}, {0.03f, 1.0f}, {5.0f, 1.0f}};
  for (const Step& st : grow) {
    Thread::UpdateAll(st.dt, true, true);
    EXPECT_NEAR(s->GetScale(), st.scale, 1e-4f);
  }
  s->StopAndFinish();
  Thread::UpdateAll(0.25f, true, true);
  EXPECT_NEAR(s->GetScale(), 0.75f, 1e-5f);
  Thread::UpdateAll(0.5f, true, true);
  EXPECT_NEAR(s->GetScale(), 0.25f, 1e-5f);
  EXPECT_EQ(Thread::CurrentFrameList().GetCount(), 1);
  Thread::UpdateAll(0.25f, true, true);  // the vanish is complete: deleted
  EXPECT_EQ(Thread::CurrentFrameList().GetCount(), 0);

  ShieldEffect* early = Build("bubble");
  Thread::UpdateAll(0.3f, true, true);
  EXPECT_NEAR(early->GetScale(), 1.0638298f * 1.06f * 0.3f, 1e-5f);
  early->StopAndFinish();
  early->StopAndFinish();  // a second stop changes nothing
  Thread::UpdateAll(0.0f, true, true);
  EXPECT_FLOAT_EQ(early->GetLevel(), 1.0f);
  Thread::UpdateAll(0.5f, true, true);
  EXPECT_NEAR(early->GetScale(), 0.5f, 1e-5f);
  Thread::UpdateAll(0.5f, true, true);
  EXPECT_EQ(Thread::CurrentFrameList().GetCount(), 0);
}

// Vertex and index counts of the sphere and the dome in each layout, the strip staying inside
// the mesh, the fixed sphere's rim alpha and the dome's lowest ring under the horizon.
TEST_F(EffectShields, MeshesInEachLayout) {
  struct Case {
    bool dome;
    uint32_t format;
    uint32_t stride, vertices, indices;
  } cases[] = {
      {false, ShieldMesh::kFixedFormat, 28, 429, 801},      {false, ShieldMesh::kPlainFormat, 32, 429, 801},
      {false, ShieldMesh::kCompressedFormat, 16, 429, 801}, {true, ShieldMesh::kPlainFormat, 32, 528, 1023},
      {true, ShieldMesh::kCompressedFormat, 16, 528, 1023},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.dome ? "dome " : "sphere ") << std::hex << c.format);
    const ShieldMesh m = ShieldMesh::Build(c.dome, 2.0f, 1.0f, c.format);
    EXPECT_EQ(m.stride, c.stride);
    EXPECT_EQ(m.VertexCount(), c.vertices);
    EXPECT_EQ(m.indices.size(), c.indices);
    for (uint16_t i : m.indices) ASSERT_LT(i, c.vertices);
  }
  // Fixed sphere: axis along Z; alpha 0 at the poles, 255 at the equator (ring 6).
  const ShieldMesh fixed = ShieldMesh::Build(false, 2.0f, 1.0f, ShieldMesh::kFixedFormat);
  auto vertex = [&](const ShieldMesh& m, int j, int k) { return m.vertices.data() + (33 * j + k) * m.stride; };
  EXPECT_EQ(vertex(fixed, 0, 0)[27], 0);
  EXPECT_EQ(vertex(fixed, 6, 5)[27], 255);
  float z;
  std::memcpy(&z, vertex(fixed, 0, 0) + 8, 4);
  EXPECT_FLOAT_EQ(z, 1.0f);  // the short axis (height 1) along Z
  // Dome: ring 0 lies 22.5 degrees below the horizon; the box reaches 1.01 H sin 22.5 below.
  const ShieldMesh dome = ShieldMesh::Build(true, 2.0f, 1.0f, ShieldMesh::kPlainFormat);
  float y;
  std::memcpy(&y, vertex(dome, 0, 0) + 4, 4);
  EXPECT_NEAR(y, -std::sin(0.39269909f), 1e-4f);
  EXPECT_NEAR(dome.box.min.y, -1.01f * std::sin(0.39269909f), 1e-5f);
  float v;
  std::memcpy(&v, vertex(dome, 15, 4) + 28, 4);
  EXPECT_NEAR(v, 0.0f, 1e-6f);  // the top ring carries no wave
}

// What each draw hands over: the scroll offset u stays in [0, 1); inside the radius the
// view-angle factor is 0.2; a dome's v is 1 - level and it is never scaled; on the fixed path
// the sphere faces the camera at the appear scale.
TEST_F(EffectShields, DrawnValues) {
  LogCapture undrawn;  // no shield shader is registered here: the draws stop at the renderer
  VuvRenderer::pcSetPipelineLevel(1);
  Class("bubble", [](EffectWriter& fx) {
    fx.Item(kRadius, {2.0f});
    fx.Item(kViewAngleFactor, {0.7f});
    fx.Item(kScrollSpeed, {1.5f});
  });
  Class("dome", [](EffectWriter& fx) {
    fx.Item(k::kType, {"field"});
    fx.Item(kViewAngleFactor, {0.3f});
  });
  ShieldEffect* s = Build("bubble");
  for (int n = 0; n < 10; ++n) {
    Thread::UpdateAll(0.37f, true, true);
    s->Render(0, 1.0f, 0);
  }
  ASSERT_EQ(sDrawn.size(), 10u);
  for (const auto& d : sDrawn) {
    EXPECT_GE(d.u, 0.0f);
    EXPECT_LT(d.u, 1.0f);
    EXPECT_FLOAT_EQ(d.viewAngle, 0.7f);
  }
  EXPECT_NEAR(sDrawn[0].u, 0.555f, 1e-5f);
  // The camera steps inside the radius (1.9 m from the centre).
  sDrawn.clear();
  VekMatrix eye = gMatrixIdentity;
  eye.SetTranslation(VekVector3(0.0f, 0.0f, -8.1f));
  camera.SetMatrix(eye);
  s->Render(0, 1.0f, 0);
  ASSERT_EQ(sDrawn.size(), 1u);
  EXPECT_FLOAT_EQ(sDrawn[0].viewAngle, 0.2f);

  sDrawn.clear();
  ShieldEffect* d = Build("dome");
  d->Render(0, 1.0f, 0);
  Thread::UpdateAll(0.25f, true, true);
  d->Render(0, 1.0f, 0);
  Thread::UpdateAll(1.0f, true, true);
  d->Render(0, 1.0f, 0);
  ASSERT_EQ(sDrawn.size(), 3u);
  EXPECT_FLOAT_EQ(sDrawn[0].v, 1.0f);
  EXPECT_FLOAT_EQ(sDrawn[1].v, 0.75f);
  EXPECT_FLOAT_EQ(sDrawn[2].v, 0.0f);
  for (const auto& x : sDrawn) {
    EXPECT_FLOAT_EQ(x.viewAngle, 0.3f);
    EXPECT_FLOAT_EQ(Length(x.matrix.GetXAxis()), 1.0f);
  }

  // Fixed path: the camera's axes at the appear scale, at the shield's place.
  VuvRenderer::pcSetPipelineLevel(0);
  Class("fixed", [](EffectWriter&) {});
  ShieldEffect* f = Build("fixed", {3.0f, 0.0f, -10.0f});
  Thread::UpdateAll(0.47f, true, true);
  VekMatrix turned = gMatrixIdentity;
  turned.SetRotateY(0.5f);
  camera.SetMatrix(turned);
  sDrawn.clear();
  f->Render(0, 1.0f, 0);
  ASSERT_EQ(sDrawn.size(), 1u);
  const VekMatrix& m = sDrawn[0].matrix;
  EXPECT_NEAR(Length(m.GetZAxis()), 0.53f, 1e-4f);
  EXPECT_NEAR(DotProduct(Normalize(m.GetZAxis()), turned.GetZAxis()), 1.0f, 1e-5f);
  EXPECT_EQ(VekVector3(m.GetTranslation()), VekVector3(3.0f, 0.0f, -10.0f));
  EXPECT_FLOAT_EQ(sDrawn[0].viewAngle, 0.0f);
  for (ShieldEffect* shown : {s, d, f}) delete shown;
}

// Without a shield shader (none registered here) a shield is not drawn, and each class says so
// once however many of its shields are drawn how often.
TEST_F(EffectShields, UndrawnShieldsWarnOncePerClass) {
  Class("one", [](EffectWriter&) {});
  Class("two", [](EffectWriter&) {});
  // Without the shield kind, whatever earlier tests of the process registered.
  const pcVuvShader::Registry saved = pcVuvShader::SaveRegistry();
  pcVuvShader::_Unregister(0x337519b0);
  std::vector<ShieldEffect*> shields = {Build("one"), Build("one"), Build("two")};
  LogCapture log;
  for (int frame = 0; frame < 3; ++frame) {
    for (ShieldEffect* s : shields) s->Render(0, 1.0f, 0);
  }
  for (ShieldEffect* s : shields) delete s;
  pcVuvShader::RestoreRegistry(saved);
  EXPECT_EQ(sDrawn.size(), 9u);
  int undrawn = 0;
  for (const auto& e : log.Entries()) undrawn += e.line.find("shields of a class without a shield shader") != std::string::npos;
  EXPECT_EQ(undrawn, 2);
}
