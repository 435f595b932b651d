/*
 * Makes vertex shaders from ARB text with dcl lines and checks the parsed declarations, the drawn
 * result and the handling of rejected programs. The main test goes the whole way: text to
 * declarations and program, program to a triangle through the device's program manager, and
 * triangle to pixels read from the back buffer. Both tests count program names to show that none
 * outlives its shader.
 */
#include "port/d3d/BXIDirect3DVertexShader.h"

#include <gtest/gtest.h>

#include "port/d3d/BXVertexProgramARBManager.h"
#include "tests/port/d3d/D3DDeviceFixture.h"
#include "tests/port/d3d/ShaderTestSupport.h"
#include "support/LogCapture.h"

namespace {

using PortVertexShader = D3DDeviceFixture;

// Rows of the declaration table, by Direct3D usage; the column is the usage index, so dcl_color0
// v3 puts 3 in row 10, column 0.
constexpr uint32_t kPosition = 0;
constexpr uint32_t kColor = 10;

// Position from input register 0, colour from input register 3.
const std::string kTriangleShader =
    "*****arb*****\n"
    "dcl_position0 v0\n"
    "dcl_color0 v3\n"
    "!!ARBvp1.0\n"
    "MOV result.position, vertex.attrib[0];\n"
    "MOV result.color, vertex.attrib[3];\n"
    "END\n";

BXIDirect3DVertexShader* MakeVertexShader(const std::string& text, uint32_t key) {
  std::vector<uint8_t> block = ShaderBlock(key, text);
  auto* shader = BXNew<BXIDirect3DVertexShader>(block);
  return shader;
}

TEST_F(PortVertexShader, DeclaredInputsPlaceAndColourATriangle) {
  ProgramNameCount names;
  BXIDirect3DVertexShader* shader = MakeVertexShader(kTriangleShader, 0x00C0FFEEu);
  EXPECT_EQ(shader->GetKey(), 0x00C0FFEEu);
  EXPECT_EQ(shader->GetDecls().reg[kPosition][0], 0);
  EXPECT_EQ(shader->GetDecls().reg[kColor][0], 3);
  EXPECT_EQ(shader->GetDecls().reg[kColor][1], BXVSDecls::kNotDeclared);
  ASSERT_NE(shader->GetProgram(), 0u);

  BXVertexProgramARBManager& manager = *device->GetVertexProgramManager();
  const TestGL& gl = TestGL::Get();
  ASSERT_EQ(device->Clear(D3DCLEAR_TARGET, 0xFF202020u, 1.0f, 0), D3D_OK);
  {
    PlainDrawScope scope;
    manager.BindShader(shader->GetProgram());
    // The lower left half of the viewport, in clip coordinates, all one colour.
    gGL.Begin(GL_TRIANGLES);
    for (auto [x, y] : {std::pair{-1.0f, -1.0f}, {1.0f, -1.0f}, {-1.0f, 1.0f}}) {
      // The colour must come first: setting attribute 0 is what emits the vertex, with the other
      // attributes as they stand at that moment.
      gl.VertexAttrib4fARB(3, 51 / 255.0f, 102 / 255.0f, 153 / 255.0f, 1.0f);
      gl.VertexAttrib4fARB(0, x, y, 0.0f, 1.0f);
    }
    gGL.End();
    // Unbound here, so that the program is no longer current when the shader deletes it.
    manager.BindShader(0);
  }
  // Direct3D rows count from the top: the triangle is at the bottom left.
  const Rgba inside = {51, 102, 153, 255};
  // The clear colour 0xFF202020 has 0x20, which is 32, in each colour channel.
  const Rgba clear = {32, 32, 32, 255};
  // The long edge runs from the top left to the bottom right, so pixels with y greater than x are
  // inside. The two clear points below are these two mirrored across that edge.
  EXPECT_EQ(ReadPixel(BackBuffer(), 8, 55), inside);
  EXPECT_EQ(ReadPixel(BackBuffer(), 20, 40), inside);
  EXPECT_EQ(ReadPixel(BackBuffer(), 55, 8), clear);
  EXPECT_EQ(ReadPixel(BackBuffer(), 40, 20), clear);

  EXPECT_EQ(names.Alive(), 1);
  EXPECT_EQ(shader->Release(), 0u);
  EXPECT_EQ(names.Alive(), 0) << "the destructor deletes its program";
}

TEST_F(PortVertexShader, ARejectedProgramGivesZeroAndOneWarning) {
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"syntax error", "*****arb*****\n!!ARBvp1.0\nMOV result.position, nowhere;\nEND\n"},
      // Whatever the parse leaves is compiled: here nothing.
      {"no section header", "// vertex\n*****arb*****\n!!ARBvp1.0\nEND\n"},
  };
  ProgramNameCount names;
  for (const Case& c : cases) {
    LogCapture log;
    BXIDirect3DVertexShader* shader = MakeVertexShader(c.text, 0x12345678u);
    EXPECT_EQ(shader->GetProgram(), 0u) << c.name;
    // Neither text yields a declaration, so the table equals a default one.
    EXPECT_TRUE(shader->GetDecls() == BXVSDecls()) << c.name;
    EXPECT_EQ(log.Count(), 1u) << c.name;
    EXPECT_TRUE(log.Contains("12345678")) << c.name;
    shader->Release();
  }
  EXPECT_EQ(names.Alive(), 0);
}

}  // namespace
