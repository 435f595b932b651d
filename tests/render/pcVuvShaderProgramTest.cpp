#include "render/pcVuvShaderProgram.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tools/chunk/ChunkWriter.h"
#include "core/VekMemChunk.h"
#include "port/d3d/BXIDirect3DPixelShader.h"
#include "port/d3d/BXIDirect3DVertexShader.h"
#include "tests/port/d3d/D3DDeviceFixture.h"
#include "tools/render/ProgramChunkWriter.h"
#include "support/ExactBuffer.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace {

const std::string kVertexText =
    "*****arb*****\n"
    "dcl_position0 v0\n"
    "!!ARBvp1.0\nMOV result.position, vertex.attrib[0];\nEND\n";
const std::string kPixelText =
    "*****arb*****\ntgtbegin 0 = 2d tgtend\n"
    "!!ARBfp1.0\nTEX result.color, fragment.texcoord[0], texture[0], %0;\nEND\n";

// The test runs in a fresh data folder as the current folder, as the program does.
class InDataFolder {
 public:
  InDataFolder() {
    char* here = ::getcwd(nullptr, 0);
    mPrevious = here ? here : ".";
    std::free(here);
    EXPECT_EQ(::chdir(folder.Path().c_str()), 0);
  }
  ~InDataFolder() { EXPECT_EQ(::chdir(mPrevious.c_str()), 0); }
  TempFolder folder;

 private:
  std::string mPrevious;
};

// One program chunk read back through a memory chunk.
template <class Handle>
Handle* ReadChunk(bool vertex, const std::vector<uint8_t>& bytecode) {
  ChunkWriter w;
  WriteProgramChunk(w, vertex, bytecode);
  ExactBuffer bytes(w.Data());
  VekMemChunk chunk(bytes.data(), bytes.size());
  return Handle::Read(chunk);
}

TEST(RenderShaderProgram, FileNamesAndTheTextBlock) {
  // The standard reflected CRC-32 ("123456789" checks as 0xCBF43926).
  const std::string check = "123456789";
  EXPECT_EQ(
      vuv::program::ProgramCrc({reinterpret_cast<const uint8_t*>(check.data()), check.size()}),
      0xCBF43926u);
  EXPECT_EQ(vuv::program::ProgramFileName(true, 0xABCu), "shaders/VS_00000ABC.txt");
  EXPECT_EQ(vuv::program::ProgramFileName(false, 0xdeadbeefu), "shaders/PS_DEADBEEF.txt");

  InDataFolder data;
  const std::vector<uint8_t> bytecode = {1, 2, 3, 4, 5};
  ASSERT_TRUE(WriteProgramFile(data.folder.Path(), true, bytecode, std::string(30000, 'x')));
  std::vector<uint8_t> block;
  const uint32_t crc = vuv::program::ProgramCrc(bytecode);
  ASSERT_TRUE(vuv::program::ReadProgramBlock(true, crc, block));
  ASSERT_EQ(block.size(), 4u + 20476u + 1u);  // key, the cut text, its NUL
  EXPECT_EQ(block[0] | block[1] << 8 | block[2] << 16 | uint32_t(block[3]) << 24, crc);
  EXPECT_EQ(block[4 + 20475], 'x');
  EXPECT_EQ(block.back(), 0);
}

// Refusals: no file (a warning, a handle without a shader), no bytecode in a vertex chunk (no
// file looked for), a chunk shorter than its count (no handle).
TEST(RenderShaderProgram, MissingFilesEmptyAndTruncatedChunks) {
  InDataFolder data;
  LogCapture log;
  pcVuvVertexShader* missing = ReadChunk<pcVuvVertexShader>(true, {9, 9, 9});
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(missing->GetShader(), nullptr);
  EXPECT_EQ(log.Count(), 1u);
  EXPECT_TRUE(log.Contains("shaders/VS_"));
  delete missing;

  pcVuvVertexShader* empty = ReadChunk<pcVuvVertexShader>(true, {});
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->GetShader(), nullptr);
  EXPECT_EQ(log.Count(), 1u);
  delete empty;

  ChunkWriter w;
  w.Begin("VS__");
  w.U32(100);  // a count beyond the chunk
  w.U32(0);
  w.End();
  ExactBuffer bytes(w.Data());
  VekMemChunk chunk(bytes.data(), bytes.size());
  EXPECT_EQ(pcVuvVertexShader::Read(chunk), nullptr);
  EXPECT_EQ(log.Count(), 2u);
}

using RenderShaderProgramDevice = D3DDeviceFixture;

// Chunks whose files hold ARB programs compile on the device, found by a name in another
// case as well.
TEST_F(RenderShaderProgramDevice, ChunksWithArbFilesCompile) {
  InDataFolder data;
  const std::vector<uint8_t> vsCode = {0x00, 0x01, 0xFE, 0xFF};
  const std::vector<uint8_t> psCode = {0x42};
  ASSERT_TRUE(WriteProgramFile(data.folder.Path(), true, vsCode, kVertexText));
  ASSERT_TRUE(WriteProgramFile(data.folder.Path(), false, psCode, kPixelText));
  ASSERT_EQ(::rename("shaders", "SHADERS"), 0);

  pcVuvVertexShader* vs = ReadChunk<pcVuvVertexShader>(true, vsCode);
  pcVuvPixelShader* ps = ReadChunk<pcVuvPixelShader>(false, psCode);
  ASSERT_TRUE(vs && vs->GetShader() && ps && ps->GetShader());
  EXPECT_EQ(vs->GetShader()->GetKey(), vuv::program::ProgramCrc(vsCode));
  EXPECT_NE(vs->GetShader()->GetProgram(), 0u);
  ASSERT_TRUE(ps->GetShader()->HasProgramType());
  EXPECT_NE(ps->GetShader()->CreateInstance(BXPSTargetConfig{}), 0u);
  delete vs;
  delete ps;
}

}  // namespace
