/*
 * Builds pixel shaders from blocks of key and text and checks the ARB fragment programs that come
 * out: one instance for each target block at construction, and one more for a CreateInstance call.
 * MakeShader joins key and text into the block, a log capture counts the warnings, and a name
 * counter compares the GL programs made with those deleted. The tests end by releasing their
 * shader, since its destructor is what deletes the programs.
 */
#include "port/d3d/BXIDirect3DPixelShader.h"

#include <gtest/gtest.h>

#include "port/d3d/BXProgramManager.h"
#include "tests/port/d3d/D3DDeviceFixture.h"
#include "tests/port/d3d/ShaderTestSupport.h"
#include "support/LogCapture.h"

namespace {

using PortPixelShader = D3DDeviceFixture;

// ARejectedProgramIsRecordedAndReportedOnce looks for these hex digits in the warning, so the two
// must change together.
constexpr uint32_t kKey = 0x8BADF00Du;

// ARB syntax wants a texture target such as 2D or RECT where %0 stands, so this text does not
// compile until a target has been put in.
const std::string kArbProgram =
    "!!ARBfp1.0\nTEX result.color, fragment.texcoord[0], texture[0], %0;\nEND\n";

// An "ati" section first, then the "arb" section with two target blocks.
const std::string kAtiAndArb =
    "*****ati*****\nStartOutputPass();\nEndPass();\n"
    "*****arb*****\ntgtbegin 0 = rect tgtend\ntgtbegin 0 = 2d 1 = cube tgtend\n" +
    kArbProgram;

// A new shader with one reference, made from the block of key and text.
BXIDirect3DPixelShader* MakeShader(const std::string& text, uint32_t key = kKey) {
  std::vector<uint8_t> block = ShaderBlock(key, text);
  auto* shader = BXNew<BXIDirect3DPixelShader>(block);
  return shader;
}

TEST_F(PortPixelShader, CompilesTheArbSectionForEachTargetBlock) {
  // Made before the shader, so that the programs from its constructor are counted too.
  ProgramNameCount names;
  BXIDirect3DPixelShader* shader = MakeShader(kAtiAndArb);
  ASSERT_TRUE(shader->HasProgramType());
  EXPECT_EQ(shader->GetType(), kBXPSTypeARB);
  EXPECT_EQ(shader->GetKey(), kKey);
  // The kept text begins after the target blocks and still holds %0; the targets are kept in the
  // configuration of each instance.
  EXPECT_EQ(std::string(shader->GetText().data(), shader->GetText().size()), kArbProgram);

  // Held by reference: the size check after CreateInstance sees the third instance through it.
  const auto& instances = shader->GetInstances();
  ASSERT_EQ(instances.size(), 2u);
  EXPECT_NE(instances[0].program, 0u);
  EXPECT_NE(instances[1].program, 0u);
  EXPECT_NE(instances[0].program, instances[1].program);
  EXPECT_EQ(instances[0].config[0].target, kBXTargetRect);
  EXPECT_EQ(instances[1].config[0].target, kBXTarget2D);
  EXPECT_EQ(instances[1].config[1].target, kBXTargetCube);

  // One more configuration, one more instance.
  BXPSTargetConfig projected;
  projected[0].projected = true;
  uint32_t program = shader->CreateInstance(projected);
  EXPECT_NE(program, 0u);
  ASSERT_EQ(instances.size(), 3u);
  EXPECT_EQ(instances[2].program, program);
  EXPECT_TRUE(instances[2].config == projected);
  EXPECT_EQ(names.Alive(), 3);

  // A count of 0 shows that this was the last reference, so the destructor has run before the
  // names are counted.
  EXPECT_EQ(shader->Release(), 0u);
  EXPECT_EQ(names.Alive(), 0) << "the destructor deletes every program it made";
}

TEST_F(PortPixelShader, ARejectedProgramIsRecordedAndReportedOnce) {
  LogCapture log;
  BXIDirect3DPixelShader* shader = MakeShader(
      "*****arb*****tgtbegin 0=2d tgtend tgtbegin 0=rect tgtend\n"
      "!!ARBfp1.0\nMOV result.color, x;\nEND\n");
  ASSERT_TRUE(shader->HasProgramType());
  ASSERT_EQ(shader->GetInstances().size(), 2u);
  EXPECT_EQ(shader->GetInstances()[0].program, 0u);
  EXPECT_EQ(shader->GetInstances()[1].program, 0u);
  // A failed compile is recorded with program 0, which makes three entries here, yet the three
  // failures share one warning.
  EXPECT_EQ(shader->CreateInstance(BXPSTargetConfig{}), 0u);
  EXPECT_EQ(shader->GetInstances().size(), 3u);
  EXPECT_EQ(log.Count(), 1u);
  EXPECT_TRUE(log.Contains("8BADF00D"));
  shader->Release();
}

TEST_F(PortPixelShader, WithoutAProgramTheDeviceCanRunTheShaderHasNone) {
  struct Case {
    const char* name;
    std::string text;
  };
  // The fourth case has a complete arb section; the broken header behind it is enough to leave the
  // shader without a program.
  const Case cases[] = {
      {"only an ati section", "*****ati*****\nStartOutputPass();\n"},
      {"only a d3d section", "*****d3d*****\nps_1_1\n"},
      {"an arb section without text", "*****arb*****\n\n*****ati*****\nX"},
      {"a malformed header after the arb section", "*****arb*****\n" + kArbProgram + "*****x*****"},
      {"a comment before the first header", "// pixel\n*****arb*****\n" + kArbProgram},
      {"an empty file", ""},
  };
  ProgramNameCount names;
  for (const Case& c : cases) {
    LogCapture log;
    BXIDirect3DPixelShader* shader = MakeShader(c.text);
    EXPECT_FALSE(shader->HasProgramType()) << c.name;
    EXPECT_TRUE(shader->GetInstances().empty()) << c.name;
    EXPECT_EQ(shader->CreateInstance(BXPSTargetConfig{}), 0u) << c.name;
    // Construction and the refused CreateInstance together log one warning.
    EXPECT_EQ(log.Count(), 1u) << c.name;
    shader->Release();
  }
  EXPECT_EQ(names.Alive(), 0);
}

TEST_F(PortPixelShader, ABlockShorterThanItsKeyMakesAShaderWithoutProgram) {
  LogCapture log;
  // Three bytes cannot hold the four-byte key.
  const uint8_t block[3] = {1, 2, 3};
  auto* shader = BXNew<BXIDirect3DPixelShader>(std::span<const uint8_t>(block, sizeof block));
  EXPECT_FALSE(shader->HasProgramType());
  EXPECT_EQ(log.Count(), 1u);
  shader->Release();
}

TEST_F(PortPixelShader, AShaderThatOutlivesItsDeviceLeavesTheNextDevicesProgramsAlone) {
  BXIDirect3DPixelShader* shader = MakeShader(kAtiAndArb);
  ASSERT_EQ(shader->GetInstances().size(), 2u);
  ASSERT_EQ(device->Release(), 0u);
  D3DPRESENT_PARAMETERS parameters = TestPresentParameters(kSize, kSize);
  // Cleared first, so that TearDown does not release the old device again if CreateDevice fails.
  device = nullptr;
  ASSERT_EQ(d3d->CreateDevice(0, 1, window.get(), 0, &parameters, &device), D3D_OK);

  ProgramNameCount names;
  EXPECT_EQ(shader->CreateInstance(BXPSTargetConfig{}), 0u);
  shader->Release();
  // A new context may hand out the old program names again, so deleting them here could remove
  // programs of the new device.
  EXPECT_EQ(names.DeleteCalls(), 0);
  EXPECT_EQ(names.Alive(), 0);
}

}  // namespace
