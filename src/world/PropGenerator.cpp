/*
 * Plants props in two passes that share one placement routine. Reading a chunk fills the layers,
 * then SetupClusters builds the cell map and runs each growing layer once for collision bodies;
 * drawn objects wait until a cluster asks for them by cell index. Run reseeds the shared mSeed per
 * cell and layer, which is what makes both passes agree. Each frame Update drops clusters after a
 * camera cut, sorts the pool so the most expendable come first, and lets Scan hand them to
 * uncovered cells in view. Init has to precede Read, and Cleanup releases what the read made.
 */
#include "world/PropGenerator.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "core/VekChunkFormat.h"
#include "core/VekError.h"
#include "core/VekFileChunk.h"
#include "core/VekMemChunk.h"
#include "render/VuvCamera.h"
#include "render/VuvLodData.h"
#include "view/CameraManager.h"
#include "world/PropCluster.h"
#include "world/PropCollisionObject.h"
#include "world/PropFormat.h"
#include "world/PropModel.h"
#include "world/PropObject.h"
#include "world/TreeLine.h"
#include "world/VuvTerrain.h"

PropLayer PropGenerator::mPropLayers[kNumLayers];
bool PropGenerator::mLoaded = false;
float PropGenerator::mLayerCellWidth = 16.0f;
int32_t PropGenerator::mLayerMapWidth = 512;
float PropGenerator::mClusterCellWidth = 0.0f;
// Reciprocal of mClusterCellWidth, 1/32 for 16 m layer cells; Scan multiplies by it to turn metres
// into cells.
float PropGenerator::mClusterCellWidthAspect = 0.0f;
int32_t PropGenerator::mClusterMapWidth = 0;
std::vector<PropClusterInfo> PropGenerator::mClusterMap;
int32_t PropGenerator::mNumClusterObjects = 0;
// Raw pointers to the clusters that sClusters owns. Sorting swaps only these pointers, so a
// cluster's place here changes from frame to frame while its mId does not.
std::vector<PropCluster*> PropGenerator::mClusterObjectArray;
// The camera matrices of the latest Update: the next one compares against them to find cuts, and
// SortClusters measures distances from them.
VekMatrix PropGenerator::m_amCamera[kMaxViews];
int32_t PropGenerator::mSeed = 0;
float PropGenerator::sFrameTime = 0.0f;
PropGenerator::PropGeneratorThread PropGenerator::mThread;
bool PropGenerator::sChunkRead = false;
std::vector<std::unique_ptr<PropModel>> PropGenerator::sModels;
std::vector<std::unique_ptr<VuvLodData>> PropGenerator::sLodRecords;
std::vector<std::unique_ptr<PropCluster>> PropGenerator::sClusters;
std::vector<std::unique_ptr<PropCollisionObject>> PropGenerator::sCollisionObjects;

// The placement table. Entries 12 to 239 were drawn once from a private generator of the
// global generator's rule and rounded to six decimals; 247 to 255 stay 0.
const float PropGenerator::mRandValues[256] = {
    0.288184f, 0.826782f, 0.788031f, 0.086964f, 0.348232f, 0.374394f, 0.593966f, 0.678770f,
    0.297205f, 0.563011f, 0.270326f, 0.445829f, 0.807535f, 0.081124f, 0.945172f, 0.922998f,
    0.372566f, 0.286316f, 0.378434f, 0.318282f, 0.654961f, 0.688762f, 0.836108f, 0.049205f,
    0.009917f, 0.369226f, 0.582034f, 0.195979f, 0.165432f, 0.053026f, 0.326143f, 0.535245f,
    0.392854f, 0.849025f, 0.669310f, 0.807213f, 0.720799f, 0.556238f, 0.608368f, 0.546038f,
    0.221901f, 0.510688f, 0.095287f, 0.469414f, 0.351579f, 0.021005f, 0.662709f, 0.438114f,
    0.365843f, 0.346370f, 0.124640f, 0.970200f, 0.784647f, 0.254669f, 0.312050f, 0.327372f,
    0.930416f, 0.125243f, 0.900393f, 0.145564f, 0.520241f, 0.625421f, 0.284629f, 0.650249f,
    0.322806f, 0.950612f, 0.508387f, 0.424356f, 0.881749f, 0.619340f, 0.280552f, 0.729370f,
    0.303501f, 0.831671f, 0.029124f, 0.408551f, 0.090734f, 0.401722f, 0.032088f, 0.332708f,
    0.061212f, 0.234386f, 0.606454f, 0.424013f, 0.314468f, 0.380546f, 0.363922f, 0.234881f,
    0.266914f, 0.646978f, 0.516242f, 0.088127f, 0.743190f, 0.769873f, 0.261879f, 0.782693f,
    0.142475f, 0.151720f, 0.218218f, 0.866932f, 0.646021f, 0.155311f, 0.926760f, 0.460687f,
    0.516727f, 0.971625f, 0.422570f, 0.649096f, 0.431310f, 0.047015f, 0.847405f, 0.444035f,
    0.894142f, 0.052718f, 0.156541f, 0.294443f, 0.711064f, 0.451444f, 0.852392f, 0.170317f,
    0.515144f, 0.602237f, 0.818269f, 0.203932f, 0.367504f, 0.432745f, 0.180888f, 0.894582f,
    0.414119f, 0.675209f, 0.251970f, 0.880773f, 0.607106f, 0.669783f, 0.536574f, 0.263321f,
    0.488349f, 0.720998f, 0.793258f, 0.498148f, 0.033431f, 0.025931f, 0.162720f, 0.858843f,
    0.557988f, 0.153126f, 0.350645f, 0.449977f, 0.696823f, 0.101952f, 0.889651f, 0.781724f,
    0.428669f, 0.904152f, 0.450943f, 0.922762f, 0.173747f, 0.807848f, 0.214175f, 0.199514f,
    0.951643f, 0.003916f, 0.314332f, 0.459053f, 0.610034f, 0.924166f, 0.342778f, 0.910015f,
    0.094581f, 0.119788f, 0.908265f, 0.510224f, 0.800255f, 0.659072f, 0.271043f, 0.915418f,
    0.997894f, 0.139010f, 0.020357f, 0.010596f, 0.241583f, 0.213969f, 0.835322f, 0.970853f,
    0.008510f, 0.719511f, 0.303998f, 0.928048f, 0.194070f, 0.344726f, 0.783676f, 0.156280f,
    0.820472f, 0.859656f, 0.359533f, 0.842284f, 0.749325f, 0.927210f, 0.829667f, 0.429374f,
    0.459042f, 0.455288f, 0.784132f, 0.491407f, 0.892906f, 0.520761f, 0.721174f, 0.201585f,
    0.373834f, 0.861100f, 0.242497f, 0.341590f, 0.562475f, 0.921037f, 0.300565f, 0.886795f,
    0.502986f, 0.462508f, 0.518690f, 0.150572f, 0.710112f, 0.736098f, 0.565060f, 0.477434f,
    0.333404f, 0.226328f, 0.591233f, 0.526839f, 0.371102f, 0.937175f, 0.735253f, 0.093097f,
    0.959023f, 0.270618f, 0.686938f, 0.497214f, 0.717756f, 0.430522f, 0.313500f, 0.550325f,
    0.724848f, 0.124836f, 0.324240f, 0.141892f, 0.237667f, 0.419709f, 0.125547f, 0.000000f,
    0.000000f, 0.000000f, 0.000000f, 0.000000f, 0.000000f, 0.000000f, 0.000000f, 0.000000f,
};

// Joins the layer bits of the 2 by 2 layer cells under the cluster cell: cluster cell (3, 5)
// covers layer cells 6 to 7 by 10 to 11. A bit therefore means "somewhere in here", and Run has to
// test each layer cell again.
void PropClusterInfo::Setup(int cx, int cz) {
  uint8_t mask = 0;
  for (int j = 0; j < 2; ++j) {
    for (int k = 0; k < 2; ++k) mask |= PropGenerator::GetFoliageLayers(2 * cx + k, 2 * cz + j);
  }
  mLayerMask = mask;
  // An id of 0 marks a cell as free to be given a cluster. A bare cell gets 255 instead, which no
  // pool cluster carries because their ids end at 254.
  mClusterId = mask == 0 ? kNoLayers : 0;
}

bool PropGenerator::PropGeneratorThread::Update(float dt) {
  PropGenerator::sFrameTime = dt;
  PropGenerator::Update();
  return true;
}

// Copies the whole chunk, header included, into memory and parses it there. A failed copy returns
// before sChunkRead is set, so it does not use up the state's one chunk.
void PropGenerator::Read(VekFileChunk& chunk) {
  VEK_FAIL_COND(!chunk.IsValid(), "props: invalid chunk");
  std::vector<uint8_t> image(size_t(chunk.GetSize()) + vek::chunk::kHeaderSize);
  if (!chunk.GetChunkData(image.data(), image.size())) return;
  VekMemChunk memory(image.data(), image.size());
  Read(memory);
}

void PropGenerator::Read(VekMemChunk& chunk) {
  if (sChunkRead) {
    VEK_WARN("props: a second prop chunk in one state; refused");
    return;
  }
  // Set before parsing, so even a chunk that plants nothing makes a later one be refused.
  sChunkRead = true;
  bool planted = false;  // a layer or tree line was read
  const uint32_t warnings = VuvWarning::GetWarningCount();
  while (chunk.HasNextChild()) {
    VekMemChunk child = chunk.ReadNextChild();
    if (!child.IsValid()) break;
    propkey::Item item;
    if (!propkey::ReadBlockItem(child, item)) continue;
    if (item.key == propkey::kLayer) {
      const float value = item.count >= 1 ? child.ReadFloat() : 0.0f;
      VekMemChunk block;
      // The block is taken from the parent before the index is checked. A bad index can then skip
      // the block and go on with the next item, rather than meet the block as one that no item
      // opened.
      if (!propkey::NextBlock(chunk, block)) {
        VEK_WARN("props: a Layer item without its block");
        break;
      }
      // The cast below truncates towards zero, so the open range -1 to 4 gives 0 to 3: -0.5
      // becomes 0 and 3.9 becomes 3. NaN fails both comparisons and is skipped too.
      if (!(value > -1.0f && value < 4.0f)) {
        VEK_WARN("props: layer index %g outside 0 to 3; its block is skipped", double(value));
        continue;
      }
      PropLayer& layer = mPropLayers[int(value)];
      // A later Layer item with the same index replaces the earlier one; the earlier models stay
      // owned by sModels until Cleanup.
      layer.Clear();
      layer.Read(block);
      mLoaded = true;
      planted = true;
    } else if (item.key == propkey::kTreeLine) {
      VekMemChunk block;
      if (!propkey::NextBlock(chunk, block)) {
        VEK_WARN("props: a TreeLine item without its block");
        break;
      }
      TreeLine::CreateTreeLine(block);
      planted = true;
    }
  }
  // Said once: a chunk whose pieces were already warned about is not warned about again.
  if (!planted && VuvWarning::GetWarningCount() == warnings) {
    VEK_WARN("props: no Layer or TreeLine item; nothing is planted");
  }
  // Runs after all layers are read, because it places their collision bodies at once. It also runs
  // when the loop broke off early, with whatever was read by then.
  SetupClusters();
}

void PropGenerator::Init() {
  mLayerCellWidth = 16.0f;
  mLayerMapWidth = 512;
  mClusterMap.clear();
  mClusterMapWidth = 0;
  mClusterCellWidth = 0.0f;
  mClusterCellWidthAspect = 0.0f;
  for (VekMatrix& m : m_amCamera) m = gMatrixIdentity;
  mSeed = 0;
  // The task may run before a chunk arrives; Update returns at once until a layer has been read
  // and the cluster map is filled.
  mThread.ActivateThread(0, kThreadFrame);
  mLoaded = false;
  sChunkRead = false;
}

void PropGenerator::Cleanup() {
  // Stopped first, so that no update works on a pool that is being taken apart.
  mThread.DeactivateThread();
  mClusterMap.clear();
  // Counts down to 0, leaving mNumClusterObjects in step with the array cleared below. The
  // clusters drop their objects while the object caches and the models still exist.
  while (mNumClusterObjects != 0) {
    --mNumClusterObjects;
    mClusterObjectArray[size_t(mNumClusterObjects)]->DeleteObjects();
  }
  mClusterObjectArray.clear();
  for (PropLayer& layer : mPropLayers) layer.Clear();
  PropObject::ClearObjectCaches();
  // What the state's prop data made goes with it: the collision objects leave their manager
  // before the models they collide with.
  sClusters.clear();
  sCollisionObjects.clear();
  // mLodData points into sLodRecords, so the layers let go of it before the records are freed.
  for (PropLayer& layer : mPropLayers) layer.mLodData = nullptr;
  sModels.clear();
  sLodRecords.clear();
  sChunkRead = false;
}

// The returned pointer stays good until Cleanup: the vector may move its unique_ptrs as it grows,
// but not the models they own.
PropModel* PropGenerator::AdoptModel(std::unique_ptr<PropModel> model) {
  sModels.push_back(std::move(model));
  return sModels.back().get();
}

const VuvLodData* PropGenerator::AdoptLodData(std::unique_ptr<VuvLodData> record) {
  sLodRecords.push_back(std::move(record));
  return sLodRecords.back().get();
}

void PropGenerator::AdoptCollisionObject(std::unique_ptr<PropCollisionObject> object) {
  sCollisionObjects.push_back(std::move(object));
}

uint8_t PropGenerator::GetFoliageLayers(int lx, int lz) {
  if (lx < 0 || lz < 0 || lx >= mLayerMapWidth || lz >= mLayerMapWidth) return 0;
  // One byte holds two neighbouring cells, the even lx in the high four bits, and a row is 256
  // bytes whatever the map width. Cell (5, 2) is byte 2 * 256 + 2 = 514, low half.
  const size_t byte = size_t(lz) * 256u + size_t(lx / 2);
  const std::vector<uint8_t>& foliage = VuvTerrain::_Foliage;
  if (byte >= foliage.size()) return 0;
  return (lx % 2 == 0) ? uint8_t(foliage[byte] >> 4) : uint8_t(foliage[byte] & 0x0f);
}

// Steps the seed before reading, so a seed of 10 yields entries 11, 12 and so on. The mask wraps
// the index: after entry 255 comes entry 0.
float PropGenerator::GetRand() {
  mSeed += 1;
  return mRandValues[mSeed & 255];
}

// A null list makes collision bodies, otherwise drawn objects are added to it. Both kinds of run
// must take the same number of draws per placement, or later props in the cell would stand apart
// from their bodies.
void PropGenerator::Run(int l, int cx, int cz, VekList<PropObject>* list) {
  const PropLayer& layer = mPropLayers[l];
  const int half = mLayerMapWidth / 2;
  // With 256 cells to a row, cz * 256 vanishes under GetRand's mask; the extra 2 * cz shifts each
  // row by two entries so neighbouring rows differ. Layer 2 in cell (3, 1) gives 2 + 3 + 256 + 2 =
  // 263, and its first draw is entry 264 & 255 = 8, or 0.297205.
  mSeed = l + cx + cz * mClusterMapWidth + 2 * cz;
  for (int j = 0; j < 2; ++j) {
    for (int k = 0; k < 2; ++k) {
      const int lx = 2 * cx + k;
      const int lz = 2 * cz + j;
      if ((GetFoliageLayers(lx, lz) & (1u << l)) == 0) continue;
      for (int n = 0; n < layer.mObjectsPerCell; ++n) {
        if (list == nullptr) {
          layer.CreateCollisionObjects(lx, lz, half, mLayerCellWidth);
        } else if (PropObject* object = layer.CreateObject(lx, lz, half, mLayerCellWidth)) {
          list->Add(&object->mNode, object);
        }
      }
    }
  }
}

void PropGenerator::SetupClusters() {
  mClusterCellWidth = 2.0f * mLayerCellWidth;
  mClusterCellWidthAspect = 1.0f / mClusterCellWidth;
  const int w = (mLayerMapWidth + 1) / 2;
  // Must be set before the loop below, since Run mixes the map width into its seed. A different
  // width here than in later runs would separate drawn props from their bodies.
  mClusterMapWidth = w;
  mClusterMap.assign(size_t(w) * size_t(w), PropClusterInfo{});
  for (int cz = 0; cz < w; ++cz) {
    for (int cx = 0; cx < w; ++cx) {
      PropClusterInfo& info = mClusterMap[size_t(cx + cz * w)];
      info.Setup(cx, cz);
      if (info.mLayerMask == 0) continue;
      for (int l = 0; l < kNumLayers; ++l) {
        if (info.mLayerMask & (1u << l)) Run(l, cx, cz, nullptr);
      }
    }
  }
  // Sizes the pool for a square of cells about 100 m across plus a margin: 100 / 32 + 5 = 8.125,
  // squared and truncated 66. The cap keeps n + 1 within 1 to 254, as 0 and 255 have their own
  // meaning in mClusterId.
  const float side = 100.0f / mClusterCellWidth + 5.0f;
  mNumClusterObjects = std::min(int32_t(side * side), int32_t(kMaxClusters));
  mClusterObjectArray.assign(size_t(mNumClusterObjects), nullptr);
  for (int n = 0; n < mNumClusterObjects; ++n) {
    sClusters.push_back(std::make_unique<PropCluster>());
    mClusterObjectArray[size_t(n)] = sClusters.back().get();
    // 0.707 of the cell width is half the cell's diagonal, about 22.6 m for 32 m.
    mClusterObjectArray[size_t(n)]->Init(uint8_t(n + 1), mClusterCellWidth * 0.707f);
  }
}

// Makes the drawn objects of one layer in one cell, repeating the draws its collision bodies had.
// An index or layer out of range adds nothing; that test also covers an empty map, whose width of
// 0 would break the division.
void PropGenerator::AddObjectsFromClusterIndex(int index, int l, VekList<PropObject>& list) {
  if (index < 0 || size_t(index) >= mClusterMap.size() || l < 0 || l >= kNumLayers) return;
  if ((mClusterMap[size_t(index)].mLayerMask & (1u << l)) == 0) return;
  // Undoes cx + cz * width: with a width of 256, index 770 is cz 3, cx 2.
  const int cz = index / mClusterMapWidth;
  const int cx = index - cz * mClusterMapWidth;
  Run(l, cx, cz, &list);
}

// Update zeroes the view masks, so this belongs after the views have set their bits again; earlier
// it would also release objects still in view.
void PropGenerator::FlushClusterObjects() {
  for (PropCluster* cluster : mClusterObjectArray) {
    if (cluster->mViewMask != 0) continue;
    for (int l = 0; l < kNumLayers; ++l) cluster->UncreateObjects(l);
  }
}

// Picks the farthest-reaching record among the layers growing in the cell, so a short-range layer
// cannot cut off a long-range one. Null when the index is off the map or none of its layers has a
// record.
const VuvLodData* PropGenerator::GetLodData(int index) {
  if (index < 0 || size_t(index) >= mClusterMap.size()) return nullptr;
  const uint8_t mask = mClusterMap[size_t(index)].mLayerMask;
  const VuvLodData* best = nullptr;
  for (int l = 0; l < kNumLayers; ++l) {
    const VuvLodData* record = mPropLayers[l].mLodData;
    if ((mask & (1u << l)) == 0 || record == nullptr) continue;
    if (best == nullptr || record->distance > best->distance) best = record;
  }
  return best;
}

float PropGenerator::GetLayerMaxDist(int layer) { return mPropLayers[layer].mMaxDist; }

void PropGenerator::GetTerrainY(float x, float z, float& y) { y = VuvTerrain::GetInterpolatedHeight(x, z); }

void PropGenerator::GetTerrainYAndNormal(float x, float z, float& y, VekVector3& normal) {
  normal = VuvTerrain::GetInterpolatedNormal(x, z);
  y = VuvTerrain::GetInterpolatedHeight(x, z);
}

// Orders the pool for Scan, which takes clusters from the front: unassigned ones first, then
// assigned ones from farthest to nearest. It needs the view masks of the previous frame and the
// camera matrices of this one.
void PropGenerator::SortClusters() {
  const int total = mNumClusterObjects;
  int f = 0;
  for (int i = 0; i < total; ++i) {
    if (mClusterObjectArray[size_t(i)]->mIndex != -1) continue;
    if (i != f) std::swap(mClusterObjectArray[size_t(i)], mClusterObjectArray[size_t(f)]);
    ++f;
  }
  const int n = total - f;
  if (n <= 1) return;
  float keys[kMaxClusters];
  PropCluster** clusters = mClusterObjectArray.data() + f;
  for (int i = 0; i < n; ++i) {
    // A cluster that no view has marked keeps this largest key and is reused before any that was
    // seen.
    float key = FLT_MAX;
    for (int k = 0; k < kMaxViews; ++k) {
      if ((clusters[i]->mViewMask & (1u << k)) == 0) continue;
      // The nearest of the marking views counts, so a cluster close to one camera is kept even
      // when it is far from the other.
      key = std::min(key, SquaredLength(clusters[i]->GetRenderPos() - m_amCamera[k].GetTranslation()));
    }
    keys[i] = key;
  }
  // Exchange sort, largest key first: each pass leaves the largest remaining key at a, so 4, 9, 1
  // becomes 9, 4, 1. Keys and clusters have to be swapped together.
  for (int a = 0; a + 1 < n; ++a) {
    for (int b = a; b < n; ++b) {
      if (keys[a] < keys[b]) {
        std::swap(keys[a], keys[b]);
        std::swap(clusters[a], clusters[b]);
      }
    }
  }
}

namespace {

// One side of a view frustum laid flat on the ground. At depth u its row is centred on origin +
// direction * u and reaches slope * u along side to either hand; dl and sl are the ground lengths
// of direction and side, and next is the depth before which Scan skips the face.
struct Face {
  VekVector3 origin, direction, side;
  float slope = 0.0f, offset = 0.0f;
  float dl = 0.0f, sl = 0.0f, next = 0.0f;
};

}  // namespace

void PropGenerator::Update() {
  if (!mLoaded || mClusterMap.empty()) return;
  const Views views = CurrentViews();
  // Camera cuts free the clusters that no other view keeps.
  for (int k = 0; k < views.count; ++k) {
    const VekMatrix& m = views.camera[k]->GetMatrix();
    const VekMatrix& old = m_amCamera[k];
    // A jump of more than 200 m or a turn of more than about 45 degrees counts as a cut. The view
    // then gives up its claim on every cluster, and those left without a view are freed.
    if (SquaredLength(m.GetTranslation() - old.GetTranslation()) > kCutDistanceSquared ||
        DotProduct(m.GetZAxis(), old.GetZAxis()) < kCutDot) {
      for (PropCluster* cluster : mClusterObjectArray) {
        cluster->mViewMask &= ~(1u << k);
        if (cluster->mViewMask == 0 && cluster->mIndex != -1) {
          // The cell is marked free through mIndex before the cluster is emptied; otherwise it
          // would keep the id of a cluster that no longer serves it, and Scan would pass it over.
          mClusterMap[size_t(cluster->mIndex)].mClusterId = 0;
          cluster->DeleteObjects();
        }
      }
    }
    m_amCamera[k] = m;
  }
  // The order matters: the sort reads last frame's masks, which are then cleared for the views to
  // set anew, and Scan takes clusters in the sorted order.
  SortClusters();
  for (PropCluster* cluster : mClusterObjectArray) cluster->mViewMask = 0;
  Scan(views);
}

PropGenerator::Views PropGenerator::CurrentViews() {
  if (sViewOverride != nullptr) return *sViewOverride;
  const CameraManager& cameras = CameraManager::Instance();
  Views views;
  views.count = std::clamp(cameras.GetNumCameras(), 0, int(kMaxViews));  // views beyond two are not followed
  for (int k = 0; k < views.count; ++k) views.camera[k] = &cameras.GetViewCamera(k);
  return views;
}

// Walks the ground under the views in rows from near to far and gives each uncovered cell it meets
// the next cluster of the pool. All faces of all views advance together, so when the pool runs out
// it is the far cells that go without.
void PropGenerator::Scan(const Views& views) {
  const float cell = mClusterCellWidth;
  Face faces[4 * kMaxViews];
  int used = 0;
  for (int k = 0; k < views.count; ++k) {
    const VuvCamera& camera = *views.camera[k];
    const VekMatrix& m = m_amCamera[k];
    const VekVector3 x = m.GetXAxis(), y = m.GetYAxis(), z = m.GetZAxis(), t = m.GetTranslation();
    float n = 0.0f, far = 0.0f, w = 0.0f, h = 0.0f;
    camera.GetFrustum(n, far, w, h);
    const float f = 1.0f / (2.0f * n * camera.GetZoom());
    // Tangents of the half angles across and up, zoom included: a near plane twice as wide as its
    // distance, at zoom 1, gives tx = 1, a 90 degree view.
    const float tx = w * f, ty = h * f;
    // sx is 1 over the sine of the half angle. Moving the apex back by sx times half a cell pushes
    // the frustum's sides out by half a cell, so cells that only touch the view are found. For tx
    // = 1 and 32 m cells that is 22.6 m back; ox then starts the first row 16 m behind the camera.
    const float sx = std::sqrt(1.0f + 1.0f / (tx * tx));
    const float sy = std::sqrt(1.0f + 1.0f / (ty * ty));
    const VekVector3 a = t + z * (sx * cell * 0.5f);
    const VekVector3 b = t + z * (sy * cell * 0.5f);
    const float ox = (sx - 1.0f) * cell * 0.5f;
    const float oy = (sy - 1.0f) * cell * 0.5f;
    const bool down = z.y > 0.0f;
    const struct {
      VekVector3 normal, origin, direction, side;
      float slope, offset;
    } candidates[4] = {
        {z * ty + y, a, -z + y * ty, x, tx, ox},
        {z * ty - y, a, -z - y * ty, -x, tx, ox},
        {z * tx + x, b, -z + x * tx, -y, ty, oy},
        {z * tx - x, b, -z - x * tx, y, ty, oy},
    };
    for (const auto& c : candidates) {
      // The normals point out of the frustum, and the camera looks along -z. Looking down, the
      // faces turned upwards are kept, otherwise those turned downwards; either set covers the
      // frustum's footprint on the ground.
      if ((c.normal.y > 0.0f) != down) continue;
      Face& face = faces[used++];
      face.origin = VekVector3(c.origin.x, 0.0f, c.origin.z);
      face.direction = VekVector3(c.direction.x, 0.0f, c.direction.z);
      face.side = VekVector3(c.side.x, 0.0f, c.side.z);
      face.slope = c.slope;
      face.offset = c.offset;
      face.dl = Length(face.direction);
      face.sl = Length(face.side);
      face.next = 0.0f;
    }
  }
  const float step = cell * 0.7071f;
  // With 32 m cells one view is scanned to 164 m, but two views share the same pool and go only to
  // 82 m each.
  const float reach = views.count <= 1 ? 2.0f * cell + 100.0f : cell + 50.0f;
  const int w = mClusterMapWidth;
  const float middle = 0.5f * float(w);
  int claimed = 0;
  for (int i = 0;; ++i) {
    const float d = float(i) * step;
    if (!(d < reach)) break;
    for (int fi = 0; fi < used; ++fi) {
      Face& face = faces[fi];
      if (d < face.next) continue;
      const float u = d + face.offset;
      const VekVector3 c = face.origin + face.direction * u;
      const float hw = face.slope * u;
      // A degenerate view (a zoom so small that the frustum's slopes overflow) makes no
      // number, or one no int holds: it takes one sample, or the most a face can use, and its
      // points off the map are skipped below.
      const float samples = (2.0f * (hw * face.sl)) / step + 0.999f;
      // Splits the row into gaps no wider than about one step: a row 50 m wide with a step of 22.6
      // m gives 2.2 + 0.999, so 3 gaps and 4 points. At least 1 keeps the division below valid.
      const int q =
          samples >= 1.0f ? (samples < float(kMaxFaceSamples) ? int(samples) : kMaxFaceSamples) : 1;
      for (int s = 0; s <= q; ++s) {
        const VekVector3 p = c + face.side * (float(s) * (2.0f * hw / float(q)) - hw);
        const float fx = p.x * mClusterCellWidthAspect + middle;
        const float fz = (-p.z) * mClusterCellWidthAspect + middle;
        if (!(fx > -1.0f && fz > -1.0f && fx < float(w) && fz < float(w))) continue;  // truncates to 0..W-1
        const int cx = int(fx), cz = int(fz);
        const int index = cx + cz * w;
        PropClusterInfo& info = mClusterMap[size_t(index)];
        // Bare cells and cells that already have a cluster are passed over, so a cell in steady
        // view keeps its objects from frame to frame.
        if (info.mLayerMask == 0 || info.mClusterId != 0) continue;
        PropCluster* cluster = mClusterObjectArray[size_t(claimed++)];
        // A reused cluster first hands back its old cell, so that a later scan can fill that cell
        // again.
        if (cluster->mIndex != -1) {
          mClusterMap[size_t(cluster->mIndex)].mClusterId = 0;
          cluster->DeleteObjects();
        }
        // The cell's centre in map coordinates: with 256 cells of 32 m, cx 129 spans 32 to 64 m
        // and gives 48. The z passed here has the opposite sign to p.z.
        cluster->Setup(index, cell * ((float(cx) - middle) + 0.5f), cell * ((float(cz) - middle) + 0.5f));
        info.mClusterId = cluster->mId;
        if (claimed == mNumClusterObjects) return;
      }
      // In a steep view the rows fall close together on the ground, so the face waits until the
      // next row lies at least half a step on: dl = 0.25 uses every second row. A face whose whole
      // reach is shorter than that, dl = 0 included, gets only its first row.
      face.next = reach * face.dl <= 0.5f * step ? reach + 1.0f : d + (0.5f * step) / face.dl;
    }
  }
}

// Returns the first match in pool order, which need not be the nearest prop.
const PropObject* PropGenerator::FindPropObject(const VekVector3& position, float radius) {
  for (const PropCluster* cluster : mClusterObjectArray) {
    if (!cluster->IsSceneActive() || !(Length(cluster->GetRenderPos() - position) < radius)) continue;
    if (const PropObject* object = cluster->FindPropObject(position)) return object;
  }
  return nullptr;
}

// Does nothing without a prop or a model, so the result of FindPropObject can be passed on without
// a null test.
void PropGenerator::PlayCollisionSound(const PropObject* prop, const VekVector3& position) {
  if (prop == nullptr) return;
  const PropModelMesh* model = static_cast<const PropObjectMesh*>(prop)->mModel;
  if (model == nullptr) return;
  const GameSound sound = model->mCollisionSound;
  sound.Play(&position, nullptr, false, false);
}
