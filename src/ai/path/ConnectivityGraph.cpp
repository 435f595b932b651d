/*
 * Loads the level's navigation graph, checks it, and answers where a point lies on it and which
 * arc leads on towards a goal. INFO must come first because it sizes both vectors; NODE and ARCS
 * may follow in either order, and Finish then derives the node flags from the arcs. Arcs point
 * into mNodes, so that vector must not be resized once ARCS is read. ClassifyPoint and
 * FindClosestArc place a point on the graph, and GetNextArc draws the next arc at a node.
 */
#include "ai/path/ConnectivityGraph.h"

#include <algorithm>
#include <cmath>

#include "core/ByteReader.h"
#include "core/VekError.h"
#include "core/VekRandom.h"

namespace {

bool SharesBit(uint32_t a, uint32_t b) { return (a & b) != 0; }

// A mask of several classes yields the lowest: 12 (small and medium) gives 2. The test for 0 keeps
// the loop from running forever.
int LowestBit(uint32_t mask) {
  if (mask == 0) return 0;
  int k = 0;
  while (!(mask & 1u)) {
    mask >>= 1;
    ++k;
  }
  return k;
}

// Candidate 0 is the lowest byte: for 0x0000A1B2, i = 0 gives B2 and i = 1 gives A1.
uint8_t CandidateByte(uint32_t entry, int i) { return uint8_t(entry >> (8 * i)); }

}  // namespace

uint32_t ConnectivityGraph::RandomBelow(uint32_t n) {
  // Drawn before n is tested, so the generator advances even when n is 0.
  uint32_t v = VekRandom::_Sim.GetUInt32();
  return n ? v % n : 0;
}

void ConnectivityGraph::Begin() {
  mNodes.clear();
  mArcs.clear();
  mHaveInfo = mHaveNodes = mHaveArcs = false;
}

// Begin empties the vectors that ReadChild's loops run over, so a caller has to return at once, as
// the callers here do with the false it gives back.
bool ConnectivityGraph::Fail(const char* what) {
  VEK_WARN("plan: %s; the level has no connectivity graph", what);
  Begin();
  return false;
}

bool ConnectivityGraph::ReadChild(uint32_t tag, std::span<const uint8_t> data) {
  ByteReader r(data);
  if (tag == plan::kTagInfo) {
    // A second INFO would resize mNodes and leave arcs already read pointing at old storage.
    if (mHaveInfo) return Fail("INFO given twice");
    int nodes = r.S16LE();
    int arcs = r.S16LE();
    r.S16LE();  // no known meaning
    if (r.Failed()) return Fail("INFO is truncated");
    if (nodes <= 0 || arcs <= 0) return Fail("INFO gives no nodes or no arcs");
    // Arc ends are stored as single bytes, so 255 is the highest node index they can name.
    if (nodes > plan::kMaxNodes) return Fail("INFO gives more than 256 nodes");
    mNodes.resize(size_t(nodes));
    mArcs.resize(size_t(arcs));
    mHaveInfo = true;
    return true;
  }
  if (tag == plan::kTagNode) {
    if (!mHaveInfo) return Fail("NODE before INFO");
    if (mHaveNodes) return Fail("NODE given twice");
    const size_t n = mNodes.size();  // at most 256: the product cannot overflow
    if (data.size() != n * plan::NodeRecordSize(n)) return Fail("NODE size does not match INFO");
    for (ConnectivityNode& node : mNodes) {
      r.Skip(plan::kNameSize);
      node.position.x = r.F32LE();
      node.position.y = r.F32LE();
      node.position.z = r.F32LE();
      node.radius = r.F32LE();
      // Leg targets are drawn inside the nodes: a place or radius that is not a number would
      // send units nowhere.
      if (!std::isfinite(node.position.x) || !std::isfinite(node.position.y) ||
          !std::isfinite(node.position.z) || !std::isfinite(node.radius)) {
        return Fail("a node's place or radius is not a finite number");
      }
      for (uint8_t& s : node.arcSlots) {
        s = r.U8();
        // The arc count is known from INFO, so slots can be checked even when ARCS has not been
        // read yet.
        if (s != plan::kEmptySlot && s >= mArcs.size()) return Fail("a node slot names no arc");
      }
      for (auto& table : node.routes) {
        table.resize(n);
        // The node's slots were read just above, so each candidate can be checked against them
        // here. GetNextArc relies on this when it turns a candidate into an arc without another
        // test.
        for (uint32_t& e : table) {
          e = r.U32LE();
          for (int i = 0, c = plan::CandidateCount(e); i < c; ++i)
            if (node.arcSlots[plan::CandidateSlot(CandidateByte(e, i))] == plan::kEmptySlot)
              return Fail("a route candidate names an empty slot");
        }
      }
    }
    if (r.Failed()) return Fail("NODE is truncated");
    mHaveNodes = true;
    return true;
  }
  if (tag == plan::kTagArcs) {
    if (!mHaveInfo) return Fail("ARCS before INFO");
    if (mHaveArcs) return Fail("ARCS given twice");
    if (data.size() != mArcs.size() * plan::kArcSize) return Fail("ARCS size does not match INFO");
    for (ConnectivityArc& arc : mArcs) {
      r.Skip(plan::kNameSize);
      for (auto& end : arc.ends) {
        uint8_t i = r.U8();
        if (i >= mNodes.size()) return Fail("an arc names no node");
        end = &mNodes[i];
      }
      arc.flags = r.U32LE();
    }
    if (r.Failed()) return Fail("ARCS is truncated");
    mHaveArcs = true;
    return true;
  }
  return true;  // unknown children are skipped
}

// Node flags are worked out here because only now are both nodes and arcs sure to be loaded.
bool ConnectivityGraph::Finish() {
  if (!mHaveInfo) return Fail("INFO is missing");
  if (!mHaveNodes || !mHaveArcs) return Fail("NODE or ARCS is missing");
  // Every slot counts here, also those behind an empty one.
  for (ConnectivityNode& node : mNodes) {
    node.flags = 0;
    for (uint8_t s : node.arcSlots)
      if (s != plan::kEmptySlot) node.flags |= mArcs[s].flags;
  }
  return true;
}

int ConnectivityGraph::IndexOf(const ConnectivityNode* node) const {
  for (size_t i = 0; i < mNodes.size(); ++i)
    if (&mNodes[i] == node) return int(i);
  return -1;
}

int ConnectivityGraph::IndexOf(const ConnectivityArc* arc) const {
  for (size_t i = 0; i < mArcs.size(); ++i)
    if (&mArcs[i] == arc) return int(i);
  return -1;
}

const ConnectivityArc* ConnectivityGraph::SlotArc(const ConnectivityNode& node, int slot) const {
  uint8_t s = node.arcSlots[slot & 7];
  return s < mArcs.size() ? &mArcs[s] : nullptr;
}

// Projects the point on the line through both ends: 0 is the first end, 1 the second. With ends at
// x = 0 and x = 10, a point at x = 4 gives 40 / 100 = 0.4. The result is not clamped, so x = -5
// gives -0.5 and callers can tell that the point lies beyond an end.
float ConnectivityGraph::ArcParameter(const ConnectivityArc& arc, const VekVector3& point) {
  const VekVector3 a = arc.ends[0]->position;
  const VekVector3 ab = arc.ends[1]->position - a;
  float den = DotProduct(ab, ab);
  return den > 0.0f ? DotProduct(ab, point - a) / den : 0.0f;  // both ends at one point: end 0
}

// Measures to the capsule's surface, with the radius blended between the ends. With radii 2 and 4,
// the middle has radius 3, so a point 5 m from the axis there is 2 m away.
const ConnectivityArc* ConnectivityGraph::FindClosestArc(const VekVector3& point,
                                                         uint32_t mask) const {
  float best = 1e20f;
  const ConnectivityArc* result = nullptr;
  for (const ConnectivityArc& arc : mArcs) {
    if (!SharesBit(arc.flags, mask)) continue;
    const ConnectivityNode& a = *arc.ends[0];
    const ConnectivityNode& b = *arc.ends[1];
    float t = ArcParameter(arc, point);
    float d;
    if (t < 0.0f) {
      d = Length(point - a.position) - a.radius;
    } else if (t > 1.0f) {
      d = Length(point - b.position) - b.radius;
    } else {
      VekVector3 q = a.position + t * (b.position - a.position);
      d = Length(point - q) - (b.radius * t + a.radius * (1.0f - t));
    }
    // Every capsule that contains the point counts as distance 0, and the strict comparison then
    // keeps the first of them in arc order.
    d = std::max(0.0f, d);
    if (d < best) {
      best = d;
      result = &arc;
    }
  }
  return result;
}

// Arcs are tried only when no node contains the point. Result 1 leaves *arc unwritten and result 2
// leaves *node unwritten, so the caller must look at the result before using either.
int ConnectivityGraph::ClassifyPoint(const VekVector3& point, const ConnectivityNode** node,
                                     const ConnectivityArc** arc, uint32_t mask) const {
  float best = 10000.0f;
  bool found = false;
  for (const ConnectivityNode& n : mNodes) {
    if (!SharesBit(n.flags, mask) || !(n.radius < best)) continue;
    if (SquaredLength(point - n.position) < n.radius * n.radius) {
      *node = &n;
      best = n.radius;
      found = true;
    }
  }
  if (found) return 1;
  best = 10000.0f;
  for (const ConnectivityArc& a : mArcs) {
    if (!SharesBit(a.flags, mask)) continue;
    float sum = a.ends[0]->radius + a.ends[1]->radius;
    // Ruling out arcs by radius sum first saves the geometry. Of two capsules around the point
    // with sums 6 and 9, the one with 6 wins in either order.
    if (!(sum < best)) continue;
    float t = ArcParameter(a, point);
    if (t < 0.0f || t > 1.0f) continue;
    const VekVector3 pa = a.ends[0]->position;
    VekVector3 q = pa + t * (a.ends[1]->position - pa);
    float r = a.ends[1]->radius * t + a.ends[0]->radius * (1.0f - t);
    if (Length(point - q) < r) {
      *arc = &a;
      best = sum;
      found = true;
    }
  }
  if (found) return 2;
  *node = nullptr;
  *arc = nullptr;
  return 0;
}

const ConnectivityArc* ConnectivityGraph::GetNextArc(const ConnectivityArc* incoming,
                                                     const ConnectivityNode& current,
                                                     const ConnectivityNode& goal,
                                                     uint32_t mask) const {
  const int k = LowestBit(mask);
  // A mask of the flyer bit alone gives k = 5 and ends here.
  if (k >= plan::kRouteClasses) return nullptr;  // no route table for this class
  const int g = std::max(0, IndexOf(&goal));
  const auto& table = current.routes[size_t(k)];
  const uint32_t e = size_t(g) < table.size() ? table[size_t(g)] : 0;
  const int count = plan::CandidateCount(e);

  // Real slots are 0 to 7, so 8 stands for no incoming slot and matches none of them.
  int incomingSlot = 8;
  if (incoming) {
    int index = std::max(0, IndexOf(incoming));
    for (int s = 0; s < 8; ++s)
      if (current.arcSlots[s] == index) {
        incomingSlot = s;
        break;
      }
  }
  // The incoming arc's weight is taken out of the range drawn from, since that arc may not be
  // chosen.
  int available = plan::kTotalWeight;
  if (incomingSlot != 8) {
    for (int i = 0; i < count; ++i) {
      uint8_t c = CandidateByte(e, i);
      if (plan::CandidateSlot(c) == incomingSlot) {
        available = plan::kTotalWeight - plan::CandidateWeight(c);
        break;
      }
    }
  }
  // The incoming arc holds all the weight, so any other usable arc will do; if there is none, the
  // unit goes back the way it came.
  if (available <= 0) return current.GetRandomArc(incoming, *this, mask);
  if (e == 0) return nullptr;

  // With weights 16, 10 and 5 and no incoming arc, r = 20 falls to 4, then to -6, and the second
  // candidate is taken. If the second is the incoming one, r is drawn below 21: 18 falls to 2,
  // then to -8, where the incoming slot is passed over, and the third is taken.
  int r = int(RandomBelow(uint32_t(available)));
  // The walk wraps round the candidates as often as r needs to reach 0: r starts below 31, so
  // with any weight at all 32 rounds reach it and one more finds a slot other than the incoming
  // one. Weights that never get there (all 0, or only the incoming slot) end in a uniform choice.
  constexpr int kMaxPasses = plan::kTotalWeight + 2;
  for (int pass = 0; pass < kMaxPasses; ++pass) {
    for (int i = 0; i < count; ++i) {
      uint8_t c = CandidateByte(e, i);
      r -= plan::CandidateWeight(c);
      if (r <= 0 && plan::CandidateSlot(c) != incomingSlot)
        return SlotArc(current, plan::CandidateSlot(c));
    }
  }
  return current.GetRandomArc(incoming, *this, mask);
}

const ConnectivityArc* ConnectivityNode::GetRandomArc(const ConnectivityArc* excluded,
                                                      const ConnectivityGraph& graph,
                                                      uint32_t mask) const {
  const ConnectivityArc* usable[plan::kSlotCount];
  uint32_t count = 0;
  for (uint8_t s : arcSlots) {
    // Slots behind the first empty one are not used here, although Finish counts their flags.
    if (s == plan::kEmptySlot || s >= uint32_t(graph.GetArcCount())) break;
    const ConnectivityArc* arc = &graph.GetArc(s);
    if ((arc->flags & mask) && arc != excluded) usable[count++] = arc;
  }
  // At a dead end the excluded arc is the answer, so a caller that passes its incoming arc is sent
  // back along it. No random number is drawn in that case.
  if (count == 0) return excluded;
  return usable[ConnectivityGraph::RandomBelow(count)];
}

VekVector3 ConnectivityNode::GetRandomPointInside(float margin) const {
  // A node of radius 5 with margin 2 gives points 3 m from the centre; when the margin exceeds the
  // radius, the centre itself results.
  float r = std::max(0.0f, radius - margin);
  // Separate statements fix the order of the draws, which the arguments of a single call would
  // not.
  float u1 = VekRandom::_Sim.GetFloat();
  float u2 = VekRandom::_Sim.GetFloat();
  float u3 = VekRandom::_Sim.GetFloat();
  VekVector3 d{(u3 - 0.5f) * 2.0f, (u2 - 0.5f) * 2.0f, (u1 - 0.5f) * 2.0f};
  float len = Length(d);
  // A zero vector has no direction to scale, so the X axis stands in for it and the division by 0
  // is avoided.
  d = len > 0.0f ? d * (1.0f / len) : gVectorUnitX;
  return position + r * d;
}
