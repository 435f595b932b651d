/*
 * Reads a model's shadow meshes and draws the volumes they cast along the sunlight.
 * VuvStencilShadow::Read turns a chunk into at most one segment, which holds a ready primitive
 * (GSHD) or a half-edge mesh (CSHD), as the render caps decide. In Render the primitive goes
 * straight to the renderer; for the mesh, ShadowRenderable skins it, has ShadowData trace the
 * border between lit and unlit faces, and extrudes walls and two caps. SetModel comes before Read,
 * which takes bone indices and the bounding box from the model. The projection vectors and test
 * planes are static: Render refreshes the former, SetVisibilityTestCamera the latter before
 * ShadowVolumeVisibilityTest.
 */
#include "render/pcVuvStencilShadow.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "core/VekError.h"
#include "core/VekFileChunk.h"
#include "core/VekHash.h"
#include "core/VekMemChunk.h"
#include "render/VuvCamera.h"
#include "render/VuvModel.h"
#include "render/VuvPose.h"
#include "render/VuvRenderer.h"
#include "render/VuvSkeleton.h"
#include "render/pcVuvPrimitive.h"
#include "render/pcVuvVertexBuffer.h"
#include "render/pcVuvVertexFormat.h"
#include "render/shaders/pcStencilShadowShader.h"
#include "render/shaders/pcVuvShader.h"
#include "script/CurrentLevel.h"

namespace {

using vek::chunk::MakeTag;

constexpr uint32_t kMaxString = 256;
constexpr uint32_t kPositionFormat = 2;  // three-float positions

uint32_t StencilShadowHash() { return VekHash("stencilshadow").Get(); }

// The rows of a matrix scaled, and two matrices' rows added: all a vertex blend needs.
VekMatrix Scaled(const VekMatrix& m, float s) {
  VekMatrix r = m;
  r.SetXAxis(m.GetXAxis() * s);
  r.SetYAxis(m.GetYAxis() * s);
  r.SetZAxis(m.GetZAxis() * s);
  r.SetTranslation(m.GetTranslation() * s);
  return r;
}
VekMatrix Sum(const VekMatrix& a, const VekMatrix& b) {
  VekMatrix r = a;
  r.SetXAxis(a.GetXAxis() + b.GetXAxis());
  r.SetYAxis(a.GetYAxis() + b.GetYAxis());
  r.SetZAxis(a.GetZAxis() + b.GetZAxis());
  r.SetTranslation(a.GetTranslation() + b.GetTranslation());
  return r;
}

}  // namespace

// ---- ShadowData ----

ShadowData::~ShadowData() {
  // Takes back what BuildFaces and Append added to the static totals, at 4 bytes an entry. This
  // balances because both raise the totals by exactly the growth of mSilhouetteCapacity.
  _iShadowMem -= int64_t(mSilhouetteCapacity) * 4;
  _iShadowSilhouetteVertexCount -= mSilhouetteCapacity;
}

bool ShadowData::Read(VekFileChunk& chunk) { return ReadData(chunk); }
bool ShadowData::Read(VekMemChunk& chunk) { return ReadData(chunk); }

// One body for file and memory chunks. INFO sizes the arrays, so it has to come before SHDV and
// SHDI; children with other tags are passed over. After a false return the object may be half
// filled and is to be dropped, as ReadCPUShadowData does.
template <class Chunk>
bool ShadowData::ReadData(Chunk& chunk) {
  bool haveInfo = false;
  bool haveVertices = false;
  bool haveEdges = false;
  // The box starts inside out, so the first vertex read sets both corners.
  VekVector3 lo(FLT_MAX, FLT_MAX, FLT_MAX), hi(-FLT_MAX, -FLT_MAX, -FLT_MAX);
  while (chunk.HasNextChild()) {
    Chunk c = chunk.ReadNextChild();
    const uint32_t id = c.GetId();
    if (id == MakeTag("INFO")) {
      // A second description would resize the arrays under half-edges and a skin checked
      // against the first.
      VEK_FAIL_COND_V(haveInfo, false, "shadow mesh: described twice");
      const uint32_t vertices = c.Read32() & 0xFFFF;
      // The half-edge count sits above the two lowest bits: a word of 0x30 gives 12. At most 16383
      // half-edges are possible, so a half-edge index fits the uint16_t fields of ShadowEdge.
      const uint32_t edges = (c.Read32() >> 2) & 0x3FFF;
      VEK_FAIL_COND_V(c.Failed(), false, "shadow mesh: description cut short");
      mVertices.assign(vertices, VekVector3(0, 0, 0));
      mEdges.assign(edges, ShadowEdge{});
      haveInfo = true;
    } else if (id == MakeTag("SHDV")) {
      VEK_FAIL_COND_V(!haveInfo, false, "shadow mesh: vertices before the description");
      haveVertices = true;
      for (VekVector3& v : mVertices) {
        v.x = c.ReadFloat();
        v.y = c.ReadFloat();
        v.z = c.ReadFloat();
        lo = VekVector3(std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z));
        hi = VekVector3(std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z));
      }
      VEK_FAIL_COND_V(c.Failed(), false, "shadow mesh: %zu vertices do not fit their data",
                      mVertices.size());
    } else if (id == MakeTag("SHDI")) {
      VEK_FAIL_COND_V(!haveInfo, false, "shadow mesh: half-edges before the description");
      haveEdges = true;
      for (ShadowEdge& e : mEdges) {
        e.vertex = static_cast<uint16_t>(c.Read16());
        e.next = static_cast<uint16_t>(c.Read16());
        e.twin = static_cast<uint16_t>(c.Read16());
        // A half-edge takes four 16-bit words in the data. The fourth is not kept, but has to be
        // read to reach the next record.
        c.Read16();
        // FacePlane and GenerateSilhouette follow these indices without further checks, so an
        // index out of range is refused here.
        VEK_FAIL_COND_V(
            e.vertex >= mVertices.size() || e.next >= mEdges.size() || e.twin >= mEdges.size(),
            false, "shadow mesh: half-edge (%u, %u, %u) beyond %zu vertices or %zu half-edges",
            e.vertex, e.next, e.twin, mVertices.size(), mEdges.size());
      }
      VEK_FAIL_COND_V(c.Failed(), false, "shadow mesh: %zu half-edges do not fit their data",
                      mEdges.size());
    } else if (id == MakeTag("SKIN")) {
      const uint32_t count = c.Read32();
      const uint32_t m = c.Read32();
      // Each vertex has m - 1 weight bytes and then m palette slots; the last weight is what the
      // others leave of 255. With m = 4 that is 7 bytes a vertex. The 8 bytes taken off the chunk
      // size are the two words just read, and the 64-bit product cannot wrap for a large count.
      VEK_FAIL_COND_V(c.Failed() || m == 0 || m > 4 || count != mVertices.size() ||
                          uint64_t(count) * (2 * m - 1) > c.GetSize() - 8,
                      false, "shadow mesh: skin of %u vertices with %u influences does not fit",
                      count, m);
      mSkin.resize(size_t(count) * (2 * m - 1));
      if (!mSkin.empty()) c.ReadData(mSkin.data(), uint32_t(mSkin.size()));
      mNumInfluences = m;
      mSkinned.assign(count, VekVector3(0, 0, 0));
      for (uint32_t v = 0; v < count; ++v) {
        for (uint32_t j = 0; j < m; ++j) {
          // Slots follow the weights: for vertex 2 with m = 3 they start at byte 2 * 5 + 2 = 12.
          // The highest one is kept so that ReadSegment can compare it with the bone map, which
          // may come later in the segment.
          mHighestSlot =
              std::max<uint32_t>(mHighestSlot, mSkin[size_t(v) * (2 * m - 1) + (m - 1) + j]);
        }
      }
      VEK_FAIL_COND_V(mHighestSlot >= kMaxPaletteSlots, false,
                      "shadow mesh: palette slot %u beyond %u", mHighestSlot, kMaxPaletteSlots);
    }
  }
  VEK_FAIL_COND_V(!haveInfo, false, "shadow mesh without a description");
  // Half-edges left unread start at vertex 0, which a mesh without vertices lacks.
  VEK_FAIL_COND_V(mVertices.empty() && !mEdges.empty(), false,
                  "shadow mesh: %zu half-edges beyond 0 vertices", mEdges.size());
  if (!haveVertices && !mVertices.empty()) {
    mMissingPiece = "SHDV";
  } else if (!haveEdges && !mEdges.empty()) {
    mMissingPiece = "SHDI";
  }
  // Cross products grow with the square of the mesh size, so they are divided by the squared box
  // diagonal. A 3 by 4 flat box has 25 there and a scale of 0.04. This keeps the fixed 0.001
  // threshold in GenerateSilhouette meaningful for large and small meshes alike.
  const VekVector3 d = hi - lo;
  const float diagonal = DotProduct(d, d);
  mNormalScale = mVertices.empty() || diagonal <= 0.0f ? 0.0f : 1.0f / diagonal;
  return BuildFaces();
}

// Finds the faces, counts the triangles of their fans, computes the rest-pose planes and reserves
// the silhouette. The triangle count later sizes the cap index array in the ShadowRenderable
// constructor.
bool ShadowData::BuildFaces() {
  const size_t n = mEdges.size();
  // Faces: every cycle of "next", each walked at most n steps.
  for (size_t i = 0; i < n; ++i) {
    if (mEdges[i].mark != 0) continue;
    uint32_t k = 0;
    size_t e = i;
    do {
      // A half-edge already marked means that the walk ran into another face or into a loop that
      // misses i. Refusing it here lets the later do-while walks round a face run without a step
      // limit.
      VEK_FAIL_COND_V(k > n || mEdges[e].mark != 0, false,
                      "shadow mesh: half-edge %zu does not lead back round its face", i);
      mEdges[e].mark = 1;
      ++k;
      e = mEdges[e].next;
    } while (e != i);
    // One half-edge stands for the whole face, and mFacePlanes runs parallel to this list.
    mFaceEdge.push_back(static_cast<uint16_t>(i));
    mNumTriangles += k > 2 ? k - 2 : 0;  // a degenerate face has no triangle
  }
  // The marks served only to find the faces; GenerateSilhouette uses the same field for its own
  // walk.
  for (ShadowEdge& e : mEdges) e.mark = 0;
  mFacePlanes.resize(mFaceEdge.size());
  for (size_t f = 0; f < mFaceEdge.size(); ++f) {
    mFacePlanes[f] = FacePlane(mFaceEdge[f], mVertices.data(), true, mNormalScale);
  }
  // A first guess of about a quarter of the half-edges: 12 of them give (12 + 3) / 4 + 1 = 4
  // entries. Append doubles it when a silhouette needs more.
  mSilhouetteCapacity = uint32_t((n + 3) / 4 + 1);
  _iShadowMem += int64_t(mSilhouetteCapacity) * 4;
  _iShadowSilhouetteVertexCount += mSilhouetteCapacity;
  mSilhouette.reserve(mSilhouetteCapacity);
  return true;
}

// Returns the plane of one face, its normal scaled but not made unit length. With "largest" set,
// each corner is tried and the longest cross product wins, which avoids a zero normal from corners
// in a straight line; otherwise the first corner decides, which is cheaper for a mesh skinned
// again on each draw.
VekVector4 ShadowData::FacePlane(uint32_t first, const VekVector3* p, bool largest,
                                 float scale) const {
  uint32_t ea = first, eb = mEdges[ea].next, ec = mEdges[eb].next;
  VekVector3 best(0, 0, 0);
  float bestLength = -1.0f;
  // Faces were walked when read, so every cycle closes within the half-edge count.
  for (size_t guard = 0; guard <= mEdges.size(); ++guard) {
    // The corner at b spans (c - b) x (a - b). For a = (0,0,0), b = (1,0,0), c = (1,1,0) this is
    // (0,0,1), so the normal points to the side from which the face runs counter-clockwise.
    const VekVector3 n = CrossProduct(p[mEdges[ec].vertex] - p[mEdges[eb].vertex],
                                      p[mEdges[ea].vertex] - p[mEdges[eb].vertex]);
    const float length = DotProduct(n, n);
    if (length > bestLength) {
      bestLength = length;
      best = n;
    }
    if (!largest || mEdges[ec].next == first) break;
    ea = eb;
    eb = ec;
    ec = mEdges[ec].next;
  }
  // The walk's last corner: its middle vertex is the face's second-to-last.
  while (mEdges[ec].next != first) {
    eb = ec;
    ec = mEdges[ec].next;
  }
  const VekVector3 normal = best * scale;
  return VekVector4(normal, -DotProduct(normal, p[mEdges[eb].vertex]));
}

// Blends one matrix per vertex, moves the vertices into mSkinned and renews the face planes.
// "limit" caps the influences used per vertex. The palette is indexed unchecked, so it must reach
// the highest slot of the skin.
void ShadowData::GenerateSkin(const VekMatrix* palette, int, uint32_t limit) {
  if (mVertices.empty() || mEdges.empty() || mSkin.empty() || mSkinned.size() != mVertices.size())
    return;
  const uint32_t m = mNumInfluences;
  limit = std::min(limit, m);
  const uint32_t per = 2 * m - 1;
  for (size_t v = 0; v < mVertices.size(); ++v) {
    const uint8_t* w = mSkin.data() + v * per;
    const uint8_t* slot = w + (m - 1);
    VekMatrix k;
    // A full first weight, or a limit of one, needs no blend.
    if (limit <= 1 || w[0] == 255) {
      k = palette[slot[0]];
    } else {
      k = Scaled(palette[slot[0]], w[0] / 255.0f);
      uint32_t total = w[0];
      // Stops as soon as the weights add up to 255, since the remaining influences then carry
      // nothing.
      for (uint32_t j = 1; j < m && total < 255; ++j) {
        const VekMatrix& bone = palette[slot[j]];
        if (j < limit - 1) {
          k = Sum(k, Scaled(bone, w[j] / 255.0f));
          total += w[j];
          continue;
        }
        // The last influence allowed. If it is also the last one stored, its weight is the
        // remainder; otherwise influences are being cut off and its stored weight is used.
        const float wk = j < m - 1 ? w[j] / 255.0f : 1.0f - static_cast<float>(total) / 255.0f;
        // What was summed so far is rescaled to fill the rest. With m = 4, limit 2 and weights 128
        // and 64, the second bone gets 0.251 and the first goes from 0.502 to 0.749, so the two
        // again add up to 1.
        k = Sum(Scaled(k, (1.0f - wk) / (static_cast<float>(total) / 255.0f)), Scaled(bone, wk));
        break;
      }
    }
    const VekVector3& p = mVertices[v];
    mSkinned[v] = k.GetXAxis() * p.x + k.GetYAxis() * p.y + k.GetZAxis() * p.z + k.GetTranslation();
  }
  // From here on Positions returns the skinned vertices, which have to match the planes computed
  // next.
  mSkinGenerated = true;
  for (size_t f = 0; f < mFaceEdge.size(); ++f) {
    mFacePlanes[f] = FacePlane(mFaceEdge[f], mSkinned.data(), false, 1.0f);
  }
}

void ShadowData::Append(uint16_t vertex, uint8_t loopStart) {
  if (mSilhouette.size() >= mSilhouetteCapacity) {
    // Adding the old capacity before doubling it makes the total equal to the new capacity.
    _iShadowMem += int64_t(mSilhouetteCapacity) * 4;
    _iShadowSilhouetteVertexCount += mSilhouetteCapacity;
    mSilhouetteCapacity *= 2;
    mSilhouette.reserve(mSilhouetteCapacity);
  }
  mSilhouette.push_back({vertex, loopStart});
}

// Traces the loops of edges that have a lit face on one side and an unlit one on the other. The
// result is a run of vertices in mSilhouette, where loopStart = 1 opens a loop. Each loop ends
// with its closing vertex, so a loop of 4 edges takes 5 entries.
uint16_t ShadowData::GenerateSilhouette(const VekMatrix& world, const VekVector3& light) {
  mNumLoops = 0;
  mSilhouette.clear();
  if (mVertices.empty() || mEdges.empty()) return 0;
  // Dotting with the world axes turns the light into object space, where the face planes are,
  // without inverting the matrix.
  const VekVector3 l(DotProduct(world.GetXAxis(), light), DotProduct(world.GetYAxis(), light),
                     DotProduct(world.GetZAxis(), light));
  for (size_t f = 0; f < mFaceEdge.size(); ++f) {
    const VekVector4& plane = mFacePlanes[f];
    // The light vector points away from the sun, so a face is lit when its normal points against
    // it. The small threshold counts faces seen edge-on as lit.
    const uint8_t lit = DotProduct(plane, l) < 0.001f ? 1 : 0;
    uint32_t e = mFaceEdge[f];
    do {
      // Each half-edge gets the state of its face, so the walk below can compare the two sides of
      // an edge directly. Storing 0 also drops the 0x40 bit left by CreateSilhouette.
      mEdges[e].mark = 0;
      mEdges[e].lit = lit;
      e = mEdges[e].next;
    } while (e != mFaceEdge[f]);
  }
  // Each step of a loop marks a half-edge pair or moves on, so 4 steps per half-edge bound a
  // walk even where twins do not pair up.
  size_t budget = mEdges.size() * 4 + 4;
  for (size_t i = 0; i < mEdges.size(); ++i) {
    if (mEdges[i].mark != 0) continue;
    const uint16_t twin = mEdges[i].twin;
    mEdges[i].mark = 1;
    mEdges[twin].mark = 1;
    if (mEdges[i].lit == mEdges[twin].lit) continue;
    // Loops are followed on the lit side, which gives the walls one consistent winding.
    uint32_t u = mEdges[i].lit ? uint32_t(i) : twin;
    Append(mEdges[u].vertex, 1);
    ++mNumLoops;
    bool turned = true;
    while (turned) {
      turned = false;
      const uint32_t e = mEdges[u].twin;
      // Turns round the vertex at the end of u: k runs over the half-edges leaving it, beginning
      // after u and ending at u's twin. The first unused one that is lit with an unlit twin
      // continues the loop.
      uint32_t k = mEdges[u].next;
      while (k != e && budget > 0) {
        --budget;
        const uint32_t t = mEdges[k].twin;
        if (mEdges[k].mark == 0 && mEdges[k].lit && !mEdges[t].lit) {
          Append(mEdges[k].vertex, 0);
          mEdges[k].mark = 1;
          mEdges[t].mark = 1;
          u = k;
          turned = true;
          break;
        }
        // Both sides are alike, so this edge is no border and the outer loop need not look at it
        // again.
        if (mEdges[k].lit == mEdges[t].lit) {
          mEdges[k].mark = 1;
          mEdges[t].mark = 1;
        }
        // The twin comes back to the vertex, and its successor leaves it again through the
        // neighbouring face.
        k = mEdges[t].next;
      }
      // No border edge leads on, so the end vertex of u is added to close the loop. ProjectEdges
      // needs it to build the last wall.
      if (!turned) Append(mEdges[e].vertex, 0);
    }
  }
  return static_cast<uint16_t>(mSilhouette.size());
}

// ---- VuvStencilShadow ----

VuvStencilShadow::ShadowSegment::~ShadowSegment() {
  // A segment owns one reference to each of these, taken from Create; any of them may be null,
  // depending on the form that was read.
  if (m_pPrimitive) m_pPrimitive->Release();
  if (m_pShader) m_pShader->Release();
  if (m_pCPUShader) m_pCPUShader->Release();
}

void VuvStencilShadow::Read(VekFileChunk& chunk) { ReadSegment(chunk); }
void VuvStencilShadow::Read(VekMemChunk& chunk) { ReadSegment(chunk); }

template <class Chunk>
void VuvStencilShadow::ReadSegment(Chunk& chunk) {
  auto segment = std::make_unique<ShadowSegment>();
  // The data may carry both forms of a volume, and this cap picks the one that is read: nonzero
  // takes GSHD, zero takes CSHD.
  const uint32_t volumes = VuvRenderer::pcGetRenderCaps().shadowVolume;
  bool bad = false;
  while (chunk.HasNextChild()) {
    Chunk c = chunk.ReadNextChild();
    const uint32_t id = c.GetId();
    if (id == MakeTag("BNAM")) {
      char name[kMaxString];
      if (c.ReadString(name, kMaxString) && mModel)
        segment->m_iBone = int32_t(mModel->GetBoneIndex(name));
    } else if (id == MakeTag("BMAP")) {
      const uint32_t n = c.Read32();
      // The 4 bytes taken off are the count itself. The upper limit also protects the fixed
      // palette in Render, which has kMaxPaletteSlots entries.
      if (c.Failed() || n > ShadowData::kMaxPaletteSlots || n > c.GetSize() - 4) {
        VEK_WARN("shadow segment: bone map of %u entries refused (at most %u)", n,
                 ShadowData::kMaxPaletteSlots);
        bad = true;
        continue;
      }
      segment->m_pBoneMap.resize(n);
      if (n) c.ReadData(segment->m_pBoneMap.data(), n);
      segment->m_uiNumBones = n;
    } else if (id == MakeTag("GSHD")) {
      if (volumes != 0 && !ReadGPUShadowData(c, *segment)) bad = true;
    } else if (id == MakeTag("CSHD")) {
      if (volumes == 0 && !ReadCPUShadowData(c, *segment)) bad = true;
    }
  }
  // Palette slots of a skinned mesh stay inside its bone map.
  if (!bad && segment->m_pShadowRenderable && segment->m_uiNumBones > 0) {
    // Checked after all children are read, because the bone map and the mesh may come in either
    // order. GenerateSkin would otherwise read palette entries that Render has not filled.
    const ShadowData* data = segment->m_pShadowRenderable->GetData();
    if (data && data->HasSkin() && data->GetHighestSlot() >= segment->m_uiNumBones) {
      VEK_WARN("shadow segment: palette slot %u beyond its %u bones", data->GetHighestSlot(),
               segment->m_uiNumBones);
      bad = true;
    }
  }
  // A bad part drops this segment alone; segments read before it stay.
  if (bad) return;
  if (!segment->m_pPrimitive && !segment->m_pShadowRenderable) {
    VEK_WARN("No shadow data!");
    return;
  }
  mSegments.push_back(std::move(segment));
}

template <class Chunk>
bool VuvStencilShadow::ReadGPUShadowData(Chunk& chunk, ShadowSegment& segment) {
  uint32_t skinType = 0, type = 0, vertexCount = 0, primitiveCount = 0;
  bool haveInfo = false;
  pcVuvVertexBuffer* vb = nullptr;
  pcVuvIndexBuffer* ib = nullptr;
  uint32_t startVertex = 0, startIndex = 0, format = 0, indexCount = 0;
  bool ok = true;
  while (ok && chunk.HasNextChild()) {
    Chunk c = chunk.ReadNextChild();
    const uint32_t id = c.GetId();
    if (id == MakeTag("INFO")) {
      skinType = c.Read32();
      const uint32_t check = c.Read32();
      if (skinType != 0 && check != 2) break;  // a skinned form of another layout: not read
      type = c.Read32();
      vertexCount = c.Read32();
      primitiveCount = c.Read32();
      haveInfo = !c.Failed();
    } else if (id == MakeTag("VBUF")) {
      const uint32_t count = c.Read32(), stride = c.Read32();
      format = c.Read32();
      // The 12 bytes are the three words just read. INFO has to come first because its vertex
      // count is limited further down, and a second VBUF would lose the reference to the first
      // buffer.
      if (!haveInfo || c.Failed() || uint64_t(count) * stride > c.GetSize() - 12 || vb) {
        VEK_WARN("shadow volume: vertices before the description, repeated or beyond their data");
        ok = false;
        break;
      }
      // Each vertex holds at least the elements its format lays out, or the draw reads past
      // the buffer.
      const uint32_t layout = pcVuvVertexFormat::GetStride(format);
      if (stride == 0 || stride < layout) {
        VEK_WARN("shadow volume: vertices of %u bytes are shorter than the %u bytes their format "
                 "[%04x] lays out",
                 stride, layout, format);
        ok = false;
        break;
      }
      std::vector<uint8_t> bytes(size_t(count) * stride);
      if (!bytes.empty()) c.ReadData(bytes.data(), uint32_t(bytes.size()));
      pcVuvVertexBuffer::Swap(bytes.data(), uint32_t(bytes.size()), stride, format);
      vb = pcVuvVertexBuffer::Create(count, stride, true, true);
      if (void* to = vb ? vb->Lock(count, startVertex) : nullptr) {
        if (!bytes.empty()) std::memcpy(to, bytes.data(), bytes.size());
        vb->Unlock();
      }
      // The smaller count wins: if INFO claims 100 vertices and the buffer holds 80, an index of
      // 80 or more is refused below.
      vertexCount = std::min(vertexCount, count);
    } else if (id == MakeTag("IBUF")) {
      const uint32_t count = c.Read32();
      if (!vb || c.Failed() || uint64_t(count) * 2 > c.GetSize() - 4 || ib) {
        VEK_WARN("shadow volume: indices before the vertices, repeated or beyond their data");
        ok = false;
        break;
      }
      std::vector<uint16_t> indices(count);
      for (uint16_t& index : indices) {
        index = static_cast<uint16_t>(c.Read16());
        if (index >= vertexCount) ok = false;
      }
      if (!ok) {
        VEK_WARN("shadow volume: an index beyond its %u vertices", vertexCount);
        break;
      }
      ib = pcVuvIndexBuffer::Create(count, true, true);
      indexCount = count;
      if (uint16_t* to = ib ? ib->Lock(count, startIndex) : nullptr) {
        if (count) std::memcpy(to, indices.data(), size_t(count) * 2);
        ib->Unlock();
      }
    }
  }
  // Primitives are counted from the indices if there are any, otherwise from the vertices. A
  // triangle list of 36 indices, for instance, allows 12 primitives and no more.
  if (ok && vb &&
      primitiveCount >
          pcVuvPrimitive::PrimitiveCount(type, indexCount ? indexCount : vertexCount)) {
    VEK_WARN("shadow volume: %u primitives from %u indices and %u vertices", primitiveCount,
             indexCount, vertexCount);
    ok = false;
  }
  // Only a rigid volume gets a primitive and shader here; for other skin types the buffers are
  // just released at the end.
  if (ok && vb && skinType == 0) {
    segment.m_pPrimitive =
        pcVuvPrimitive::Create(static_cast<pcVuvPrimitive::Type>(type), primitiveCount, format,
                               vertexCount, startVertex, vb, startIndex, ib);
    if (mModel)
      segment.m_pPrimitive->SetBoundingBox(VekBox(mModel->GetFirstBoxMin(), mModel->GetFirstBoxMax()));
    segment.m_pShader = pcVuvShader::Create(StencilShadowHash(), format, nullptr, 0, 0,
                                            VuvColor::WHITE, VuvColor::BLACK);
    // A rigid volume draws as one, even when its format carries the skinned marker.
    if (auto* kind = dynamic_cast<pcStencilShadowShader*>(segment.m_pShader)) {
      kind->SetMode(pcStencilShadowShader::kGPU);
    }
  }
  segment.m_bHardSkinned = skinType == 1;
  // The errors above leave the loop with break instead of returning, so that the references from
  // Create are dropped here on failure too.
  if (vb) vb->Release();
  if (ib) ib->Release();
  return ok;
}

template <class Chunk>
bool VuvStencilShadow::ReadCPUShadowData(Chunk& chunk, ShadowSegment& segment) {
  uint32_t skinType = 0;
  bool haveSkinType = false;
  std::unique_ptr<ShadowData> data;
  while (chunk.HasNextChild()) {
    Chunk c = chunk.ReadNextChild();
    if (c.GetId() == MakeTag("INFO")) {
      skinType = c.Read32();
      haveSkinType = !c.Failed();
      // Values from a read that ran short are not used; the volume counts as rigid.
      if (!haveSkinType) skinType = 0;
    } else if (c.GetId() == MakeTag("DATA")) {
      data = std::make_unique<ShadowData>();
      if (!data->Read(c)) return false;
    }
  }
  // Kept as it always was, but said: the volume is rigid, or casts nothing, or is flat.
  const char* model = mModel ? mModel->GetName().c_str() : "";
  if (!haveSkinType) {
    VEK_WARN("shadow of model \"%s\": \"CSHD\" without a whole \"INFO\"; taken as rigid",
             model);
  } else if (!data) {
    VEK_WARN("shadow of model \"%s\": \"CSHD\" without its mesh \"DATA\"; it casts nothing",
             model);
  } else if (const char* missing = data->GetMissingPiece()) {
    VEK_WARN("shadow of model \"%s\": mesh without its \"%s\"; kept with zeros", model,
             missing);
  }
  const uint32_t format = data ? kPositionFormat : 0;
  // The constructor sizes the cap indices from the mesh, so the mesh is handed over only after it
  // was read in full. Without a mesh the renderable still exists, and its Render returns at once.
  segment.m_pShadowRenderable = std::make_unique<ShadowRenderable>(std::move(data));
  segment.m_bHardSkinned = skinType == 1;
  segment.m_pCPUShader = pcVuvShader::Create(StencilShadowHash(), format, nullptr, 0, 0,
                                             VuvColor::WHITE, VuvColor::BLACK);
  // Volumes extruded here draw in the stencil shader's processor mode.
  if (auto* kind = dynamic_cast<pcStencilShadowShader*>(segment.m_pCPUShader)) {
    kind->SetMode(pcStencilShadowShader::kCPU);
  }
  return true;
}

// ---- Building rule ----

void VuvStencilShadow::SetModel(const VuvModel* model) {
  // Models whose name contains "bldg_" are treated specially on two levels: on 11 none of them
  // casts a shadow, on 4 only those whose name hash is listed below. For other models and levels
  // mEnabled keeps its value.
  mModel = model;
  if (!model || (gKRVCurrentLevel != 4 && gKRVCurrentLevel != 11)) return;
  if (model->GetName().find("bldg_") == std::string::npos) return;
  if (gKRVCurrentLevel == 11) {
    mEnabled = false;
    return;
  }
  static constexpr uint32_t kShadowedBuildings[] = {0x3BEFC949u, 0x4BE09B5Du, 0x1B8F440Eu,
                                                    0x3A258D70u, 0x42BBEA9Au};
  mEnabled = false;
  for (uint32_t hash : kShadowedBuildings) mEnabled = mEnabled || model->GetNameHash() == hash;
}

// ---- Visibility ----

bool VuvStencilShadow::GetShadowEnable() {
  return s_bShadowsEnabled && VuvRenderer::pcGetRenderOptions().values[5] == 2;
}

void VuvStencilShadow::SetVisibilityTestCamera(const VuvCamera* camera) {
  // Prepares the static data for ShadowVolumeVisibilityTest. The planes bound the view pyramid
  // swept along the light, so a caster fully outside one of them cannot throw its shadow into
  // view. Without a camera no planes are left and nothing is culled.
  const VekVector3 light = VuvRenderer::GetSunlightDirection();
  s_vProjection = light;
  s_iNumTestPlanes = 0;
  if (!camera) return;
  float n = 0, f = 0, w = 0, h = 0;
  camera->GetFrustum(n, f, w, h);
  const VekMatrix& m = camera->GetMatrix();
  const VekVector3& X = m.GetXAxis();
  const VekVector3& Y = m.GetYAxis();
  const VekVector3& Z = m.GetZAxis();
  const VekVector3& E = m.GetTranslation();
  // This is the full diagonal of the near plane, so the near test leans towards 2: for w = 4 and h
  // = 3 it is 5, while the corners lie 2.5 from the centre.
  s_fNearPlaneRadius = std::sqrt(w * w + h * h);
  s_vNearPlaneCenter = E - Z * n;
  // The slopes below divide by n. With no planes set, the test can still answer 1 or 2.
  if (n <= 0.0f) return;
  // The light in camera space, where the view runs along -Z. Each flag below is true when the
  // light enters the pyramid through that side, meaning it runs against the side's outward normal.
  const VekVector3 lc(DotProduct(light, X), DotProduct(light, Y), DotProduct(light, Z));
  const float sx = w * (0.5f / n), sy = h * (0.5f / n);
  const bool far = lc.z > 0;
  const bool right = lc.x + sx * lc.z < 0;
  const bool left = -lc.x + sx * lc.z < 0;
  const bool top = lc.y + sy * lc.z < 0;
  const bool bottom = -lc.y + sy * lc.z < 0;
  struct Edge {
    bool first, second;
    VekVector3 direction, point;
    int32_t below;  // added only while fewer planes than this
  };
  // The pyramid's eight edges with the two sides that meet there: four run from the eye through
  // the corners, four border the far plane.
  const Edge edges[8] = {
      {top, right, X * sx + Y * sy - Z, E, 5},       {right, bottom, X * sx - Y * sy - Z, E, 5},
      {bottom, left, -X * sx - Y * sy - Z, E, 2},    {left, top, -X * sx + Y * sy - Z, E, 2},
      {top, far, -X, E + Y * (f * sy) - Z * f, 5},   {right, far, Y, E + X * (f * sx) - Z * f, 5},
      {bottom, far, X, E - Y * (f * sy) - Z * f, 5}, {left, far, -Y, E - X * (f * sx) - Z * f, 5},
  };
  for (int i = 0; i < 8; ++i) {
    const Edge& e = edges[i];
    // An edge whose sides have equal flags lies inside the outline seen along the light and adds
    // no plane. With the light straight down in camera space only "top" is true, which leaves
    // three edges: top-right, left-top and top-far.
    if (e.first == e.second || s_iNumTestPlanes >= e.below || s_iNumTestPlanes >= 5) continue;
    if (i == 7 && s_iNumTestPlanes >= 5) continue;
    // The plane contains both the edge and the light direction. The order of the cross product
    // makes its normal point out of the swept pyramid, whichever of the two sides is the lit one.
    VekVector3 normal =
        e.first ? CrossProduct(light, e.direction) : CrossProduct(e.direction, light);
    const float length = std::sqrt(DotProduct(normal, normal));
    // An edge parallel to the light spans no plane with it.
    if (length <= 0.0f) continue;
    normal = normal * (1.0f / length);
    s_aTestPlane[s_iNumTestPlanes++] = VekVector4(normal, -DotProduct(normal, e.point));
  }
}

int VuvStencilShadow::ShadowVolumeVisibilityTest(const VekVector3& centre, float radius,
                                                 float length) {
  // Returns 2 if the near plane may touch the volume, 0 if the volume stays out of view, and 1
  // otherwise. The volume is taken as a sphere of "radius" swept by "length" along the light, and
  // the distance formulas need the light to have unit length.
  const VekVector3 v = s_vNearPlaneCenter - centre;
  const float t = DotProduct(v, s_vProjection);
  const float reach = radius + s_fNearPlaneRadius;
  const float vv = DotProduct(v, v);
  // Squared distance from the near plane's centre to the swept segment. With v = (3,4,0), light
  // along X and length 10, t is 3 and the result 25 - 9 = 16. With length 1 the far end is
  // nearest: 25 - 6 + 1 = 20.
  float distance;
  if (t <= 0.0f) {
    distance = vv;
  } else if (t >= length) {
    distance = vv - 2.0f * length * t + length * length;
  } else {
    distance = vv - t * t;
  }
  if (distance < reach * reach) return 2;
  for (int32_t i = 0; i < s_iNumTestPlanes; ++i) {
    // The planes run parallel to the light, so testing the caster's sphere covers its whole sweep.
    if (DotProduct(centre, s_aTestPlane[i]) + s_aTestPlane[i].w > radius) return 0;
  }
  return 1;
}

void VuvStencilShadow::Render(const VekMatrix* world, const VekMatrix** boneMatrices,
                              const VuvPose* pose, bool) const {
  if (!GetShadowEnable() || !mEnabled || !world) return;
  const VekVector3 sun = VuvRenderer::GetSunlightDirection();
  // Both vectors are in world space and must be set before the segments draw: the first shifts the
  // near end of the volume off the caster, the second reaches to its far end.
  ShadowRenderable::s_vProjectionLit = sun * s_fShadowVolumeOffset;
  ShadowRenderable::s_vProjectionUnlit =
      sun * (s_fShadowVolumeOffset + VuvRenderer::GetStencilShadowLength());
  // The palette of a mesh drawn on the processor; only the entries its segment fills are read.
  // Shadows are drawn on the main thread alone, so one palette serves every call, and a frame
  // allocates nothing for it.
  static VekMatrix local[ShadowData::kMaxPaletteSlots];
  for (const std::unique_ptr<ShadowSegment>& segment : mSegments) {
    const uint32_t k = segment->m_uiNumBones;
    const VekMatrix* object = world;
    VekMatrix* palette = nullptr;
    if (k > 0) {
      // A primitive takes its palette from the renderer's cache; if none is left, the segment is
      // skipped for this call.
      palette = segment->m_pPrimitive ? VuvRenderer::AllocBoneMatricesInCache(k) : local;
      if (!palette) continue;
      if (pose && segment->m_bHardSkinned) {
        pose->GetHardSkinMatrices(palette, segment->m_pBoneMap.data(), k);
      } else if (pose) {
        pose->GetSkinMatrices(palette, segment->m_pBoneMap.data(), k);
      } else if (const VuvSkeleton* skeleton = mModel ? mModel->GetSkeleton() : nullptr) {
        // Without a pose the volume takes the skeleton's own matrices, as the model's mesh does.
        skeleton->GetSkinMatrices(palette, segment->m_pBoneMap.data(), k);
      } else {
        for (uint32_t i = 0; i < k; ++i) palette[i] = gMatrixIdentity;
      }
    } else if (pose) {
      const VekMatrix** slot = boneMatrices ? &boneMatrices[segment->m_iBone] : nullptr;
      if (slot && *slot) {
        object = *slot;
      } else {
        // The bone matrix applies first, then the world matrix. The product is stored in the
        // caller's array when there is one, so another segment on the same bone can reuse it.
        object = VuvRenderer::AllocMatrixInCache(pose->_GetBoneMatrix(segment->m_iBone) * *world);
        if (!object) continue;
        if (slot) *slot = object;
      }
    } else if (boneMatrices && boneMatrices[segment->m_iBone]) {
      object = boneMatrices[segment->m_iBone];
    }
    if (segment->m_pPrimitive && segment->m_pShader) {
      VuvRenderer::pcRenderPrimitive(segment->m_pPrimitive, segment->m_pShader, *object,
                                     VuvColor::WHITE, 0, palette, palette ? k : 0, nullptr, false);
    } else if (segment->m_pShadowRenderable && segment->m_pCPUShader) {
      // The limit of 4 allows as many influences as a mesh can have; GenerateSkin lowers it to the
      // mesh's own number.
      segment->m_pShadowRenderable->Render(segment->m_pCPUShader, *object, palette,
                                           palette ? int(k) : 0, palette ? 4 : 0);
    }
  }
}

// ---- ShadowRenderable ----

ShadowRenderable::ShadowRenderable(std::unique_ptr<ShadowData> data) : mData(std::move(data)) {
  // Three indices for each triangle: a face is either lit or unlit, so both caps together fill at
  // most this many.
  if (mData) mCapIndices.assign(size_t(mData->GetNumTriangles()) * 3, 0);
}

const VekVector3* ShadowRenderable::Positions() const {
  return mData->mSkinGenerated ? mData->mSkinned.data() : mData->mVertices.data();
}

void ShadowRenderable::SetWorldMatrix(const VekMatrix& world) {
  // Brings the projection vectors into object space and works out what has to be rebuilt. Moving
  // an object without turning it changes neither vector, so silhouette and walls are kept.
  const VekMatrix inverse = world.GetInverseFast();
  auto rotate = [&](const VekVector3& v) {
    return inverse.GetXAxis() * v.x + inverse.GetYAxis() * v.y + inverse.GetZAxis() * v.z;
  };
  const VekVector3 u = rotate(s_vProjectionUnlit);
  if (!(mSilhouetteDirty && mProjectionDirty)) {
    const float lu = std::sqrt(DotProduct(u, u));
    const float lp = std::sqrt(DotProduct(mProjectionUnlit, mProjectionUnlit));
    const float cosine =
        lu > 0.0f && lp > 0.0f ? DotProduct(u, mProjectionUnlit) / (lu * lp) : 1.0f;
    // A new direction can change which faces are lit, so everything is rebuilt. A new length alone
    // moves only the far ends of the walls: going from (0,-10,0) to (0,-12,0) leaves the cosine at
    // 1 and sets just mProjectionDirty.
    if (1.0f - cosine > 0.0f) mSilhouetteDirty = mProjectionDirty = true;
    const VekVector3 d = mProjectionUnlit - u;
    if (!mProjectionDirty && DotProduct(d, d) > 0.0f) mProjectionDirty = true;
  }
  mWorld = world;
  mProjectionUnlit = u;
  mProjectionLit = rotate(s_vProjectionLit);
}

void ShadowRenderable::ProjectEdges() {
  // Rebuilds the walls from the stored silhouette. It writes only as far as mSideVertices reaches,
  // so CreateSilhouette has to size that array first.
  if (!mData) return;
  const VekVector3* p = Positions();
  // The walls are drawn with the matrix already shifted by the lit offset, so the near corners
  // stay at the mesh vertices and the far ones add just the difference.
  const VekVector3 e = mProjectionUnlit - mProjectionLit;
  const auto& loop = mData->mSilhouette;
  size_t at = 0;
  for (size_t k = 1; k < loop.size() && at + 6 <= mSideVertices.size(); ++k) {
    // The first entry of a loop has no edge from its predecessor, which belongs to the loop
    // before.
    if (loop[k].loopStart) continue;
    const VekVector3& a = p[loop[k - 1].vertex];
    const VekVector3& b = p[loop[k].vertex];
    const VekVector3 wall[6] = {a, b, a + e, b, b + e, a + e};
    for (const VekVector3& v : wall) mSideVertices[at++] = v;
  }
}

void ShadowRenderable::CreateSilhouette() {
  if (!mData) return;
  // Two triangles per edge, and a loop has one edge fewer than entries: one loop with 5 entries
  // gives 6 * (5 - 1) = 24 vertices.
  mNumSideVertices = 6 * (int32_t(mData->mSilhouette.size()) - int32_t(mData->mNumLoops));
  if (mNumSideVertices > int32_t(mSideVertices.size())) {
    // A quarter more than needed, 30 for 24, saves some reallocations as the outline changes. The
    // old content may go, since ProjectEdges refills the array.
    mSideVertices.assign(size_t(mNumSideVertices) * 5 / 4, VekVector3(0, 0, 0));
  }
  ProjectEdges();
  mNumFrontCapIndices = 0;
  mNumBackCapIndices = 0;
  std::vector<ShadowEdge>& edges = mData->mEdges;
  // Bit 0x40 marks half-edges whose face is already in a cap, apart from the value 1 used by the
  // silhouette walk.
  for (ShadowEdge& e : edges) e.mark &= uint8_t(~0x40);
  const size_t capacity = mCapIndices.size();
  for (size_t i = 0; i < edges.size(); ++i) {
    if (edges[i].mark & 0x40) continue;
    const bool lit = edges[i].lit != 0;
    uint32_t eb = edges[i].next, ec = edges[eb].next;
    const uint16_t a = edges[i].vertex;
    edges[i].mark |= 0x40;
    edges[eb].mark |= 0x40;
    for (size_t guard = 0; guard <= edges.size() && ec != i; ++guard) {
      // Each face becomes a fan round its first vertex, in reverse order: a face 0, 1, 2, 3 gives
      // (2,1,0) and (3,2,0).
      const uint16_t tri[3] = {edges[ec].vertex, edges[eb].vertex, a};
      if (size_t(mNumFrontCapIndices + mNumBackCapIndices) + 3 > capacity) break;
      if (lit) {
        for (uint16_t v : tri) mCapIndices[size_t(mNumFrontCapIndices++)] = v;
      } else {
        mNumBackCapIndices += 3;
        // The lit cap grows from the front of the array and the unlit one from the back. In a cube
        // with 36 slots and three lit faces, the first fills 0 to 17 and the second 35 down to 18.
        std::memcpy(&mCapIndices[capacity - size_t(mNumBackCapIndices)], tri, sizeof tri);
      }
      edges[ec].mark |= 0x40;
      eb = ec;
      ec = edges[ec].next;
    }
  }
}

void ShadowRenderable::Render(pcVuvShader* shader, const VekMatrix& world, const VekMatrix* palette,
                              int paletteSize, uint32_t limit) {
  if (!mData || VuvRenderer::pcGetRenderOptions().values[5] != 2) return;
  if (palette) {
    mData->GenerateSkin(palette, paletteSize, limit);
    // Skinning changed the shape, so the comparison in SetWorldMatrix would say nothing useful and
    // is skipped.
    mSilhouetteDirty = mProjectionDirty = true;
  }
  SetWorldMatrix(world);
  if (mSilhouetteDirty) {
    // The offset cancels out in this difference, leaving the sunlight times the shadow length. The
    // silhouette has to exist before CreateSilhouette, which reads its loops and the lit states.
    mData->GenerateSilhouette(mWorld, s_vProjectionUnlit - s_vProjectionLit);
    CreateSilhouette();
    mSilhouetteDirty = mProjectionDirty = false;
  } else if (mProjectionDirty) {
    ProjectEdges();
    mProjectionDirty = false;
  }
  if (mNumSideVertices <= 0 || !shader) return;
  // Both caps use the same vertices; only the translation tells the near end from the far one.
  VekMatrix lit = mWorld, unlit = mWorld;
  lit.SetTranslation(mWorld.GetTranslation() + s_vProjectionLit);
  unlit.SetTranslation(mWorld.GetTranslation() + s_vProjectionUnlit);
  const VuvColor white = VuvColor::WHITE;
  const auto vertexCount = mData->GetNumVertices();
  pcVuvVertexBuffer* vb = pcVuvVertexBuffer::Create(vertexCount, 12, false, true);
  uint32_t startVertex = 0;
  if (void* to = vb ? vb->Lock(vertexCount, startVertex) : nullptr) {
    // Copies the positions in one block, which relies on VekVector3 being three packed floats of
    // 12 bytes in all.
    std::memcpy(to, Positions(), size_t(vertexCount) * 12);
    vb->Unlock();
    auto cap = [&](const uint16_t* indices, int32_t count, const VekMatrix& matrix) {
      if (count <= 0) return;
      pcVuvIndexBuffer* ib = pcVuvIndexBuffer::Create(uint32_t(count), false, true);
      uint32_t startIndex = 0;
      uint16_t* dst = ib ? ib->Lock(uint32_t(count), startIndex) : nullptr;
      if (dst) {
        std::memcpy(dst, indices, size_t(count) * 2);
        ib->Unlock();
        pcVuvPrimitive* prim =
            pcVuvPrimitive::Create(pcVuvPrimitive::kTriangleList, uint32_t(count) / 3,
                                   kPositionFormat, vertexCount, startVertex, vb, startIndex, ib);
        if (const VekMatrix* cached = VuvRenderer::AllocMatrixInCache(matrix)) {
          VuvRenderer::pcRenderPrimitive(prim, shader, *cached, white, 0, nullptr, 0, nullptr,
                                         false);
        }
        prim->Release();
      }
      if (ib) ib->Release();
    };
    cap(mCapIndices.data(), mNumFrontCapIndices, lit);
    // The back cap was filled from the end, so it starts that many indices before the end of the
    // array. An empty cap returns before the pointer is used.
    cap(mCapIndices.data() + mCapIndices.size() - size_t(mNumBackCapIndices), mNumBackCapIndices,
        unlit);
  }
  if (vb) vb->Release();
  pcVuvPrimitive* walls = pcVuvPrimitive::Create(pcVuvPrimitive::kTriangleList, kPositionFormat, 12,
                                                 uint32_t(mNumSideVertices), 0, false);
  if (void* to = walls->BeginVertexData()) {
    std::memcpy(to, mSideVertices.data(), size_t(mNumSideVertices) * 12);
    walls->EndVertexData();
    // The walls take the lit matrix because ProjectEdges built their far corners relative to it.
    if (const VekMatrix* cached = VuvRenderer::AllocMatrixInCache(lit)) {
      VuvRenderer::pcRenderPrimitive(walls, shader, *cached, white, 0, nullptr, 0, nullptr, false);
    }
  }
  walls->Release();
}
