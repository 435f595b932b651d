/*
 * Turns a shader definition into nested chunks and, separately, writes its programs' texts to
 * files. WriteShaderDef puts both program lists of a pipe ahead of its states, whose passes refer
 * to programs by number. List counts go through Count, so they can differ from the lists that
 * follow.
 */
#include "tools/render/ShaderDefWriter.h"

#include "tools/chunk/ChunkWriter.h"
#include <algorithm>

#include "tools/render/ProgramChunkWriter.h"

namespace {

// Any negative given means not set; 0 is a real override, so Count(0, 3) is 0 and Count(-1, 3) is
// 3.
uint32_t Count(int64_t given, size_t natural) {
  return given >= 0 ? static_cast<uint32_t>(given) : static_cast<uint32_t>(natural);
}

void WritePrograms(ChunkWriter& w, const char (&tag)[5], bool vertex,
                   const std::vector<ShaderDefProgram>& programs) {
  w.Begin(tag);
  for (const ShaderDefProgram& program : programs) WriteProgramChunk(w, vertex, program.bytecode);
  w.End();
}

void WriteState(ChunkWriter& w, const ShaderDefState& state) {
  w.Begin("STAT");
  w.Begin("INFO");
  w.U32(state.index);
  w.U32(Count(state.numPasses, state.passes.size()));
  w.End();
  for (const ShaderDefPass& pass : state.passes) {
    w.Begin("PASS");
    w.Begin("INFO");
    w.U32(pass.flags);
    w.End();
    for (const auto& [variant, program] : pass.vertex) {
      w.Begin("PVS_");
      w.U32(variant);
      w.U32(program);
      w.End();
    }
    // 0 is a valid program number, so only a negative value leaves the chunk out.
    if (pass.pixel >= 0) {
      w.Begin("PPS_");
      w.U32(static_cast<uint32_t>(pass.pixel));
      w.End();
    }
    w.End();
  }
  w.End();
}

}  // namespace

void WriteShaderDef(ChunkWriter& w, const ShaderDef& def) {
  w.Begin("SHDR");
  w.Chunk("RTYP", def.renderType);
  w.Chunk("NAME", def.name);
  w.Begin("INFO");
  w.U32(def.wanted);
  w.U8(def.support);
  w.End();
  for (const ShaderDefPipe& pipe : def.pipes) {
    // States may be sparse: indices 0 and 3 give a count of 4 although two state chunks follow.
    uint32_t numStates = 0;
    for (const ShaderDefState& state : pipe.states)
      numStates = std::max(numStates, state.index + 1);
    w.Begin("PIPE");
    w.Begin("INFO");
    w.U32(pipe.pipeline);
    w.U32(Count(pipe.numStates, numStates));
    w.U32(Count(pipe.numVertex, pipe.vertexPrograms.size()));
    w.U32(Count(pipe.numPixel, pipe.pixelPrograms.size()));
    w.End();
    WritePrograms(w, "VSP_", true, pipe.vertexPrograms);
    WritePrograms(w, "PSP_", false, pipe.pixelPrograms);
    for (const ShaderDefState& state : pipe.states) WriteState(w, state);
    w.End();
  }
  w.End();
}

bool WriteShaderDefPrograms(const std::string& folder, const ShaderDef& def) {
  bool ok = true;
  for (const ShaderDefPipe& pipe : def.pipes) {
    for (const ShaderDefProgram& p : pipe.vertexPrograms) {
      // The call stands left of && so that it still runs after an earlier failure.
      if (!p.bytecode.empty()) ok = WriteProgramFile(folder, true, p.bytecode, p.text) && ok;
    }
    for (const ShaderDefProgram& p : pipe.pixelPrograms) {
      ok = WriteProgramFile(folder, false, p.bytecode, p.text) && ok;
    }
  }
  return ok;
}
