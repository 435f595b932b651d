#include "render/shaders/pcVuvShader.h"

#include "core/VekError.h"
#include "core/VekNotBuilt.h"

uint32_t pcVuvShaderDef::s_IDCount = 0;
uint32_t pcVuvShader::s_registryKeys[kRegistrySlots] = {};
pcVuvShader* pcVuvShader::s_registryValues[kRegistrySlots] = {};
uint32_t pcVuvShader::s_registryCount = 0;

uint32_t pcVuvShaderDef::AddState(const std::vector<uint32_t>& passFlags) {
  State state;
  state.id = s_IDCount++;
  for (uint32_t flags : passFlags) state.passes.push_back({flags});
  mStates.push_back(std::move(state));
  return static_cast<uint32_t>(mStates.size() - 1);
}

uint32_t pcVuvShaderDef::GetID(uint32_t state) const {
  return state < mStates.size() ? mStates[state].id : 0;
}

uint32_t pcVuvShaderDef::GetNumPasses(uint32_t state) const {
  return state < mStates.size() ? static_cast<uint32_t>(mStates[state].passes.size()) : 0;
}

uint32_t pcVuvShaderDef::GetPassFlags(uint32_t state, uint32_t pass) const {
  if (state >= mStates.size() || pass >= mStates[state].passes.size()) return 0;
  return mStates[state].passes[pass].flags;
}

void pcVuvShaderDef::LoadVertexAndPixelShader(uint32_t, uint32_t, uint32_t) const {}

void pcVuvShader::_BindPipeline(GetStateFunc getState, BeginEndFunc begin, BeginEndFunc end,
                                RenderFunc render) {
  GetState = getState;
  Begin = begin;
  End = end;
  Render = render;
}

uint32_t pcVuvShader::CallGetState(const RenderItem* item) const { return (this->*GetState)(item); }
void pcVuvShader::CallBegin(uint32_t state, uint32_t pass) const { (this->*Begin)(state, pass); }
void pcVuvShader::CallEnd(uint32_t state, uint32_t pass) const { (this->*End)(state, pass); }
void pcVuvShader::CallRender(const RenderItem* item, uint32_t pass) const {
  (this->*Render)(item, pass);
}

// Open addressing from slot hash & 255 downward, wrapping from 0 to 255.
pcVuvShader* pcVuvShader::FindFactory(uint32_t renderTypeHash) {
  if (renderTypeHash == 0) return nullptr;
  uint32_t slot = renderTypeHash & (kRegistrySlots - 1);
  for (uint32_t probes = 0; probes < kRegistrySlots; ++probes) {
    if (s_registryKeys[slot] == renderTypeHash) return s_registryValues[slot];
    if (s_registryKeys[slot] == 0) return nullptr;
    slot = (slot + kRegistrySlots - 1) & (kRegistrySlots - 1);
  }
  return nullptr;
}

int pcVuvShader::_Register(uint32_t renderTypeHash, pcVuvShader* factory) {
  VEK_FAIL_COND_V(renderTypeHash == 0 || !factory, -1, "shader kind without hash or factory");
  uint32_t slot = renderTypeHash & (kRegistrySlots - 1);
  for (uint32_t probes = 0; probes < kRegistrySlots; ++probes) {
    if (s_registryKeys[slot] == 0) {
      s_registryKeys[slot] = renderTypeHash;
      s_registryValues[slot] = factory;
      return static_cast<int>(++s_registryCount);
    }
    slot = (slot + kRegistrySlots - 1) & (kRegistrySlots - 1);
  }
  VEK_ERROR("shader kind table is full, kind 0x%08x refused", renderTypeHash);
  return -1;
}

void pcVuvShader::_Unregister(uint32_t renderTypeHash) {
  // Rebuilds the table without the kind, so that probe chains stay whole.
  uint32_t keys[kRegistrySlots];
  pcVuvShader* values[kRegistrySlots];
  uint32_t count = 0;
  for (uint32_t slot = 0; slot < kRegistrySlots; ++slot) {
    if (s_registryKeys[slot] != 0 && s_registryKeys[slot] != renderTypeHash) {
      keys[count] = s_registryKeys[slot];
      values[count++] = s_registryValues[slot];
    }
    s_registryKeys[slot] = 0;
    s_registryValues[slot] = nullptr;
  }
  s_registryCount = 0;
  for (uint32_t i = 0; i < count; ++i) _Register(keys[i], values[i]);
}

pcVuvShader* pcVuvShader::Create(uint32_t renderTypeHash, uint32_t vertexFormat,
                                 const uint32_t* textureHashes, uint32_t numTextures,
                                 uint32_t flags, const VuvColor& color0, const VuvColor& color1) {
  const pcVuvShader* factory = FindFactory(renderTypeHash);
  if (!factory) return nullptr;
  return factory->_Create(vertexFormat, textureHashes, numTextures, flags, color0, color1);
}

void pcVuvShader::Init() {
  pcVuvShaderDef::s_IDCount = 0;
  for (uint32_t slot = 0; slot < kRegistrySlots; ++slot) {
    if (s_registryKeys[slot] == 0) continue;
    s_registryValues[slot]->_StaticInit();
    s_registryValues[slot]->InitFixedFunctionShaderDef();
  }
}

void pcVuvShader::Cleanup() {
  for (uint32_t slot = 0; slot < kRegistrySlots; ++slot) {
    if (s_registryKeys[slot] == 0) continue;
    if (pcVuvShaderDef* def = s_registryValues[slot]->GetShaderDef()) def->Reset();
  }
  pcVuvShaderDef::s_IDCount = 0;
}

void pcVuvShader::Read(VekFileChunk&) { VEK_NOT_BUILT("pcVuvShader::Read"); }
