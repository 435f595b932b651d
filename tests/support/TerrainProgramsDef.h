#pragma once
// The terrain kind's definition read with a programmable pipeline, as from a level that carries
// the terrain's programs: the terrain then draws by its programs (every layer in one pass, the
// shadows it receives from the screen-space mask). Read while the pipeline level is
// programmable; the kind's fixed-function definition is built again when the scope ends.

#include "core/VekMemChunk.h"
#include "render/shaders/pcTerrainShader.h"
#include "support/ExactBuffer.h"
#include "tools/chunk/ChunkWriter.h"
#include "tools/render/ShaderDefWriter.h"

class TerrainProgramsDef {
 public:
  TerrainProgramsDef() {
    ShaderDef def;
    def.renderType = "Terrain";
    def.name = "terrain_shader.xml";
    ShaderDefPipe pipe;
    pipe.pipeline = 1;
    pipe.states = {{0, {{0, {}, -1}}, -1}};
    def.pipes = {pipe};
    ChunkWriter w;
    WriteShaderDef(w, def);
    ExactBuffer bytes(w.Data());
    VekMemChunk shdr(bytes.data(), bytes.size());
    shdr.ReadNextChild();  // RTYP
    shdr.ReadNextChild();  // NAME
    pcTerrainShader::s_shaderDef.Read(shdr);
  }
  ~TerrainProgramsDef() {
    pcTerrainShader::s_shaderDef.Reset();
    if (pcVuvShader* kind = pcVuvShader::FindFactory(pcTerrainShader::s_uiRenderTypeHash)) {
      kind->InitFixedFunctionShaderDef();
    }
  }
  TerrainProgramsDef(const TerrainProgramsDef&) = delete;
  TerrainProgramsDef& operator=(const TerrainProgramsDef&) = delete;
};
