// The device's vertex data and draw calls: buffer and declaration creation, stream, index,
// declaration, FVF and shader bindings, and the two draws with the deferred state they apply
// before and take back after.

#include <algorithm>
#include <cstring>

#include "core/VekError.h"
#include "port/d3d/BXD3DStates.h"
#include "port/d3d/BXGL.h"
#include "port/d3d/BXIDirect3DBaseTexture.h"
#include "port/d3d/BXIDirect3DDevice.h"
#include "port/d3d/BXIDirect3DPixelShader.h"
#include "port/d3d/BXIDirect3DVertexBuffer.h"
#include "port/d3d/BXIDirect3DVertexShader.h"
#include "port/d3d/BXProgramManager.h"
#include "port/d3d/BXVertexFormat.h"
#include "port/d3d/BXVertexProgramARBManager.h"

namespace {

// With a buffer object bound, GL takes an array's pointer argument as a byte offset into that
// buffer, so offsets are passed in pointer form and never dereferenced here.
const void* Offset(uintptr_t offset) { return reinterpret_cast<const void*>(offset); }

// D3DCOLOR elements are bytes B, G, R, A: GL reads them as BGRA arrays.
GLint ArraySize(const D3DVERTEXELEMENT9& element, const BXDeclTypeInfo& info) {
  return element.Type == D3DDECLTYPE_D3DCOLOR ? GL_BGRA : static_cast<GLint>(info.components);
}

// The bytes a vertex of the declaration reaches past its start.
uint32_t DeclarationExtent(const IDirect3DVertexDeclaration9& declaration) {
  // Takes the furthest end of the elements rather than adding up sizes, so gaps and elements out
  // of offset order count correctly. Three floats at offset 0 and two floats at offset 12 give
  // max(12, 12 + 8) = 20. The stride may be larger than this.
  uint32_t extent = 0;
  for (const D3DVERTEXELEMENT9& e : declaration.Elements()) {
    const BXDeclTypeInfo* info = BXGetDeclTypeInfo(e.Type);
    // A component that is neither a float nor a short counts as one byte. The type info is used
    // without a null check, so the declaration must hold known types.
    const uint32_t size = info->components * (info->glType == GL_FLOAT   ? 4
                                              : info->glType == GL_SHORT ? 2
                                                                         : 1);
    extent = std::max(extent, uint32_t{e.Offset} + size);
  }
  return extent;
}

// One vertex-program attribute array of an FVF code.
struct FVFAttribute {
  uint8_t attribute;
  // Either a component count or GL_BGRA, which GL accepts in the place of a size for four colour
  // bytes in that order.
  GLint size;
  GLenum type;
  GLboolean normalized;
  uint32_t offset;  // bytes from the vertex start
};

// The attribute arrays a vertex program with these declarations reads from an FVF code:
// position, normal, diffuse, specular, then the coordinate sets below both the set count and
// units. Components the program does not declare are left out.
uint32_t FVFAttributes(const BXFVFLayout& layout, const BXVSDecls& decls, uint32_t units,
                       FVFAttribute (&out)[4 + BXFVFLayout::kMaxSets]) {
  // SetupFVF_Prog and UnsetupFVF_Prog both call this, so the arrays enabled before a draw are the
  // ones disabled after it. At most one position is added, then normal, diffuse and specular:
  // those are the 4 in the size of out, with kMaxSets left for the coordinates.
  uint32_t n = 0;
  auto add = [&](uint8_t usage, uint8_t index, GLint size, GLenum type, bool normalized,
                 uint32_t offset) {
    const uint8_t attribute = decls.reg[usage][index];
    // Skipped without advancing n, so out stays packed and the return value is the number of
    // entries filled.
    if (attribute == BXVSDecls::kNotDeclared) return;
    out[n++] = {attribute, size, type, GLboolean(normalized ? GL_TRUE : GL_FALSE), offset};
  };
  if (layout.position == D3DFVF_XYZ) add(D3DDECLUSAGE_POSITION, 0, 3, GL_FLOAT, false, 0);
  if (layout.position == D3DFVF_XYZRHW) add(D3DDECLUSAGE_POSITIONT, 0, 4, GL_FLOAT, false, 0);
  if (layout.normal != BXFVFLayout::kAbsent) {
    add(D3DDECLUSAGE_NORMAL, 0, 3, GL_FLOAT, false, layout.normal);
  }
  if (layout.diffuse != BXFVFLayout::kAbsent) {
    add(D3DDECLUSAGE_COLOR, 0, GL_BGRA, GL_UNSIGNED_BYTE, true, layout.diffuse);
  }
  if (layout.specular != BXFVFLayout::kAbsent) {
    add(D3DDECLUSAGE_COLOR, 1, GL_BGRA, GL_UNSIGNED_BYTE, true, layout.specular);
  }
  // The smaller limit wins: a code with three sets on a device with two units yields sets 0 and 1.
  for (uint32_t set = 0; set < layout.setCount && set < units; ++set) {
    add(D3DDECLUSAGE_TEXCOORD, uint8_t(set), GLint(layout.setComponents[set]), GL_FLOAT, false,
        layout.setOffset[set]);
  }
  return n;
}

}  // namespace

// ---- creation and bindings ----

HRESULT BXIDirect3DDevice::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf,
                                              D3DPOOL pool, IDirect3DVertexBuffer9** buffer) {
  // *buffer is written on success alone. A zero length is refused before anything is allocated.
  if (!buffer || length == 0) return BXERR_INVALIDCALL;
  auto* made = BXNew<IDirect3DVertexBuffer9>();
  // Creation has two steps, and the second can fail with the object already made; Release then
  // gives up the reference the caller would have received.
  if (!made || !made->Create(length, usage, fvf, pool)) {
    if (made) made->Release();
    return BXERR_INVALIDCALL;
  }
  *buffer = made;
  return D3D_OK;
}

HRESULT BXIDirect3DDevice::CreateIndexBuffer(uint32_t length, uint32_t usage, D3DFORMAT format,
                                             D3DPOOL pool, IDirect3DIndexBuffer9** buffer) {
  // The format decides how DrawIndexedPrimitive reads the data, as two-byte or four-byte indices,
  // so anything else is turned away here.
  if (!buffer || length == 0 || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32)) {
    return BXERR_INVALIDCALL;
  }
  auto* made = BXNew<IDirect3DIndexBuffer9>(length, usage, format, pool);
  if (!made) return BXERR_INVALIDCALL;
  *buffer = made;
  return D3D_OK;
}

HRESULT BXIDirect3DDevice::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                                   IDirect3DVertexDeclaration9** declaration) {
  if (!elements || !declaration) return BXERR_INVALIDCALL;
  auto* made = BXNew<IDirect3DVertexDeclaration9>(elements);
  if (!made) return BXERR_INVALIDCALL;
  *declaration = made;
  return D3D_OK;
}

template <class T>
static void Rebind(T*& slot, T* object) {
  // The new object gains its reference before the old one loses its own. When both are the same
  // object and the slot holds the last reference, the count goes 1, 2, 1; the other order would
  // destroy the object and then store it. A null object empties the slot.
  if (object) object->AddRef();
  BXSafeRelease(slot);
  slot = object;
}

HRESULT BXIDirect3DDevice::SetStreamSource(uint32_t stream, IDirect3DVertexBuffer9* buffer,
                                           uint32_t offset, uint32_t stride) {
  // A refused call leaves the earlier stream and stride bound. A null buffer is accepted and
  // unbinds the stream, after which DrawAllowed refuses draws.
  if (stream != 0 || offset != 0) return BXERR_INVALIDCALL;
  Rebind(mDraw.stream, buffer);
  mDraw.streamStride = stride;
  return D3D_OK;
}

HRESULT BXIDirect3DDevice::SetIndices(IDirect3DIndexBuffer9* indices) {
  Rebind(mDraw.indices, indices);
  // DrawIndexedPrimitive adds this stored base to its own argument, so a newly set buffer starts
  // from 0. Unbinding with null leaves the value alone.
  if (indices) mDraw.baseVertexIndex = 0;
  return D3D_OK;
}

HRESULT BXIDirect3DDevice::SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) {
  // Null also switches to declaration mode, and draws are then refused until a declaration or an
  // FVF code is set.
  Rebind(mDraw.declaration, declaration);
  mDraw.declarationMode = true;
  return D3D_OK;
}

HRESULT BXIDirect3DDevice::SetFVF(uint32_t fvf) {
  // The declaration keeps its slot and its reference; declarationMode alone decides which
  // description a draw uses.
  mDraw.fvf = fvf;
  mDraw.declarationMode = false;
  return D3D_OK;
}

HRESULT BXIDirect3DDevice::SetVertexShader(BXIDirect3DVertexShader* shader) {
  // No GL work happens here: BeginDraw decides for each draw whether this shader's program can be
  // used, and binds it or 0.
  Rebind(mDraw.vertexShader, shader);
  return D3D_OK;
}

HRESULT BXIDirect3DDevice::SetPixelShader(BXIDirect3DPixelShader* shader) {
  BXIDirect3DPixelShader* old = mDraw.pixelShader;
  // Binding a program replaces the last one within the same manager only. When the next shader
  // uses another type, or none, the old type's manager must be told to let go, or its program
  // would stay bound. This comes before Rebind, which may drop the last reference to old.
  if (old && old->HasProgramType() &&
      (!shader || !shader->HasProgramType() || shader->GetType() != old->GetType())) {
    if (BXPixelShaderManager* manager = GetPixelShaderManager(old->GetType()))
      manager->BindShader(0);
  }
  Rebind(mDraw.pixelShader, shader);
  // The new shader may belong to another manager that has not been given the constants, and its
  // instance must be matched to the current textures. Both wait for the next BeginDraw.
  mDraw.pixelConstantsChanged = true;
  mDraw.pixelShaderReselect = true;
  return D3D_OK;
}

// ---- draws ----

bool BXIDirect3DDevice::DrawAllowed(uint64_t firstVertex, uint32_t vertices,
                                    const char* call) const {
  if (!mDraw.stream || (mDraw.declarationMode && !mDraw.declaration)) {
    VEK_WARN("%s: no vertex stream or declaration", call);
    return false;
  }
  // The extent is what one vertex reads, which can be less than the stride: the last vertex need
  // not be followed by its padding.
  const uint64_t extent = mDraw.declarationMode ? DeclarationExtent(*mDraw.declaration)
                                                : BXFVFLayout::Decode(mDraw.fvf).size;
  // The last vertex starts at (firstVertex + vertices - 1) strides. Four vertices from vertex 2
  // with stride 24 and extent 20 need 5 x 24 + 20 = 140 bytes. The sum is made in 64 bits, since a
  // large start times the stride can pass 32 bits. For zero vertices the result may wrap, but the
  // test below refuses that case by itself.
  const uint64_t needed = (firstVertex + vertices - 1) * mDraw.streamStride + extent;
  if (vertices == 0 || needed > mDraw.stream->GetLength()) {
    VEK_WARN("%s: %u vertices from vertex %llu (stride %u) run past the %u-byte buffer", call,
             vertices, static_cast<unsigned long long>(firstVertex), mDraw.streamStride,
             mDraw.stream->GetLength());
    return false;
  }
  return true;
}

HRESULT BXIDirect3DDevice::DrawPrimitive(uint32_t type, uint32_t startVertex,
                                         uint32_t primitiveCount) {
  uint32_t vertices = 0, primitive = 0;
  if (!BXD3DStates::PrimitiveToGL(type, primitiveCount, &vertices, &primitive)) return D3D_OK;
  // Drawing nothing succeeds, and returns before DrawAllowed, which would refuse zero vertices
  // with a warning.
  if (primitiveCount == 0) return D3D_OK;
  if (!DrawAllowed(startVertex, vertices, "DrawPrimitive")) return BXERR_INVALIDCALL;
  if (sDrawHook) sDrawHook(*this, sDrawHookUser);
  // Binding comes before the array setup because the pointers are offsets into the bound buffer
  // and the array switches belong to its vertex array object.
  mDraw.stream->Bind();
  BeginDraw();
  // The start vertex goes into the array pointers, so GL draws from 0: vertex 10 with stride 32
  // gives a base of 320 bytes.
  const uintptr_t base = uintptr_t{startVertex} * mDraw.streamStride;
  SetupArrays(base);
  gGL.DrawArrays(primitive, 0, static_cast<GLsizei>(vertices));
  EndDraw();
  return D3D_OK;
}

HRESULT BXIDirect3DDevice::DrawIndexedPrimitive(uint32_t type, int32_t baseVertexIndex,
                                                uint32_t minIndex, uint32_t numVertices,
                                                uint32_t startIndex, uint32_t primitiveCount) {
  uint32_t vertices = 0, primitive = 0;
  if (!BXD3DStates::PrimitiveToGL(type, primitiveCount, &vertices, &primitive)) return D3D_OK;
  if (primitiveCount == 0) return D3D_OK;
  if (!mDraw.indices) {
    VEK_WARN("DrawIndexedPrimitive: no index buffer");
    return BXERR_INVALIDCALL;
  }
  // Signed 64-bit arithmetic lets a negative argument lower the stored base: 100 and -4 give 96,
  // while 0 and -1 give -1, which is refused below before the casts to unsigned.
  const int64_t first = int64_t{mDraw.baseVertexIndex} + baseVertexIndex;
  const uint32_t indexSize = mDraw.indices->GetIndexSize();
  if (first < 0 || first > 0xFFFFFFFFll ||
      (uint64_t{startIndex} + vertices) * indexSize > mDraw.indices->GetLength()) {
    VEK_WARN("DrawIndexedPrimitive: indices %u to %u or base vertex %lld lie outside the buffers",
             startIndex, startIndex + vertices - 1, static_cast<long long>(first));
    return BXERR_INVALIDCALL;
  }
  // The vertices touched start at first + minIndex. DrawAllowed also refuses numVertices 0, so the
  // later minIndex + numVertices - 1 has at least one vertex to name.
  if (!DrawAllowed(static_cast<uint64_t>(first) + minIndex, numVertices, "DrawIndexedPrimitive")) {
    return BXERR_INVALIDCALL;
  }
  // GL reads only the vertices of the range it is given: an index outside it would read what
  // lies past them, or past the buffer. A range scanned before and unwritten since is known.
  const BXIDirect3DIndexBuffer::Extent* known = mDraw.indices->FindExtent(startIndex, vertices);
  // The lowest index is compared first, so the subtraction cannot wrap. A known extent that does
  // not fit leads to a new scan rather than a direct refusal, because the scan finds the index to
  // name in the warning.
  if (!known || known->lowest < minIndex || known->highest - minIndex >= numVertices) {
    const uint8_t* const indexData = mDraw.indices->GetData() + uint64_t{startIndex} * indexSize;
    // Starts inverted, lowest at the maximum and highest at 0, so the first index read sets both
    // ends.
    BXIDirect3DIndexBuffer::Extent extent{0xFFFFFFFFu, 0};
    for (uint32_t i = 0; i < vertices; ++i) {
      uint32_t index = 0;
      if (indexSize == 4) {
        std::memcpy(&index, indexData + uint64_t{i} * 4, 4);
      } else {
        // Copying the bytes out needs no alignment of the data pointer, and the 16-bit value
        // widens without a sign.
        uint16_t shortIndex = 0;
        std::memcpy(&shortIndex, indexData + uint64_t{i} * 2, 2);
        index = shortIndex;
      }
      // With minIndex 4 and numVertices 8 the indices 4 to 11 pass; 12 fails because 12 - 4 is not
      // below 8.
      if (index < minIndex || index - minIndex >= numVertices) {
        VEK_WARN("DrawIndexedPrimitive: index %u (at %u) lies outside the vertices %u to %u",
                 index, startIndex + i, minIndex, minIndex + numVertices - 1);
        return BXERR_INVALIDCALL;
      }
      extent.lowest = std::min(extent.lowest, index);
      extent.highest = std::max(extent.highest, index);
    }
    // Reached after a full scan without a refusal, so a partial extent is never kept. It is stored
    // for this start and count, the same pair FindExtent is asked for.
    mDraw.indices->KeepExtent(startIndex, vertices, extent);
  }
  if (sDrawHook) sDrawHook(*this, sDrawHookUser);
  mDraw.stream->Bind();
  mDraw.stream->BindIndices(*mDraw.indices);
  BeginDraw();
  // The base vertex is folded into the pointers, so the stored indices stay as they are: with
  // first 100 and stride 32, index 5 reads from 3200 + 160 bytes. minIndex is not part of the
  // base, because the indices already include it.
  const uintptr_t base = static_cast<uintptr_t>(first) * mDraw.streamStride;
  SetupArrays(base);
  // The indices come from the element buffer object: the pointer is an offset into it.
  gGL.DrawRangeElements(primitive, minIndex, minIndex + numVertices - 1,
                        static_cast<GLsizei>(vertices),
                        indexSize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                        reinterpret_cast<const void*>(uintptr_t{startIndex} * indexSize));
  EndDraw();
  return D3D_OK;
}

// Brings GL up to date with the recorded state. preTransformed and vertexProgramUsed are settled
// first, since the steps below, SetupArrays and EndDraw all act on them; they must not change
// until EndDraw has run.
void BXIDirect3DDevice::BeginDraw() {
  BXD3DDrawState& d = mDraw;
  d.preTransformed = d.declarationMode
                         ? d.declaration->IsPreTransformed()
                         : (d.fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW;
  // A shader whose program the driver rejected draws through the fixed-function arrays.
  d.vertexProgramUsed = !d.preTransformed && d.vertexShader && mVertexProgramManager &&
                        d.vertexShader->GetProgram() != 0;
  if (d.lightEnablesDue) ApplyLightEnables();
  // The second flag matters after the mode is switched off: GL still holds the substitute blend
  // then, and one more call is needed to take it out.
  if (mBlendUnblended || mUnblendedBlendInGL) ApplyUnblendedBlend();
  // Positions already in pixels need an identity model-view and a projection the size of the
  // viewport. Pending transform and light changes are left pending for the next draw that does use
  // the matrices.
  if (d.preTransformed) {
    gGL.MatrixMode(GL_MODELVIEW);
    gGL.LoadIdentity();
    SetOrthoProjection(static_cast<float>(mViewport.Width), static_cast<float>(mViewport.Height));
  } else if (d.transformsChanged || d.lightPositionsDue) {
    if (d.transformsChanged) bxMatrixMultiply44(&d.worldView, &d.world, &d.view);
    gGL.MatrixMode(GL_MODELVIEW);
    if (d.lightPositionsDue) {
      // Light placements given under the view matrix are world-space values.
      gGL.LoadMatrixf(&d.view.m[0][0]);
      PlaceLights();
    }
    // Needed even when the world and view are unchanged, because placing the lights left the bare
    // view matrix loaded.
    gGL.LoadMatrixf(&d.worldView.m[0][0]);
    // GL stores a clip plane in eye space, converted by the model-view at the time of the call, so
    // it is given again after the transforms change and after the new model-view is loaded.
    if (d.transformsChanged && (mRenderStates[D3DRS_CLIPPLANEENABLE] & 1)) {
      // The world-space plane times the transposed world matrix is the object-space plane,
      // which GL takes on to eye space with the model-view it has now.
      BXMatrix44 transposed;
      bxMatrixTransposeSafe44(&transposed, &d.world);
      BXVector4 plane{static_cast<float>(d.clipPlane[0]), static_cast<float>(d.clipPlane[1]),
                      static_cast<float>(d.clipPlane[2]), static_cast<float>(d.clipPlane[3])};
      // For a world that moves x by 5, the plane (1, 0, 0, -8) becomes (1, 0, 0, -3): the object
      // point x = 3 lands on the world plane x = 8.
      bxVectorMultiply4(&plane, &plane, &transposed);
      const GLdouble equation[4] = {plane.x, plane.y, plane.z, plane.w};
      gGL.ClipPlane(GL_CLIP_PLANE0, equation);
    }
    d.transformsChanged = false;
  }
  if (d.stencilChanged) {
    ApplyStencil();
    d.stencilChanged = false;
  }
  if (d.stagesChanged) ApplyTextureStages();
  if (d.colorMaterialChanged) FlushColorMaterial();
  SetupTextures();
  if (mVertexProgramManager) {
    // Binding 0 matters as much as binding a program: it stops a previous draw's program from
    // processing fixed-function or pre-transformed vertices.
    mVertexProgramManager->BindShader(d.vertexProgramUsed ? d.vertexShader->GetProgram() : 0);
  }
  // Without a usable pixel program both flags stay set, so constants and selection catch up at the
  // first draw that has one.
  if (BXPixelShaderManager* manager = PixelProgramManager()) {
    if (d.pixelConstantsChanged) {
      manager->SetGlobalConstants(0, &d.pixelConstants[0][0], BXD3DDrawState::kPixelConstants);
      d.pixelConstantsChanged = false;
    }
    if (d.pixelShaderReselect) SelectPixelShaderInstance();
  }
}

BXPixelShaderManager* BXIDirect3DDevice::PixelProgramManager() const {
  const BXIDirect3DPixelShader* shader = mDraw.pixelShader;
  return shader && shader->HasProgramType() ? GetPixelShaderManager(shader->GetType()) : nullptr;
}

// BeginDraw calls this after PixelProgramManager returned a manager, which is why neither the
// shader nor the manager is checked for null.
void BXIDirect3DDevice::SelectPixelShaderInstance() {
  BXIDirect3DPixelShader* shader = mDraw.pixelShader;
  BXPixelShaderManager* manager = GetPixelShaderManager(shader->GetType());
  auto projected = [&](uint32_t u) {
    return (mDraw.stages[u][D3DTSS_TEXTURETRANSFORMFLAGS] & D3DTTFF_PROJECTED) != 0;
  };
  uint32_t program = 0;
  bool found = false;
  for (const BXIDirect3DPixelShader::Instance& instance : shader->GetInstances()) {
    bool match = true;
    for (uint32_t u = 0; u < mNumTextureUnits && match; ++u) {
      // A unit without a texture does not affect the match, so an instance made while more units
      // were in use can serve again.
      if (!mUnits[u]) continue;
      match = instance.config[u].target == mDraw.enabledTarget[u] &&
              instance.config[u].projected == projected(u);
    }
    if (match) {
      program = instance.program;
      found = true;
      break;
    }
  }
  // A match with program 0 is one the driver rejected, but it may differ from the present state on
  // empty units. The exact configuration, with those units left at their defaults, is therefore
  // looked up and compiled if new.
  if (!found || program == 0) {
    BXPSTargetConfig config{};
    for (uint32_t u = 0; u < mNumTextureUnits; ++u) {
      if (!mUnits[u]) continue;
      config[u].target = mDraw.enabledTarget[u];
      config[u].projected = projected(u);
    }
    // The same text for the same configuration compiles the same way: a configuration the
    // driver rejected once is not compiled again at every reselection.
    const BXIDirect3DPixelShader::Instance* made = nullptr;
    for (const BXIDirect3DPixelShader::Instance& instance : shader->GetInstances()) {
      if (instance.config == config) {
        made = &instance;
        break;
      }
    }
    program = made ? made->program : shader->CreateInstance(config);
  }
  manager->BindShader(program);
  // Cleared even when the result is program 0, so later draws do not repeat the search until the
  // flag is set again.
  mDraw.pixelShaderReselect = false;
}

// EndDraw branches on the same two flags to undo what the chosen setup enabled.
void BXIDirect3DDevice::SetupArrays(uintptr_t base) {
  if (!mDraw.declarationMode) {
    if (mDraw.vertexProgramUsed) {
      SetupFVF_Prog(base);
    } else {
      SetupFVF_Fixed(base);
    }
  } else if (mDraw.vertexProgramUsed) {
    SetupVertexDeclProg(base);
  } else {
    SetupVertexDeclFixed(base);
  }
}

void BXIDirect3DDevice::SetupVertexDeclFixed(uintptr_t base) {
  using Decl = IDirect3DVertexDeclaration9;
  const Decl& decl = *mDraw.declaration;
  const GLsizei stride = static_cast<GLsizei>(mDraw.streamStride);
  // Switches the array on or off to match the declaration and returns the element, or null.
  // Switching off is essential: EndDraw leaves the arrays of a fixed-function declaration draw
  // enabled, so a later declaration may find them on.
  auto element = [&](uint32_t slot, GLenum array) -> const D3DVERTEXELEMENT9* {
    if (!decl.HasSlot(slot)) {
      gGL.DisableClientState(array);
      return nullptr;
    }
    gGL.EnableClientState(array);
    return &decl.Slot(slot);
  };
  if (const D3DVERTEXELEMENT9* e = element(Decl::kSlotPosition, GL_VERTEX_ARRAY)) {
    const BXDeclTypeInfo& info = *BXGetDeclTypeInfo(e->Type);
    gGL.VertexPointer(static_cast<GLint>(info.components), info.glType, stride,
                      Offset(base + e->Offset));
  }
  if (const D3DVERTEXELEMENT9* e = element(Decl::kSlotNormal, GL_NORMAL_ARRAY)) {
    gGL.NormalPointer(BXGetDeclTypeInfo(e->Type)->glType, stride, Offset(base + e->Offset));
  }
  if (const D3DVERTEXELEMENT9* e = element(Decl::kSlotColor0, GL_COLOR_ARRAY)) {
    const BXDeclTypeInfo& info = *BXGetDeclTypeInfo(e->Type);
    gGL.ColorPointer(ArraySize(*e, info), info.glType, stride, Offset(base + e->Offset));
  }
  if (const D3DVERTEXELEMENT9* e = element(Decl::kSlotColor0 + 1, GL_SECONDARY_COLOR_ARRAY)) {
    const BXDeclTypeInfo& info = *BXGetDeclTypeInfo(e->Type);
    gGL.SecondaryColorPointer(ArraySize(*e, info), info.glType, stride, Offset(base + e->Offset));
    // Must follow the primary colour setup, whose pointer it replaces. The array is enabled again
    // because the declaration may have no primary colour.
    if (mDraw.stageReadsSpecular) {
      // The stage reads the specular colour as the primary one.
      gGL.EnableClientState(GL_COLOR_ARRAY);
      gGL.ColorPointer(ArraySize(*e, info), info.glType, stride, Offset(base + e->Offset));
    }
  }
  // Stops at the first disabled stage, where Direct3D's texture cascade ends. The set comes from
  // texCoordSet, so stage 1 can read set 0.
  for (uint32_t u = 0; u < mNumTextureUnits && mDraw.stages[u][D3DTSS_COLOROP] != D3DTOP_DISABLE;
       ++u) {
    SelectClientUnit(u);
    if (const D3DVERTEXELEMENT9* e =
            element(Decl::kSlotTexCoord0 + mDraw.texCoordSet[u], GL_TEXTURE_COORD_ARRAY)) {
      const BXDeclTypeInfo& info = *BXGetDeclTypeInfo(e->Type);
      gGL.TexCoordPointer(static_cast<GLint>(info.components), info.glType, stride,
                          Offset(base + e->Offset));
    }
  }
}

void BXIDirect3DDevice::SetupVertexDeclProg(uintptr_t base) {
  const BXVSDecls& decls = mDraw.vertexShader->GetDecls();
  // The fixed-function arrays of this vertex array object stay off while a program reads
  // attributes.
  for (GLenum array :
       {GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_COLOR_ARRAY, GL_SECONDARY_COLOR_ARRAY}) {
    gGL.DisableClientState(array);
  }
  for (const D3DVERTEXELEMENT9& e : mDraw.declaration->Elements()) {
    // The shader's table turns usage and index into an attribute number. Elements the shader does
    // not declare are passed over, so a declaration may carry more than the program reads.
    const uint8_t attribute = decls.reg[e.Usage][e.UsageIndex];
    if (attribute == BXVSDecls::kNotDeclared) continue;
    const BXDeclTypeInfo& info = *BXGetDeclTypeInfo(e.Type);
    gGL.EnableVertexAttribArrayARB(attribute);
    gGL.VertexAttribPointerARB(attribute, ArraySize(e, info), info.glType, info.normalized,
                               static_cast<GLsizei>(mDraw.streamStride), Offset(base + e.Offset));
  }
}

void BXIDirect3DDevice::SetupFVF_Fixed(uintptr_t base) {
  const BXFVFLayout layout = BXFVFLayout::Decode(mDraw.fvf);
  const GLsizei stride = static_cast<GLsizei>(mDraw.streamStride);
  // Arrays the code does not have are switched off: the buffer's vertex array object may
  // still hold them from a draw of another description.
  auto array = [&](GLenum array, uint32_t offset) {
    // Absence has its own marker because 0 is a valid offset, the one the position uses.
    if (offset == BXFVFLayout::kAbsent) {
      gGL.DisableClientState(array);
      return false;
    }
    gGL.EnableClientState(array);
    return true;
  };
  if (array(GL_VERTEX_ARRAY, layout.position ? 0 : BXFVFLayout::kAbsent)) {
    gGL.VertexPointer(static_cast<GLint>(layout.positionComponents), GL_FLOAT, stride,
                      Offset(base));
  }
  if (array(GL_NORMAL_ARRAY, layout.normal)) {
    gGL.NormalPointer(GL_FLOAT, stride, Offset(base + layout.normal));
  }
  if (array(GL_COLOR_ARRAY, layout.diffuse)) {
    gGL.ColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, stride, Offset(base + layout.diffuse));
  }
  if (array(GL_SECONDARY_COLOR_ARRAY, layout.specular)) {
    gGL.SecondaryColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, stride, Offset(base + layout.specular));
  }
  // Visits all units whatever their stage operations, and a unit whose chosen set is not in the
  // code has its coordinate array switched off.
  for (uint32_t u = 0; u < mNumTextureUnits; ++u) {
    const uint32_t set = mDraw.texCoordSet[u];
    SelectClientUnit(u);
    if (array(GL_TEXTURE_COORD_ARRAY,
              set < layout.setCount ? layout.setOffset[set] : BXFVFLayout::kAbsent)) {
      gGL.TexCoordPointer(static_cast<GLint>(layout.setComponents[set]), GL_FLOAT, stride,
                          Offset(base + layout.setOffset[set]));
    }
  }
}

void BXIDirect3DDevice::SetupFVF_Prog(uintptr_t base) {
  for (GLenum array :
       {GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_COLOR_ARRAY, GL_SECONDARY_COLOR_ARRAY}) {
    gGL.DisableClientState(array);
  }
  FVFAttribute attributes[4 + BXFVFLayout::kMaxSets];
  const uint32_t n = FVFAttributes(BXFVFLayout::Decode(mDraw.fvf),
                                   mDraw.vertexShader->GetDecls(), mNumTextureUnits, attributes);
  for (uint32_t i = 0; i < n; ++i) {
    const FVFAttribute& a = attributes[i];
    gGL.EnableVertexAttribArrayARB(a.attribute);
    gGL.VertexAttribPointerARB(a.attribute, a.size, a.type, a.normalized,
                               static_cast<GLsizei>(mDraw.streamStride),
                               Offset(base + a.offset));
  }
}

void BXIDirect3DDevice::UnsetupFVF_Prog() {
  // Works the list out again instead of storing it, which is sound as long as the FVF code and the
  // vertex shader are the ones SetupFVF_Prog saw.
  FVFAttribute attributes[4 + BXFVFLayout::kMaxSets];
  const uint32_t n = FVFAttributes(BXFVFLayout::Decode(mDraw.fvf),
                                   mDraw.vertexShader->GetDecls(), mNumTextureUnits, attributes);
  for (uint32_t i = 0; i < n; ++i) gGL.DisableVertexAttribArrayARB(attributes[i].attribute);
}

void BXIDirect3DDevice::EndDraw() {
  BXD3DDrawState& d = mDraw;
  if (!d.declarationMode) {
    if (d.vertexProgramUsed) {
      UnsetupFVF_Prog();
    } else {
      const BXFVFLayout layout = BXFVFLayout::Decode(d.fvf);
      // D3DFVF_XYZB1 has the value 6, the bits of XYZ (2) and XYZRHW (4) together, so this test
      // covers the blended position too.
      if (d.fvf & (D3DFVF_XYZ | D3DFVF_XYZRHW)) gGL.DisableClientState(GL_VERTEX_ARRAY);
      if (d.fvf & D3DFVF_NORMAL) gGL.DisableClientState(GL_NORMAL_ARRAY);
      if (d.fvf & D3DFVF_DIFFUSE) gGL.DisableClientState(GL_COLOR_ARRAY);
      if (d.fvf & D3DFVF_SPECULAR) gGL.DisableClientState(GL_SECONDARY_COLOR_ARRAY);
      for (uint32_t u = 0; u < mNumTextureUnits; ++u) {
        // The same comparison as in SetupFVF_Fixed: units skipped here had their array switched
        // off during setup.
        if (d.texCoordSet[u] >= layout.setCount) continue;
        SelectClientUnit(u);
        gGL.DisableClientState(GL_TEXTURE_COORD_ARRAY);
      }
    }
  } else if (d.vertexProgramUsed) {
    const BXVSDecls& decls = d.vertexShader->GetDecls();
    for (const D3DVERTEXELEMENT9& e : d.declaration->Elements()) {
      const uint8_t attribute = decls.reg[e.Usage][e.UsageIndex];
      if (attribute != BXVSDecls::kNotDeclared) gGL.DisableVertexAttribArrayARB(attribute);
    }
  }
  // Puts back the matrices BeginDraw replaced for pixel positions. If a transform change is
  // pending, worldView is still the earlier product; the flag makes the next draw that is not
  // pre-transformed compute and load the new one.
  if (d.preTransformed) {
    gGL.MatrixMode(GL_PROJECTION);
    gGL.LoadMatrixf(&d.projection.m[0][0]);
    gGL.MatrixMode(GL_MODELVIEW);
    gGL.LoadMatrixf(&d.worldView.m[0][0]);
  }
  if (!d.vertexProgramUsed) {
    const bool pixelProgram = PixelProgramManager() != nullptr;
    // Take the texture's own scale back out of the units' matrices.
    for (uint32_t u = 0; u < mNumTextureUnits; ++u) {
      IDirect3DBaseTexture9* texture = mUnits[u];
      if (!texture || !texture->GetTransform()) continue;
      // Stage operations do not limit a pixel program, so with one in use the matrix of a disabled
      // stage's unit is put back as well.
      if (!pixelProgram && d.stages[u][D3DTSS_COLOROP] == D3DTOP_DISABLE) continue;
      SelectUnit(u);
      gGL.MatrixMode(GL_TEXTURE);
      // The unit returns to the device's own texture transform, or to identity when that transform
      // is off.
      if (d.units[u].transformEnabled) {
        gGL.LoadMatrixf(&d.units[u].glMatrix.m[0][0]);
      } else {
        gGL.LoadIdentity();
      }
    }
  }
}
