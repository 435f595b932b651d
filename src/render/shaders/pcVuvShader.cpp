/*
 * Keeps a table of shader kinds by name hash and, for each kind, a definition made of states,
 * passes and vertex and pixel programs. Init() sets up the registered kinds and builds the
 * fixed-function definitions; the others are filled when Read() walks a SHDR chunk down to the
 * kind's definition. A shader bound before its definition is read gets null pipeline functions and
 * waits in the definition's list, and the definition binds it again once read. From then on the
 * Call functions go through the member pointers that fit the definition's pipeline. The registry
 * and the state id counter are statics used without a lock.
 */
#include "render/shaders/pcVuvShader.h"

#include <algorithm>

#include "core/VekError.h"
#include "core/VekFileChunk.h"
#include "core/VekHash.h"
#include "core/VekMemChunk.h"
#include "render/VuvRenderer.h"
#include "render/pcVuvShaderProgram.h"
#include "render/pcVuvVertexFormat.h"
#include "render/shaders/pcVuvShaderDefFormat.h"

using namespace vuv::shdr;

namespace {

// Asked for anew at each use, so a definition is judged by the render caps of that moment. At 0 no
// program data is read.
uint32_t PipelineLevel() { return VuvRenderer::pcGetRenderCaps().pipeline; }

// Where a lighting variant stands, or would stand, in a pass's table ordered by variant.
template <class Entries>
auto VariantSlot(Entries& entries, uint32_t variant) {
  // Gives the first entry whose variant is not below the one asked for. That may be end() or a
  // different variant, so callers must compare the key before using the entry.
  return std::lower_bound(entries.begin(), entries.end(), variant,
                          [](const auto& entry, uint32_t v) { return entry.first < v; });
}

}  // namespace

// ---- pcVuvShaderDef ----

uint32_t pcVuvShaderDef::s_IDCount = 0;

pcVuvShaderDef::pcVuvShaderDef() = default;
// A null name gives hash 0, which marks a definition built in code: Init() builds it at every
// pipeline level and Read() refuses data for it.
pcVuvShaderDef::pcVuvShaderDef(const char* name) : mNameHash(name ? VekHash(name).Get() : 0) {}
pcVuvShaderDef::~pcVuvShaderDef() { Reset(); }

// Passes hold bare pointers into the program lists, so states and programs must go together. The
// support rule and the waiting shaders are kept, because a new pipeline may be filled in right
// afterwards.
void pcVuvShaderDef::FreeContents() {
  mStates.clear();
  mVertexPrograms.clear();
  mPixelPrograms.clear();
  mPipeline = 0;
}

// Shaders that were waiting lose their place and are not bound by a later Read(). They have to
// call Bind() again to get back in the list.
void pcVuvShaderDef::Reset() {
  FreeContents();
  mSupport = 0;
  for (pcVuvShader* shader : mWaiting) shader->mWaitingOn = nullptr;
  mWaiting.clear();
}

// A shader waits on one definition at a time, and its mWaitingOn always names the list it stands
// in. Adding it twice does nothing, and adding it elsewhere first takes it off the old list, so
// Read() binds it once.
void pcVuvShaderDef::AddWaiting(pcVuvShader* shader) {
  if (shader->mWaitingOn == this) return;
  if (shader->mWaitingOn) shader->mWaitingOn->RemoveWaiting(shader);
  mWaiting.push_back(shader);
  shader->mWaitingOn = this;
}

void pcVuvShaderDef::RemoveWaiting(pcVuvShader* shader) {
  auto it = std::find(mWaiting.begin(), mWaiting.end(), shader);
  if (it == mWaiting.end()) return;
  mWaiting.erase(it);
  shader->mWaitingOn = nullptr;
}

// The table must hold numStates entries. Pipeline 0 makes LoadVertexAndPixelShader unload both
// programs, and a pass count above kMaxPasses is cut down to it.
void pcVuvShaderDef::InitFixedFunction(uint32_t support, uint32_t numStates,
                                       const FixedFunctionStateT* table) {
  FreeContents();
  mSupport = support;
  mPipeline = 0;
  mStates.resize(numStates);
  for (uint32_t i = 0; i < numStates; ++i) {
    State& state = mStates[i];
    state.id = ++s_IDCount;
    state.numPasses = std::min(table[i].numPasses, kMaxPasses);
    for (uint32_t p = 0; p < state.numPasses; ++p) state.passes[p].flags = table[i].passFlags[p];
  }
}

uint32_t pcVuvShaderDef::AddState(const std::vector<uint32_t>& passFlags) {
  State state;
  // Counting before assigning makes the first id 1, which leaves 0 free for GetID() to mean that
  // there is no such state.
  state.id = ++s_IDCount;
  state.numPasses = static_cast<uint32_t>(std::min<size_t>(passFlags.size(), kMaxPasses));
  for (uint32_t p = 0; p < state.numPasses; ++p) state.passes[p].flags = passFlags[p];
  mStates.push_back(std::move(state));
  // The new state is the last one, so its index is the size less one. Passes past kMaxPasses were
  // dropped above.
  return static_cast<uint32_t>(mStates.size() - 1);
}

uint32_t pcVuvShaderDef::GetID(uint32_t state) const {
  return state < mStates.size() ? mStates[state].id : 0;
}

uint32_t pcVuvShaderDef::GetNumPasses(uint32_t state) const {
  return state < mStates.size() ? mStates[state].numPasses : 0;
}

uint32_t pcVuvShaderDef::GetPassFlags(uint32_t state, uint32_t pass) const {
  if (state >= mStates.size() || pass >= mStates[state].numPasses) return 0;
  return mStates[state].passes[pass].flags;
}

const pcVuvVertexShader* pcVuvShaderDef::GetVertexProgram(uint32_t state, uint32_t pass,
                                                          uint32_t variant) const {
  if (state >= mStates.size() || pass >= mStates[state].numPasses) return nullptr;
  const Pass& p = mStates[state].passes[pass];
  auto it = VariantSlot(p.vertex, variant);
  // A variant the data did not name gives null; no neighbouring variant stands in for it.
  return it != p.vertex.end() && it->first == variant ? it->second : nullptr;
}

const pcVuvPixelShader* pcVuvShaderDef::GetPixelProgram(uint32_t state, uint32_t pass) const {
  if (state >= mStates.size() || pass >= mStates[state].numPasses) return nullptr;
  return mStates[state].passes[pass].pixel;
}

const pcVuvVertexShader* pcVuvShaderDef::GetVertexProgramByIndex(uint32_t index) const {
  return index < mVertexPrograms.size() ? mVertexPrograms[index].get() : nullptr;
}

void pcVuvShaderDef::LoadVertexAndPixelShader(uint32_t state, uint32_t pass,
                                              uint32_t variant) const {
  // Fixed-function passes need both programs unloaded, or those of the previous draw would stay in
  // force.
  if (mPipeline == 0) {
    VuvRenderer::pcLoadVertexShader(nullptr);
    VuvRenderer::pcLoadPixelShader(nullptr);
    return;
  }
  VuvRenderer::pcLoadVertexShader(GetVertexProgram(state, pass, variant));
  VuvRenderer::pcLoadPixelShader(GetPixelProgram(state, pass));
}

bool pcVuvShaderDef::HasVertexFormatSupport(uint32_t f) const {
  // Each 2-bit field: 0 the feature must be absent, 1 present, 2 or 3 either.
  const bool present[3] = {(f & RVF_WEIGHTMASK) != 0, (f & (RVF_COLOR | RVF_LIGHTINGCOLOR)) != 0,
                           (f & RVF_TEXMASK) != 0};
  // For example, support 0x21 is 10 00 01 in binary: the lowest field, 1, demands weights; the
  // middle one, 0, forbids both kinds of colour; the top one, 2, takes vertices with or without
  // texture coordinates.
  for (uint32_t field = 0; field < 3; ++field) {
    const uint32_t rule = (mSupport >> (2 * field)) & 3;
    if ((rule == 0 && present[field]) || (rule == 1 && !present[field])) return false;
  }
  // One vertex format has to serve the whole definition, so the flags of every pass in every state
  // are joined before the test.
  uint32_t anyPassFlags = 0;
  for (const State& state : mStates) {
    for (uint32_t p = 0; p < state.numPasses; ++p) anyPassFlags |= state.passes[p].flags;
  }
  // If some pass has 0x80, a format with normals must also have tangents; if only 0x40 is set,
  // normals alone are enough. Without normals either bit rules the format out, even if it has
  // tangents.
  if (f & RVF_NORMAL) return (f & RVF_TANGENTS) || !(anyPassFlags & 0x80);
  return !(anyPassFlags & 0xC0);
}

void pcVuvShaderDef::Read(VekMemChunk& shdr) {
  // An unnamed definition is its kind's own fixed-function one at every pipeline level: level
  // data cannot replace it.
  if (mNameHash == 0) {
    VEK_WARN("SHDR for a shader kind whose definition is built in; skipped");
    return;
  }
  // The INFO child has to come before the PIPE children, as each PIPE is judged by the value read
  // so far. Without an INFO it stays 0.
  uint32_t wanted = 0;
  while (shdr.HasNextChild()) {
    VekMemChunk child = shdr.ReadNextChild();
    if (child.GetId() == kTagINFO) {
      wanted = child.Read32();
      // The mask keeps the three 2-bit fields that HasVertexFormatSupport reads.
      const uint32_t support = child.Read8() & 0x3F;
      if (child.Failed()) {
        VEK_WARN("shader definition 0x%08x: truncated INFO", mNameHash);
        continue;
      }
      mSupport = support;
    } else if (child.GetId() == kTagPIPE) {
      // True also covers a pipeline passed over for this device, which leaves an earlier accepted
      // one in place. False means bad data, and everything is freed so that no half-filled
      // definition is drawn.
      if (!ReadPipeline(child, wanted)) FreeContents();
    }
  }
  if (!IsRead()) return;
  // Bind() may not add the shader again: the definition is read now.
  std::vector<pcVuvShader*> waiting;
  waiting.swap(mWaiting);
  for (pcVuvShader* shader : waiting) {
    // Must be cleared before Bind(): the shader has already left the list, and a stale pointer
    // would make a later AddWaiting() return without adding it.
    shader->mWaitingOn = nullptr;
    shader->Bind();
  }
}

// Fills the definition from one PIPE chunk, whose INFO must come first. States refer to programs
// by index and are refused if the program is not loaded yet, so the program chunks have to precede
// the states that use them.
bool pcVuvShaderDef::ReadPipeline(VekMemChunk& pipe, uint32_t wanted) {
  bool accepted = false;
  uint32_t numVertexRead = 0;
  uint32_t numPixelRead = 0;
  while (pipe.HasNextChild()) {
    VekMemChunk child = pipe.ReadNextChild();
    const uint32_t id = child.GetId();
    if (id == kTagINFO) {
      const uint32_t p = child.Read32();
      const uint32_t level = PipelineLevel();
      // Level 1 takes pipelines 0 and 1, level 2 just the wanted one: with wanted 1, a PIPE for 2
      // is passed over. This is no error, hence true.
      if (level == 0 || (level == 1 && p >= 2) || (level == 2 && p != wanted)) return true;
      const uint32_t numStates = child.Read32();
      const uint32_t numVertex = child.Read32();
      const uint32_t numPixel = child.Read32();
      const uint64_t bytes = pipe.GetSize();
      VEK_FAIL_COND_V(child.Failed() || accepted, false,
                      "shader definition 0x%08x: truncated or second PIPE INFO", mNameHash);
      // The counts come from the data and size the allocations below, so they are first held
      // against what the chunk could contain. The sums and products are made in 64 bits because
      // large counts would wrap in 32 and pass the test.
      VEK_FAIL_COND_V(uint64_t{numStates} * kMinStateBytes > bytes ||
                          (uint64_t{numVertex} + numPixel) * kMinProgramBytes > bytes,
                      false, "shader definition 0x%08x: PIPE counts %u/%u/%u exceed its %u bytes",
                      mNameHash, numStates, numVertex, numPixel, pipe.GetSize());
      // An accepted pipeline replaces whatever an earlier one (or an earlier "SHDR") held.
      FreeContents();
      // Has to follow FreeContents(), which sets the pipeline back to 0.
      mPipeline = p;
      mStates.resize(numStates);
      mVertexPrograms.resize(numVertex);
      mPixelPrograms.resize(numPixel);
      accepted = true;
      continue;
    }
    if (id != kTagVSP && id != kTagPSP && id != kTagSTAT) continue;
    VEK_FAIL_COND_V(!accepted, false, "shader definition 0x%08x: PIPE child before its INFO",
                    mNameHash);
    if (id == kTagSTAT) {
      // The result is ignored on purpose of scope: a bad STAT leaves its own slot as it was, while
      // the other states and the programs stay usable.
      ReadState(child);
      continue;
    }
    const bool vertex = id == kTagVSP;
    // The counters live outside the chunk loop, so programs spread over several chunks of one type
    // go on filling the slots in file order.
    uint32_t& numRead = vertex ? numVertexRead : numPixelRead;
    const uint32_t numSlots = vertex ? GetNumVertexPrograms() : GetNumPixelPrograms();
    while (child.HasNextChild()) {
      VekMemChunk program = child.ReadNextChild();
      if (program.GetId() != (vertex ? kTagVS : kTagPS)) continue;
      VEK_FAIL_COND_V(numRead >= numSlots, false,
                      "shader definition 0x%08x: more programs than the PIPE counts", mNameHash);
      if (vertex) {
        mVertexPrograms[numRead].reset(pcVuvVertexShader::Read(program));
        // One bad program rejects the whole pipeline, unlike a bad state.
        VEK_FAIL_COND_V(!mVertexPrograms[numRead], false,
                        "shader definition 0x%08x: bad vertex program %u", mNameHash, numRead);
      } else {
        mPixelPrograms[numRead].reset(pcVuvPixelShader::Read(program));
        VEK_FAIL_COND_V(!mPixelPrograms[numRead], false,
                        "shader definition 0x%08x: bad pixel program %u", mNameHash, numRead);
      }
      ++numRead;
    }
  }
  return true;
}

bool pcVuvShaderDef::ReadState(VekMemChunk& stat) {
  // The state is built aside and stored only when the whole "STAT" is sound.
  State state;
  uint32_t index = 0;
  bool haveInfo = false;
  // Index of the pass being filled, -1 before the first. Each pass INFO moves it on: with two
  // passes it goes to 0 and then 1, a third INFO makes it 2 and is refused, and the final check
  // wants cursor + 1 to be 2.
  int cursor = -1;
  while (stat.HasNextChild()) {
    VekMemChunk child = stat.ReadNextChild();
    if (child.GetId() == kTagINFO) {
      index = child.Read32();
      state.numPasses = child.Read32();
      VEK_FAIL_COND_V(child.Failed() || haveInfo, false,
                      "shader definition 0x%08x: truncated or second STAT INFO", mNameHash);
      VEK_FAIL_COND_V(index >= mStates.size(), false, "shader definition 0x%08x: state %u of %u",
                      mNameHash, index, GetNumStates());
      // Must hold before any pass is read, since numPasses is the bound for indexing the state's
      // passes.
      VEK_FAIL_COND_V(state.numPasses < 1 || state.numPasses > kMaxPasses, false,
                      "shader definition 0x%08x: state %u has %u passes", mNameHash, index,
                      state.numPasses);
      haveInfo = true;
      continue;
    }
    if (child.GetId() != kTagPASS) continue;
    VEK_FAIL_COND_V(!haveInfo, false, "shader definition 0x%08x: PASS before the STAT INFO",
                    mNameHash);
    while (child.HasNextChild()) {
      VekMemChunk part = child.ReadNextChild();
      const uint32_t id = part.GetId();
      if (id == kTagINFO) {
        ++cursor;
        VEK_FAIL_COND_V(static_cast<uint32_t>(cursor) >= state.numPasses, false,
                        "shader definition 0x%08x: state %u has more than %u passes", mNameHash,
                        index, state.numPasses);
        Pass& pass = state.passes[cursor];
        pass = Pass{};
        pass.flags = part.Read32();
        VEK_FAIL_COND_V(part.Failed(), false, "shader definition 0x%08x: truncated PASS INFO",
                        mNameHash);
        continue;
      }
      if (id != kTagPVS && id != kTagPPS) continue;
      VEK_FAIL_COND_V(cursor < 0, false, "shader definition 0x%08x: PASS without INFO first",
                      mNameHash);
      Pass& pass = state.passes[cursor];
      if (id == kTagPVS) {
        const uint32_t variant = part.Read32();
        const uint32_t program = part.Read32();
        // The null test catches an index within the count whose program has not been read yet.
        VEK_FAIL_COND_V(part.Failed() || variant >= kNumVariants ||
                            program >= mVertexPrograms.size() || !mVertexPrograms[program],
                        false, "shader definition 0x%08x: bad vertex program %u for variant %u",
                        mNameHash, program, variant);
        // Only the variants named take room: a pass costs what its data holds.
        const pcVuvVertexShader* vs = mVertexPrograms[program].get();
        // Inserting at the found slot keeps the entries ordered by variant, which the binary
        // search in GetVertexProgram relies on. A variant named twice keeps the later program.
        auto it = VariantSlot(pass.vertex, variant);
        if (it != pass.vertex.end() && it->first == variant) {
          it->second = vs;
        } else {
          pass.vertex.insert(it, {variant, vs});
        }
      } else {
        const uint32_t program = part.Read32();
        VEK_FAIL_COND_V(
            part.Failed() || program >= mPixelPrograms.size() || !mPixelPrograms[program], false,
            "shader definition 0x%08x: bad pixel program %u", mNameHash, program);
        pass.pixel = mPixelPrograms[program].get();
      }
    }
  }
  VEK_FAIL_COND_V(!haveInfo, false, "shader definition 0x%08x: STAT without INFO", mNameHash);
  VEK_FAIL_COND_V(static_cast<uint32_t>(cursor + 1) != state.numPasses, false,
                  "shader definition 0x%08x: state %u has %d of %u passes", mNameHash, index,
                  cursor + 1, state.numPasses);
  // The id is taken only after all checks, so a refused STAT uses none up. A state that replaces
  // an earlier one at the same index gets a fresh id.
  state.id = ++s_IDCount;
  mStates[index] = std::move(state);
  return true;
}

// ---- pcVuvShader ----

uint32_t pcVuvShader::s_registryKeys[kRegistrySlots] = {};
pcVuvShader* pcVuvShader::s_registryValues[kRegistrySlots] = {};
uint32_t pcVuvShader::s_registryCount = 0;

// Without this the definition would call Bind() on a destroyed shader when its data arrives.
pcVuvShader::~pcVuvShader() {
  if (mWaitingOn) mWaitingOn->RemoveWaiting(this);
}

void pcVuvShader::_BindPipeline(GetStateFunc getState, BeginEndFunc begin, BeginEndFunc end,
                                RenderFunc render) {
  GetState = getState;
  Begin = begin;
  End = end;
  Render = render;
}

// Chooses the functions for the pipeline the definition holds, or for pipeline 0 if the kind has
// no definition. Until a definition is read at a level above 0, all four pointers are null and the
// Call functions must not be used.
void pcVuvShader::_BindPipeline(const PipelineTables& tables) {
  const uint32_t level = PipelineLevel();
  pcVuvShaderDef* def = GetShaderDef();
  if (level != 0 && def && !def->IsRead()) {
    _BindPipeline(nullptr, nullptr, nullptr, nullptr);
    def->AddWaiting(this);
    return;
  }
  const uint32_t pipeline = def ? def->GetPipeline() : 0;
  for (int p = 2; p >= 0; --p) {
    // Only an exact match is bound, with no fallback to a lower pipeline: at level 2 with a
    // definition for pipeline 1, entry 2 is skipped and entry 1 taken. If none fits, the pointers
    // stay as they were.
    if (static_cast<uint32_t>(p) > level || !tables.render[p] ||
        static_cast<uint32_t>(p) != pipeline) {
      continue;
    }
    _BindPipeline(tables.getState[p], tables.begin[p], tables.end[p], tables.render[p]);
    return;
  }
}

uint32_t pcVuvShader::CallGetState(const RenderItem* item) const { return (this->*GetState)(item); }
void pcVuvShader::CallBegin(uint32_t state, uint32_t pass) const { (this->*Begin)(state, pass); }
void pcVuvShader::CallEnd(uint32_t state, uint32_t pass) const { (this->*End)(state, pass); }
void pcVuvShader::CallRender(const RenderItem* item, uint32_t pass) const {
  (this->*Render)(item, pass);
}

// Goes on from where Read() stopped in the same chunk. The NAME child only marks the place: its
// text is not compared, and the definition reads the children after it. Without a NAME nothing is
// read.
void pcVuvShader::_Read(VekMemChunk& shdr) {
  pcVuvShaderDef* def = GetShaderDef();
  while (shdr.HasNextChild()) {
    VekMemChunk child = shdr.ReadNextChild();
    if (child.GetId() != kTagNAME) continue;
    if (def) def->Read(shdr);
    return;
  }
}

// Open addressing from slot hash & 255 downward, wrapping from 0 to 255.
pcVuvShader* pcVuvShader::FindFactory(uint32_t renderTypeHash) {
  // Key 0 marks an empty slot, so it can never name a kind.
  if (renderTypeHash == 0) return nullptr;
  uint32_t slot = renderTypeHash & (kRegistrySlots - 1);
  for (uint32_t probes = 0; probes < kRegistrySlots; ++probes) {
    if (s_registryKeys[slot] == renderTypeHash) return s_registryValues[slot];
    // An empty slot ends the chain, because _Register would have put the kind here or earlier.
    if (s_registryKeys[slot] == 0) return nullptr;
    slot = (slot + kRegistrySlots - 1) & (kRegistrySlots - 1);
  }
  return nullptr;
}

// Returns the number of kinds now registered, or -1 on refusal. Hashes are not compared with those
// present: one registered twice takes a second slot, and FindFactory returns whichever comes first
// in the chain.
int pcVuvShader::_Register(uint32_t renderTypeHash, pcVuvShader* factory) {
  VEK_FAIL_COND_V(renderTypeHash == 0 || !factory, -1, "shader kind without hash or factory");
  uint32_t slot = renderTypeHash & (kRegistrySlots - 1);
  for (uint32_t probes = 0; probes < kRegistrySlots; ++probes) {
    if (s_registryKeys[slot] == 0) {
      s_registryKeys[slot] = renderTypeHash;
      s_registryValues[slot] = factory;
      return static_cast<int>(++s_registryCount);
    }
    // Steps down one slot; from slot 0 this is (0 + 256 - 1) & 255 = 255.
    slot = (slot + kRegistrySlots - 1) & (kRegistrySlots - 1);
  }
  VEK_ERROR("shader kind table is full, kind 0x%08x refused", renderTypeHash);
  return -1;
}

// Say two kinds both start at slot 5 and the second sits in 4. Blanking slot 5 alone would end the
// search there and lose the second, so the remaining kinds are taken out and registered again.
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

// Copies the factory pointers, not the factories, so these must still exist when RestoreRegistry
// puts the table back.
pcVuvShader::Registry pcVuvShader::SaveRegistry() {
  Registry r;
  std::copy(std::begin(s_registryKeys), std::end(s_registryKeys), r.keys);
  std::copy(std::begin(s_registryValues), std::end(s_registryValues), r.values);
  r.count = s_registryCount;
  return r;
}

void pcVuvShader::RestoreRegistry(const Registry& r) {
  std::copy(std::begin(r.keys), std::end(r.keys), s_registryKeys);
  std::copy(std::begin(r.values), std::end(r.values), s_registryValues);
  s_registryCount = r.count;
}

pcVuvShader* pcVuvShader::Create(uint32_t renderTypeHash, uint32_t vertexFormat,
                                 const uint32_t* textureHashes, uint32_t numTextures,
                                 uint32_t flags, const VuvColor& color0, const VuvColor& color1) {
  const pcVuvShader* factory = FindFactory(renderTypeHash);
  if (!factory) return nullptr;
  return factory->_Create(vertexFormat, textureHashes, numTextures, flags, color0, color1);
}

// Kinds must be registered beforehand, since only those in the table are set up. Restarting the id
// count here means ids from before this call can occur again.
void pcVuvShader::Init() {
  pcVuvShaderDef::s_IDCount = 0;
  const uint32_t level = PipelineLevel();
  uint32_t numFixed = 0;
  for (uint32_t slot = 0; slot < kRegistrySlots; ++slot) {
    if (s_registryKeys[slot] == 0) continue;
    pcVuvShader* factory = s_registryValues[slot];
    factory->_StaticInit();
    const pcVuvShaderDef* def = factory->GetShaderDef();
    // At level 0 every kind gets a fixed-function definition. At higher levels a named definition
    // is left for the SHDR data, and its shaders wait until that is read.
    if (level == 0 || !def || def->GetNameHash() == 0) {
      factory->InitFixedFunctionShaderDef();
      ++numFixed;
    }
  }
  VEK_WARNING(VuvWarning::kInform,
              "shaders: pipeline %u, %u kinds, %u fixed-function definitions built", level,
              s_registryCount, numFixed);
}

// Frees the definitions but leaves the kinds registered, so Init() can run again without
// registering them anew.
void pcVuvShader::Cleanup() {
  for (uint32_t slot = 0; slot < kRegistrySlots; ++slot) {
    if (s_registryKeys[slot] == 0) continue;
    if (pcVuvShaderDef* def = s_registryValues[slot]->GetShaderDef()) def->Reset();
  }
  pcVuvShaderDef::s_IDCount = 0;
}

void pcVuvShader::Read(VekFileChunk& chunk) {
  if (chunk.GetId() != kTagSHDR || PipelineLevel() == 0) return;
  // The definition is walked in memory: its many small reads then need no file seeks.
  std::vector<uint8_t> image(size_t{chunk.GetSize()} + 8);
  // If the data cannot be read, the definitions stay untouched.
  if (!chunk.GetChunkData(image.data(), image.size())) return;
  VekMemChunk shdr(image.data(), image.size());
  Read(shdr);
}

// Repeats the id and level tests of the file overload, as it can also be called directly. RTYP
// must come before NAME: children ahead of RTYP are skipped, and the kind's _Read continues with
// those behind it.
void pcVuvShader::Read(VekMemChunk& chunk) {
  if (chunk.GetId() != kTagSHDR || PipelineLevel() == 0) return;
  while (chunk.HasNextChild()) {
    VekMemChunk child = chunk.ReadNextChild();
    if (child.GetId() != kTagRTYP) continue;
    char name[kMaxNameBytes];
    if (!child.ReadString(name, sizeof(name))) {
      VEK_WARN("SHDR: render type name missing or longer than %u bytes", kMaxNameBytes);
      return;
    }
    pcVuvShader* factory = FindFactory(VekHash(name).Get());
    VEK_FAIL_COND(!factory, "SHDR: render type \"%s\" is no shader kind; skipped", name);
    factory->_Read(chunk);
    return;
  }
  VEK_WARN("SHDR without a render type (RTYP); skipped");
}
