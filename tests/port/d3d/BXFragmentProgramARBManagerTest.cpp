/*
 * Drives the ARB fragment program manager on a live device and judges it by what comes out: pixels
 * read back from the back buffer, counts of GL calls, and GL's own state. The usual path is to
 * compile a program text for a target configuration, bind the id that comes back, set constants or
 * textures, clear, draw a full quad and compare one pixel with exact bytes. The manager belongs to
 * the device, so a test deletes the programs it keeps. The call counters are created just before
 * the calls they measure.
 */
#include "port/d3d/BXFragmentProgramARBManager.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/port/d3d/D3DDeviceFixture.h"
#include "tests/port/d3d/GLCallCount.h"
#include "tests/port/d3d/ShaderTestSupport.h"

namespace {

using PortFragmentProgram = D3DDeviceFixture;

const BXString kEnvColour = "!!ARBfp1.0\nMOV result.color, program.env[0];\nEND\n";
// Reads index 2, not 0, so that a constant upload starting at another index can be checked for its
// offset.
const BXString kLocalColour = "!!ARBfp1.0\nMOV result.color, program.local[2];\nEND\n";
// The %0 stands where ARB syntax wants a texture target such as 2D or RECT. The text is not valid
// ARB code until CreateShader fills it in from entry 0 of the configuration.
const BXString kSampleZero =
    "!!ARBfp1.0\nTEX result.color, fragment.texcoord[0], texture[0], %0;\nEND\n";
// The name "nothing" is never declared, so the driver's assembler rejects the text.
const BXString kSyntaxError = "!!ARBfp1.0\nMOV result.color, nothing;\nEND\n";

// Colours whose channels are whole multiples of 1/255, so they read back exactly.
const float kBlueish[4] = {51 / 255.0f, 102 / 255.0f, 153 / 255.0f, 1.0f};
const Rgba kBlueishBytes = {51, 102, 153, 255};
const float kOrange[4] = {1.0f, 136 / 255.0f, 17 / 255.0f, 1.0f};
const Rgba kOrangeBytes = {255, 136, 17, 255};
// Differs from both test colours, so a draw that misses the probed pixel, or never happens, fails
// the comparison.
constexpr D3DCOLOR kClearBlack = 0xFF000000u;

// The cast holds because the manager is requested by the ARB type. The device must offer one, as
// the pointer is dereferenced at once.
BXFragmentProgramARBManager& Manager(IDirect3DDevice9* device) {
  return *static_cast<BXFragmentProgramARBManager*>(device->GetPixelShaderManager(kBXPSTypeARB));
}

// One texel of the colour on unit 0's target, read without filtering.
GLuint MakeTexel(GLenum target, const Rgba& colour) {
  GLuint name = 0;
  gGL.ActiveTexture(GL_TEXTURE0);
  gGL.GenTextures(1, &name);
  gGL.BindTexture(target, name);
  // GL's default minifying filter for a 2D texture expects mipmaps; with level 0 alone the texture
  // would be incomplete and not sample its colour.
  gGL.TexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  gGL.TexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  gGL.TexImage2D(target, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, colour.data());
  // The texture is still bound to its target on unit 0; the caller owns the name and deletes it.
  return name;
}

TEST_F(PortFragmentProgram, ConstantsColourTheQuadExactly) {
  BXFragmentProgramARBManager& manager = Manager(device);
  const BXPSTargetConfig config;
  uint32_t envProgram = manager.CreateShader(kEnvColour, config);
  uint32_t localProgram = manager.CreateShader(kLocalColour, config);
  ASSERT_NE(envProgram, 0u);
  ASSERT_NE(localProgram, 0u);

  manager.BindShader(envProgram);
  manager.SetGlobalConstants(0, kBlueish, 1);
  ASSERT_EQ(device->Clear(D3DCLEAR_TARGET, kClearBlack, 1.0f, 0), D3D_OK);
  {
    PlainDrawScope scope;
    PlainDrawScope::FullQuad();
  }
  EXPECT_EQ(ReadPixel(BackBuffer(), 32, 32), kBlueishBytes);
  EXPECT_EQ(ReadPixel(BackBuffer(), 0, 63), kBlueishBytes);

  // Local parameters belong to the program bound when they are set.
  manager.BindShader(localProgram);
  // Two vectors sent from index 1: the zeros land in local[1] and orange in local[2], the one the
  // program reads. A wrong start index or count would not give orange.
  const float two[8] = {0, 0, 0, 0, kOrange[0], kOrange[1], kOrange[2], kOrange[3]};
  manager.SetLocalConstants(1, two, 2);
  ASSERT_EQ(device->Clear(D3DCLEAR_TARGET, kClearBlack, 1.0f, 0), D3D_OK);
  {
    PlainDrawScope scope;
    PlainDrawScope::FullQuad();
  }
  EXPECT_EQ(ReadPixel(BackBuffer(), 32, 32), kOrangeBytes);

  manager.DeleteShader(localProgram);
  manager.DeleteShader(envProgram);
}

// Environment parameters set to what they hold already stay off the driver, the others go as
// runs of neighbours, and programs read what was set last.
TEST_F(PortFragmentProgram, EnvironmentConstantsReachTheDriverOnlyWhenChanged) {
  BXFragmentProgramARBManager& manager = Manager(device);
  // The entry point is null where the driver lacks the ranged call; parameters then go one by one,
  // which changes the expected count.
  const bool ranged = gGL.ProgramEnvParameters4fvEXT != nullptr;
  float values[4][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
  struct Step {
    const char* name;
    std::vector<int> changed;  // the parameters given a new value before the call
    int runs;
    int parameters;
  };
  // The values carry over from step to step. For "two apart", parameters 0 and 3 are not
  // neighbours: two ranged calls, or two single ones. For "two together", 1 and 2 form one run:
  // one ranged call, or two single ones.
  const Step steps[] = {{"first", {}, 1, 4},
                        {"the same again", {}, 0, 0},
                        {"one changed", {2}, 1, 1},
                        {"two apart", {0, 3}, 2, 2},
                        {"two together", {1, 2}, 1, 2}};
  for (const Step& step : steps) {
    for (int p : step.changed) values[p][3] += 1.0f;
    GLCallCount calls;
    manager.SetGlobalConstants(10, &values[0][0], 4);
    // Adding both entry points also catches a parameter sent twice, once by each.
    const int sent = calls.Of<&BXGLFunctions::ProgramEnvParameters4fvEXT>() +
                     calls.Of<&BXGLFunctions::ProgramEnvParameter4fvARB>();
    EXPECT_EQ(sent, ranged ? step.runs : step.parameters) << step.name;
  }

  const uint32_t program = manager.CreateShader(kEnvColour, BXPSTargetConfig{});
  ASSERT_NE(program, 0u);
  manager.BindShader(program);
  // The second orange changes nothing, so its upload may be skipped; the pixel must still be
  // orange.
  for (const float* colour : {kBlueish, kOrange, kOrange}) {
    manager.SetGlobalConstants(0, colour, 1);
    ASSERT_EQ(device->Clear(D3DCLEAR_TARGET, kClearBlack, 1.0f, 0), D3D_OK);
    {
      PlainDrawScope scope;
      PlainDrawScope::FullQuad();
    }
    // Compares addresses, not channel values: the loop variable points at one of the two arrays.
    EXPECT_EQ(ReadPixel(BackBuffer(), 32, 32), colour == kBlueish ? kBlueishBytes : kOrangeBytes);
  }
  manager.DeleteShader(program);
}

TEST_F(PortFragmentProgram, PlaceholderSamplesTheConfiguredTarget) {
  // Both targets of unit 0 hold a texture; the program reads the one its configuration names.
  const Rgba rectTexel = {200, 10, 30, 255};
  const Rgba flatTexel = {5, 220, 90, 255};
  GLuint rect = MakeTexel(GL_TEXTURE_RECTANGLE, rectTexel);
  // Each target of a unit has its own binding, so this leaves the rectangle texture bound. Neither
  // target is enabled, since a fragment program picks its target in the TEX instruction.
  GLuint flat = MakeTexel(GL_TEXTURE_2D, flatTexel);
  BXFragmentProgramARBManager& manager = Manager(device);

  struct Case {
    const char* name;
    uint32_t target;
    Rgba expected;
  };
  const Case cases[] = {
      {"rectangle", kBXTargetRect, rectTexel},
      {"2D", kBXTarget2D, flatTexel},
  };
  for (const Case& c : cases) {
    BXPSTargetConfig config;
    config[0].target = c.target;
    uint32_t program = manager.CreateShader(kSampleZero, config);
    ASSERT_NE(program, 0u) << c.name << ": " << manager.LastError().c_str();
    manager.BindShader(program);
    ASSERT_EQ(device->Clear(D3DCLEAR_TARGET, kClearBlack, 1.0f, 0), D3D_OK);
    {
      PlainDrawScope scope;
      // Texel 0's centre: (0.5, 0.5) both in texels (rectangle) and normalised (1x1 2D).
      PlainDrawScope::FullQuad(0.5f, 0.5f);
    }
    EXPECT_EQ(ReadPixel(BackBuffer(), 32, 32), c.expected) << c.name;
    manager.DeleteShader(program);
  }
  gGL.DeleteTextures(1, &rect);
  gGL.DeleteTextures(1, &flat);
}

TEST_F(PortFragmentProgram, RejectedProgramGivesZeroAndKeepsTheDriversMessage) {
  BXFragmentProgramARBManager& manager = Manager(device);
  ProgramNameCount names;
  EXPECT_EQ(manager.CreateShader(kSyntaxError, BXPSTargetConfig{}), 0u);
  EXPECT_FALSE(manager.LastError().empty());
  // GL reports position -1 when a program loads without error, so 0 or more marks a real place in
  // the text.
  EXPECT_GE(manager.LastErrorPosition(), 0);
  EXPECT_EQ(names.Alive(), 0) << "the rejected program's name is deleted";

  // A good program afterwards is accepted and clears the message.
  uint32_t program = manager.CreateShader(kEnvColour, BXPSTargetConfig{});
  EXPECT_NE(program, 0u);
  EXPECT_TRUE(manager.LastError().empty());
  manager.DeleteShader(program);
}

TEST_F(PortFragmentProgram, ErrorLeftPendingByAnEarlierCallDoesNotFailAGoodProgram) {
  BXFragmentProgramARBManager& manager = Manager(device);
  gGL.Enable(0x1234);  // not a capability: GL_INVALID_ENUM stays pending
  uint32_t program = manager.CreateShader(kEnvColour, BXPSTargetConfig{});
  EXPECT_NE(program, 0u) << manager.LastError().c_str();
  // GetError would still return the invalid enum here had CreateShader not consumed it.
  EXPECT_EQ(gGL.GetError(), GLenum(GL_NO_ERROR));
  manager.DeleteShader(program);
}

TEST_F(PortFragmentProgram, BindingAndDeleting) {
  BXFragmentProgramARBManager& manager = Manager(device);
  const TestGL& gl = TestGL::Get();
  ProgramNameCount names;
  uint32_t first = manager.CreateShader(kEnvColour, BXPSTargetConfig{});
  uint32_t second = manager.CreateShader(kEnvColour, BXPSTargetConfig{});
  ASSERT_NE(first, 0u);
  ASSERT_NE(second, 0u);
  EXPECT_EQ(manager.BoundShader(), 0u) << "creating binds in GL but changes no record";

  manager.BindShader(first);
  EXPECT_EQ(manager.BoundShader(), first);
  EXPECT_TRUE(gl.IsEnabled(GL_FRAGMENT_PROGRAM_ARB));
  GLint bound = 0;
  // Asks GL rather than the manager, which also shows that the manager's id is the GL program name
  // itself.
  gl.GetProgramivARB(GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_BINDING_ARB, &bound);
  EXPECT_EQ(GLuint(bound), first);

  // 0 deletes nothing and leaves the binding alone.
  manager.DeleteShader(0);
  EXPECT_EQ(names.DeleteCalls(), 0);
  EXPECT_EQ(manager.BoundShader(), first);
  EXPECT_TRUE(gl.IsEnabled(GL_FRAGMENT_PROGRAM_ARB));

  // Another program than the bound one: deleted, the binding stays.
  manager.DeleteShader(second);
  EXPECT_EQ(names.Alive(), 1);
  EXPECT_EQ(manager.BoundShader(), first);
  EXPECT_TRUE(gl.IsEnabled(GL_FRAGMENT_PROGRAM_ARB));

  // The bound program: the target is disabled first.
  manager.DeleteShader(first);
  EXPECT_EQ(names.Alive(), 0);
  EXPECT_EQ(manager.BoundShader(), 0u);
  EXPECT_FALSE(gl.IsEnabled(GL_FRAGMENT_PROGRAM_ARB));
}

}  // namespace
