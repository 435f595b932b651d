/*
 * Turns configuration records into sound parameters, and those into the gains, pitch factors,
 * priorities and choices a playing voice needs. A record is offered to one Read after another
 * until one returns true for its key. For a positional source, DetermineClosestListener has to run
 * first, because the gain calculations work from the distance and relative position it stores.
 * Play state, bus ducking and priority meet in the transport's flag word: GetPlayState reports a
 * pending request ahead of the current state, so calls made before and after a request behave
 * differently. Weighted lists are filled with Add, converted once by Finish, and then drawn from
 * with GetObject.
 */
#include "sound/snd/SndSource.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>

#include "core/VekError.h"
#include "core/VekFileChunk.h"
#include "core/VekMath.h"
#include "sound/snd/SndBus.h"
#include "sound/snd/SndEngineBase.h"
#include "sound/snd/SndGlobals.h"
#include "sound/snd/SndKeys.h"
#include "sound/snd/SndListener.h"
#include "sound/snd/SndSpace.h"

namespace Snd {

namespace {

float Clamp(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

// The unit vector from the listener towards the source: its front when the source sits on it.
VekVector3 Direction(const Source3D& s) {
  if (s.relativePosition == Globals::smNullVector) return *s.listener->front;
  return Normalize(s.relativePosition);
}

}  // namespace

// --- Source, Source2D, Source2D3D --------------------------------------------------------------

bool Source::Read(const PropertyRecord& r) {
  // A known key counts as handled and marks its value changed even when the record carries no
  // value; the old value then stays.
  switch (r.key) {
    case Key::kPitch:
      if (r.Has(1)) pitch = Clamp(r.Float(0), 0.0f, kMaxPitch);
      flags |= kPitchChanged;
      return true;
    case Key::kGain:
      if (r.Has(1)) gain = Clamp(r.Float(0), 0.0f, 1.0f);
      flags |= kGainChanged;
      return true;
    case Key::kReverbGain:
      if (r.Has(1)) reverbGain = Clamp(r.Float(0), 0.0f, 1.0f);
      flags |= kReverbGainChanged;
      return true;
    case Key::kLoop:
      // Two bits are involved: kLooping is the setting itself, while kLoopSet records that the
      // configuration mentioned looping, even to turn it off.
      if (r.Has(1)) flags = uint8_t(r.Float(0) > 0.0f ? flags | kLooping : flags & ~kLooping);
      flags |= kLoopSet;
      return true;
    default: return false;
  }
}

bool Source2D::Read(const PropertyRecord& r) {
  if (r.key != Key::kPan) return false;
  if (r.Has(1)) pan = Clamp(r.Float(0), -1.0f, 1.0f);
  flags |= kPanChanged;
  return true;
}

// Panning lowers the far side and leaves the near side at g. With g 0.8 and pan 0.5, left is 0.8 *
// 0.5 = 0.4 and right stays 0.8; with pan -0.25, left is 0.8 and right 0.6. The rear pair repeats
// the front pair, and the send ignores pan.
void Source2D::CalculateGain(float g, float s, GainMatrix& m) const {
  if (pan > 0.0f) {
    m[0] = g * (1.0f - pan);
    m[1] = g;
  } else {
    m[0] = g;
    m[1] = g * (1.0f + pan);
  }
  m[2] = m[0];
  m[3] = m[1];
  m[4] = s;
}

bool Source3D::Properties::Read(const PropertyRecord& r) {
  // The order here, the order of the keys below and the changed bits 0 to 5 must agree:
  // kMuteDistance is index 3, writes muteDistance and sets bit 8. CopyDistances relies on the same
  // six bits with its 0x3F.
  float* const fields[] = {&rollIn, &rollInDistance, &minDistance, &muteDistance, &maxDistance, &rollOff};
  const uint32_t keys[] = {Key::kRollIn,       Key::kRollInDistance, Key::kMinDistance,
                           Key::kMuteDistance, Key::kMaxDistance,    Key::kRollOff};
  for (int i = 0; i < 6; ++i) {
    if (r.key != keys[i]) continue;
    if (r.Has(1)) *fields[i] = r.Float(0);
    flags |= uint8_t(1u << i);
    return true;
  }
  if (r.key != Key::kDoppler) return false;
  // Doppler is a setting held in the flag byte, so unlike the six distances it has no separate
  // changed bit.
  if (r.Has(1)) flags = uint8_t(r.Float(0) > 0.0f ? flags | kDoppler : flags & ~kDoppler);
  return true;
}

void Source3D::Properties::CopyDistances(const Properties& from) {
  rollIn = from.rollIn;
  rollInDistance = from.rollInDistance;
  minDistance = from.minDistance;
  muteDistance = from.muteDistance;
  maxDistance = from.maxDistance;
  rollOff = from.rollOff;
  // Own flags 0x80 combined with a source set that has Doppler on (0x40) give 0xFF: centre peak
  // kept, Doppler taken over, six changed bits set.
  flags = uint8_t((flags & ~kDoppler) | (from.flags & kDoppler) | 0x3F);
}

bool Source2D3D::Read(const PropertyRecord& r) {
  if (r.key == Key::kMode3D) {
    if (r.Has(1)) Set3D(r.Float(0) > 0.0f);
    return true;
  }
  // The short circuit stops at the first part that knows the key, so one record changes at most
  // one part.
  return source.Read(r) || source2D.Read(r) || properties3D.Read(r);
}

float Source2D3D::CalculatePitch(const Source3D* source3D) const {
  if ((mode3D & k3D) && source3D) return source.pitch * source3D->CalculatePitch();
  return source.pitch;
}

// --- Source3D ----------------------------------------------------------------------------------

Source3D::Source3D(Properties* p)
    : position(&Globals::smNullVector), velocity(&Globals::smNullVector), properties(p) {}

void Source3D::DetermineClosestListener() {
  // With the search bit clear and a listener held, relativePosition and distance stay as the last
  // search left them, so later movement does not reach the gains.
  if ((flags & kSearchListener) || !listener) {
    listener = ListenerBase::GetClosestListener(position, &relativePosition, &distance);
  }
}

void Source3D::CalculateGain(float& out) const {
  // Without a listener the search reported the largest distance: silent.
  if (!listener || !properties) {
    out = 0.0f;
    return;
  }
  const Properties& p = *properties;
  const float d = distance;
  const float L = listener->rollOffFactor;
  float gain;
  if (d < p.rollInDistance) {
    // Rises from 0 at the listener to 1 at the roll-in distance. With a roll-in distance of 2, a
    // distance of 1 and both roll-off factors 1, this is 1 / (1 * 1 * 1 + 2) = 0.33; with a
    // roll-off of 0 it is the straight line d / rollInDistance.
    gain = d / ((p.rollInDistance - d) * L * p.rollOff + p.rollInDistance);
  } else if (d <= p.minDistance) {
    gain = 1.0f;
  } else if (d >= p.muteDistance) {
    // A hard cut: the falling curve below may still be above 0 at this distance, since it reaches
    // 0 at maxDistance.
    gain = 0.0f;
  } else {
    // Data may set the max distance below the mute distance: silence there, never a negative
    // gain, and no division by a zero span.
    const float denominator = (d - p.minDistance) * L * p.rollOff + (p.maxDistance - p.minDistance);
    // With min 10, max 110, roll-off factors 1 and a distance of 60, the gain is 50 / (50 + 100) =
    // 0.33. With a roll-off of 0 the fall is linear and the same distance gives 50 / 100 = 0.5.
    gain = denominator > 0.0f ? std::max(0.0f, (p.maxDistance - d) / denominator) : 0.0f;
  }
  if (p.flags & Properties::kCentrePeak) {
    const VekVector3 u = Direction(*this);
    // The factor is 1 when u points exactly against the listener's front vector and drops quickly
    // to the sides. Dot products of -0.8 with front and 0.6 with right give 0.8 * (1 - 1.2) =
    // -0.16, which the floor then raises to centrePeakFloor.
    float factor = -DotProduct(u, *listener->front) * (1.0f - 2.0f * std::fabs(DotProduct(u, listener->right)));
    factor = std::max(factor, p.centrePeakFloor);
    gain *= factor;
  }
  out = gain;
}

void Source3D::CalculateGain(float g, float s, GainMatrix& m) {
  float a;
  CalculateGain(a);
  // A source silenced by distance keeps its reverb send, which is not scaled by distance.
  // Returning here also leaves lastAngle and the phase flag alone, so the angle tracking resumes
  // from the last audible position.
  if (a == 0.0f) {
    m = GainMatrix{};
    m[4] = s;
    return;
  }
  const uint32_t config = EngineBase::smSpeakerConfig;
  float x = 0.5f;
  float y = 0.5f;
  if (config != 1) {
    const VekVector3 u = Direction(*this);
    // x runs from 0 at full left to 1 at full right; y runs from 0 along the front vector to 1
    // against it. The clamps absorb rounding that takes a dot product slightly past 1.
    x = 1.0f - Clamp(0.5f - 0.5f * DotProduct(u, listener->right), 0.0f, 1.0f);
    y = Clamp(0.5f - 0.5f * DotProduct(u, *listener->front), 0.0f, 1.0f);
  }
  const float A = a * g;
  m[4] = s;
  switch (config) {
    case 1: m[0] = m[1] = A; break;
    case 2:
    case 3:
    case 5:
    case 6:
    case 7:
      // Configuration 2 narrows the image to 0.25..0.75, so a source at full right still puts a
      // quarter of its gain on the left.
      if (config == 2) x = 0.25f + 0.5f * x;
      m[0] = A * (1.0f - x);
      m[1] = A * x;
      m[2] = m[0];
      m[3] = m[1];
      break;
    case 4: {
      constexpr float kPi = std::numbers::pi_v<float>;
      const float p = std::fabs(y - 0.5f);
      const float q = std::fabs(x - 0.5f);
      const float length = std::sqrt(q * q + p * p);
      // theta is the angle within one quadrant, 0 to a quarter turn; the branches below unfold it
      // to a full circle from 0 to 2 pi. A zero length would divide by zero, so it counts as angle
      // 0.
      const float theta = length > 0.0f ? std::asin(q / length) : 0.0f;
      float phi;
      if (x >= 0.5f) {
        phi = y >= 0.5f ? theta : kPi - theta;
      } else {
        phi = y >= 0.5f ? 2.0f * kPi - theta : kPi + theta;
      }
      // The gains use half of phi, so a full turn brings both back with the opposite sign. A step
      // larger than pi, such as 6.2 to 0.1, means phi wrapped, and flipping the sign there keeps
      // the gains continuous. This is why lastAngle must persist between calls.
      if (std::fabs(phi - lastAngle) > kPi) flags ^= kPhaseInverted;
      lastAngle = phi;
      const float t = phi * 0.5f + kPi / 4.0f;
      const float sign = (flags & kPhaseInverted) ? -1.0f : 1.0f;
      // At phi = pi / 2, t is pi / 2: left is 0 and right is the full gain. At phi = 0 both are
      // 0.71 of it with equal signs, and at phi = pi they are 0.71 with opposite signs.
      m[0] = sign * A * VekMath::Sin(t + kPi / 2.0f);
      m[1] = sign * A * VekMath::Sin(t);
      m[2] = m[3] = 0.0f;
      break;
    }
    default: break;
  }
}

float Source3D::CalculatePitch() const {
  if (!properties || !(properties->flags & Properties::kDoppler) || !listener) return 1.0f;
  const VekVector3& P = *listener->position;
  const VekVector3& V = *listener->velocity;
  const VekVector3& S = *position;
  const VekVector3& W = *velocity;
  // Subtracting both velocities gives the distance one velocity step ago, so now - then is how
  // much the gap grew in that step.
  const float then = Length((S - W) - (P - V));
  const float now = Length(S - P);
  // Closing by 172 or more in one step gives no shift. With distance and Doppler factors of 1 this
  // keeps the result below (344 + 172) / 344 = 1.5. A NaN fails this comparison and is caught by
  // the finite test below.
  if (then - now >= 172.0f) return 1.0f;
  const float c = 344.0f * listener->distanceFactor;
  if (c == 0.0f) return 1.0f;  // a listener without a speed of sound hears no shift
  // A source receding at the speed of sound or faster would get a factor of 0 or below (a
  // negative rate); positions and factors from data can be anything.
  const float factor = (c - (now - then) * listener->dopplerFactor) / c;
  if (!std::isfinite(factor)) return 1.0f;
  return factor < kMinDoppler ? kMinDoppler : factor;
}

void Source3D::CopyParameters(const Source3D& other) {
  // The phase flag and lastAngle belong together and stay this source's own. The search bit is
  // forced on, so the copied listener is looked up afresh at the next DetermineClosestListener.
  flags = uint8_t(flags | (other.flags & ~kPhaseInverted) | kSearchListener);
  listener = other.listener;
  relativePosition = other.relativePosition;
  distance = other.distance;
  // Position and velocity are linked, not copied: both sources now read the same vectors, which
  // must outlive this one too.
  position = other.position;
  velocity = other.velocity;
  if (properties && other.properties) {
    Properties& p = *properties;
    const Properties& o = *other.properties;
    p.rollIn = o.rollIn;
    p.rollInDistance = o.rollInDistance;
    p.minDistance = o.minDistance;
    p.muteDistance = o.muteDistance;
    p.maxDistance = o.maxDistance;
    p.rollOff = o.rollOff;
    // The changed bits come over as they stand in the other set, unlike CopyDistances, which sets
    // all six.
    p.flags = uint8_t((o.flags & ~Properties::kCentrePeak) | (p.flags & Properties::kCentrePeak));
  }
}

// --- Transport and play control ----------------------------------------------------------------

void SourceTransport::SetPlayState(PlayState state) {
  // Indexed by PlayState, so the entries must follow the enum's order. Pending request bits are
  // kept, and GetPlayState goes on reporting them unless kReportCurrent is set.
  static constexpr uint16_t kBits[] = {0, kCurrentPlaying, kCurrentPausing, kCurrentPaused, kCurrentStopped};
  flags = uint16_t((flags & ~kCurrentMask) | kBits[state]);
}

void SourceTransport::RequestPlayState(PlayState state) {
  // Pausing and paused become the same request, which reads back as kPaused; kNone just clears any
  // pending request.
  static constexpr uint16_t kBits[] = {0, kRequestPlay, kRequestPause, kRequestPause, kRequestStop};
  flags = uint16_t((flags & ~kRequestMask) | kBits[state]);
}

bool SourceTransportControl::Read(const PropertyRecord& r) {
  switch (r.key) {
    case Key::kPlayProbability:
      if (r.Has(1)) playProbability = Clamp(r.Float(0), 0.0f, 1.0f);
      return true;
    case Key::kMinInterval:
      if (r.Has(1)) minInterval = r.Float(0);
      return true;
    case Key::kIntervalVariation:
      if (r.Has(1)) intervalVariation = r.Float(0);
      return true;
    case Key::kRandomStart:
      if (r.Has(1)) randomStart = r.Float(0) == 1.0f;
      return true;
    default: return false;
  }
}

bool SourceTransportControl::DeterminePlaySource(bool force) {
  const float now = EngineBase::GetTimeElapsed();
  if (now < nextAllowedTime) return false;
  if (minInterval != 0.0f || intervalVariation != 0.0f) {
    // With now 10, an interval of 2 and a variation of 0.5, a draw from 0 to 1 gives a next time
    // between 11.5 and 12.5. It is set before the probability test, so a play that loses that draw
    // uses up the interval as well.
    nextAllowedTime = now + minInterval + 2.0f * intervalVariation * (RandomFloat() - 0.5f);
  }
  // Force skips the probability but not the interval check above. A probability of 1 returns
  // without taking a number from the generator.
  if (force || playProbability == 1.0f) return true;
  return RandomFloat() <= playProbability;
}

bool SourceVariation::Read(const PropertyRecord& r) {
  if (r.key == Key::kGainVariation) {
    if (r.Has(1)) gainVariation = Clamp(r.Float(0), 0.0f, 1.0f);
    return true;
  }
  if (r.key == Key::kPitchVariation) {
    if (r.Has(1)) pitchVariation = r.Float(0);
    return true;
  }
  return SourceTransportControl::Read(r);
}

float SourceVariation::CalculateGain(float gain) const {
  // A gain of 0.9 with a variation of 0.2 spreads over 0.7 to 1.1 and is cut at 1. The pitch
  // variation below has no such limit.
  return Clamp(gain + 2.0f * gainVariation * (RandomFloat() - 0.5f), 0.0f, 1.0f);
}

float SourceVariation::CalculatePitch(float pitch) const {
  return pitch + 2.0f * pitchVariation * (RandomFloat() - 0.5f);
}

// --- Virtualisation values ---------------------------------------------------------------------

bool SourceVirtual::Read(const PropertyRecord& r) {
  if (r.key == Key::kPriority) {
    if (r.Has(1)) priority = r.Float(0);
    flags |= kPriorityChanged;
    return true;
  }
  if (r.key == Key::kPriorityWeight) {
    if (r.Has(1)) weight = r.Float(0);
    flags |= kWeightChanged;
    return true;
  }
  return false;
}

float SourceVirtual::CalculatePriority(const SourceTransport& transport, const Source2D3D& values,
                                       Source3D& source3D, const SourceI3DL2* room, float scale,
                                       bool assumePlaying) const {
  float g = values.source.gain;
  if (values.Is3D() && g > 0.0f) {
    float distanceGain;
    // Uses the distance stored by the last listener search, so that search must be up to date
    // before priorities are compared.
    source3D.CalculateGain(distanceGain);
    g *= distanceGain;
  }
  if (room) g *= room->CalculateGainEstimate();
  const bool playing = assumePlaying || transport.GetPlayState() == SourceTransport::kPlaying;
  if (!playing) return 0.0f;
  // With gain 0.8, scale 1, weight 0.5 and priority 1 the result is 0.4 + 0.5 = 0.9. A playing
  // voice that is inaudible still keeps the weight * priority share.
  return g * scale * (1.0f - weight) + weight * priority;
}

float SourceVirtual::CalculatePriority(uint8_t playState, float age, bool fresh, float gain) const {
  if (playState != SourceTransport::kPlaying) return 0.0f;
  // Over an age of 0 to 1 the factor falls from 1 to 0.99, just enough to let the younger of two
  // otherwise equal sounds win.
  const float k = fresh ? 1.0f : 0.99f + 0.01f * (1.0f - age);
  return (gain * (1.0f - weight) + weight * priority) * k;
}

// --- Bus link ----------------------------------------------------------------------------------

void SourceBus::SetBus(Bus* bus) { mBus = bus == Bus::smRootBus ? nullptr : bus; }

static Bus* BusOrRoot(Bus* bus) { return bus ? bus : Bus::smRootBus; }

void SourceBus::SetGain(Source& source, float factor) {
  mGainFactor = factor;
  source.gain = factor * BusOrRoot(mBus)->GetFinalGain();
  source.flags |= Source::kGainChanged;
}

void SourceBus::Play(const SourceTransport& transport) {
  // Has to be called before the transport is asked to play: once a play request is pending,
  // GetPlayState no longer says stopped and the source would not be counted.
  if (transport.GetPlayState() != SourceTransport::kStopped) return;
  Bus* bus = BusOrRoot(mBus);
  if (Bus* target = bus->GetDuckTarget(); target && mState != 1) {
    // The first counted source on the bus starts the duck, and later ones just raise the count. A
    // duck level of 0.3 fades the target to 0.7.
    if (bus->mPlayingCount++ == 0) target->Fade(bus->GetDuckAttackTime(), 1.0f - bus->GetDuckLevel(), -1.0f);
  }
  mState = 1;
}

void SourceBus::Release() {
  Bus* bus = BusOrRoot(mBus);
  // Only a counted link lowers the count: a link that never counted cannot take it below zero.
  if (Bus* target = bus->GetDuckTarget(); target && mState == 1 && bus->mPlayingCount > 0) {
    if (--bus->mPlayingCount == 0) target->Fade(bus->GetDuckReleaseTime(), 1.0f, -1.0f);
  }
  mState = 4;
}

void SourceBus::Stop(const SourceTransport& transport) {
  // Call this while the transport still reports playing. A source stopped from another state is
  // released by Update once the transport reports stopped.
  if (transport.GetPlayState() != SourceTransport::kPlaying) return;
  Release();
}

void SourceBus::Update(Source& source, const SourceTransport& transport) {
  // Freshly copied parameters keep their own gain for this one update; from the next one on, the
  // gain is the bus's final gain times a factor of 1.
  if (source.flags & Source::kParametersCopied) {
    source.flags &= ~Source::kParametersCopied;
    mGainFactor = 1.0f;
  } else {
    source.gain = Clamp(mGainFactor * BusOrRoot(mBus)->GetFinalGain(), 0.0f, 1.0f);
    source.flags |= Source::kGainChanged;
  }
  if (mState == 1 && transport.GetPlayState() == SourceTransport::kStopped) Release();
}

// --- Room parameters ---------------------------------------------------------------------------

bool SourceI3DL2::Read(const PropertyRecord& r) {
  // Position in this table is also the index into params and into kMax, and the number of the
  // changed bit, so the three must be reordered together.
  static constexpr uint32_t kKeys[9] = {Key::kDirect,      Key::kDirectHF,           Key::kRoom,
                                        Key::kRoomHF,      Key::kSourceRoomRollOff,  Key::kObstruction,
                                        Key::kObstructionLFRatio, Key::kOcclusion,   Key::kOcclusionLFRatio};
  static constexpr float kMax[9] = {3.16f, 1.0f, 3.16f, 1.0f, 10.0f, 1.0f, 1.0f, 1.0f, 1.0f};
  for (int i = 0; i < 9; ++i) {
    if (r.key != kKeys[i]) continue;
    if (r.Has(1)) params[i] = Clamp(r.Float(0), 0.0f, kMax[i]);
    flags |= uint16_t(1u << i);
    return true;
  }
  return false;
}

bool SourceI3DL2::Update(const Space* L, const VekVector3& p, bool apply, bool* same) {
  // The listener's space is tested first, so where spaces overlap, a source inside the listener's
  // one counts as sharing it. Without any space on either side both are null, which also counts as
  // the same.
  const Space* S = (L && L->IsPointInside(p)) ? L : Space::GetSpace(p);
  const bool sameSpace = S == L;
  if (same) *same = sameSpace;
  // The result in same is already written at this point, so the caller gets it even when nothing
  // changed. kReevaluate forces the pass once and is cleared below.
  if (S == space && L == listenerSpace && sameSpace == ((flags & kSameSpace) != 0) &&
      !(flags & kReevaluate)) {
    return false;
  }
  flags = uint16_t((flags & ~(kReevaluate | kSameSpace)) | (sameSpace ? kSameSpace : 0));
  listenerSpace = L;
  space = S;
  if (apply && L) L->SetupSource(this, sameSpace);
  return true;
}

void SourceI3DL2::CopyParameters(const SourceI3DL2& other) {
  std::copy(std::begin(other.params), std::end(other.params), params);
  flags |= kAllChanged;
}

void SourceI3DL2Interpolated::Update(const Space* L, const VekVector3& p, bool interpolate) {
  bool same = false;
  // Applying is switched off while interpolating: the listener's space then works through
  // SetupSourceInterpolated instead of overwriting the current values at once.
  const bool changed = current.Update(L, p, !interpolate, &same);
  if (!interpolate) {
    interpolating = 0;
  } else if (changed && L) {
    L->SetupSourceInterpolated(this, same);
  }
  if (!(interpolating & 1)) return;
  bool settled = true;
  for (int i = 0; i < 9; ++i) {
    const float difference = target.params[i] - current.params[i];
    if (std::fabs(difference) > 0.001f) settled = false;
    // Each call closes 5% of the gap, so the speed depends on how often this runs: a gap of 1
    // needs about 135 calls to fall to 0.001. The small remainder is left, not snapped to the
    // target.
    current.params[i] += 0.05f * difference;
    current.flags |= uint16_t(1u << i);
  }
  if (settled) interpolating &= ~1;
}

// --- Weighted lists ----------------------------------------------------------------------------

FreeList ObjectWeightList::smFreeList(sizeof(ObjectWeightList::Entry), alignof(ObjectWeightList::Entry), 32,
                                      FreeList::kReleaseEmpty);

ObjectWeightList::ObjectWeightList() = default;
ObjectWeightList::~ObjectWeightList() { Clear(); }

void ObjectWeightList::Clear() {
  while (!mEntries.IsEmpty()) {
    Entry* e = FirstObject<Entry>(mEntries);
    e->link.Remove();
    // Entries are built by placement new in pool memory, so the destructor is called by hand,
    // after unlinking and before the block goes back to the list shared by all instances.
    e->~Entry();
    smFreeList.Free(e);
  }
  // The last chosen entry has just been freed; sequential choice would otherwise follow its link.
  mLast = nullptr;
}

bool ObjectWeightList::Read(const PropertyRecord& r) {
  if (r.key != Key::kSequential) return false;
  if (r.Has(1)) mSequential = r.Float(0) > 0.0f;
  return true;
}

bool ObjectWeightList::Add(uintptr_t object, float weight, float minInterval, float intervalVariation) {
  void* memory = smFreeList.Alloc();
  if (!memory) return false;
  Entry* e = new (memory) Entry;
  // The link needs the way back to its entry: list walks and GetObject reach the Entry through
  // this pointer.
  e->link.object = e;
  e->playProbability = weight;  // a weight until Finish
  e->minInterval = minInterval;
  e->intervalVariation = intervalVariation;
  e->object = object;
  mEntries.AddTail(e->link);
  return true;
}

void ObjectWeightList::Finish() {
  float total = 0.0f;
  ForEachObject<Entry>(mEntries, [&](Entry* e) { total += e->playProbability; });
  float after = total;
  ForEachObject<Entry>(mEntries, [&](Entry* e) {
    // Each threshold is the share of weight that comes after the entry. Weights 1, 1, 2 give 0.75,
    // 0.5 and 0, falling along the list. A second call without a Clear would take these thresholds
    // for weights.
    after -= e->playProbability;
    // Entries that all weigh nothing: no threshold is ever reached and the last one is chosen.
    e->playProbability = total > 0.0f ? std::max(0.0f, after) / total : 1.0f;
  });
}

bool ObjectWeightList::ReadObjectWeights(VekFileChunk& chunk, uint32_t, Resolver resolve) {
  while (chunk.HasNextChild()) {
    VekFileChunk entry = chunk.ReadNextChild();
    if (!entry.IsValid()) break;
    const uint32_t key = entry.Read32();  // the element key
    const uint8_t count = entry.Read8();
    const uint32_t id = entry.Read32();
    float weight = entry.ReadFloat();
    float interval = 0.0f;
    float variation = 0.0f;
    // Just a count of 4 announces the two interval fields; with other counts both stay 0 and the
    // entry has no waiting time.
    if (count == 4) {
      interval = entry.ReadFloat();
      variation = entry.ReadFloat();
    }
    if (entry.Failed()) {
      VEK_WARN("sound configuration: a weighted entry runs past its chunk; skipped");
      continue;
    }
    // A weight that is no number would make every threshold of the list NaN, an infinite one
    // every threshold 0, and an infinite interval would keep the entry from ever playing again.
    weight = FiniteValue(weight, key);
    interval = FiniteValue(interval, key);
    variation = FiniteValue(variation, key);
    // Without a resolver the id itself is stored as the object. If no memory is left, the entries
    // added so far still get their thresholds, so the partial list can be drawn from.
    if (!Add(resolve ? resolve(id) : id, weight, interval, variation)) {
      Finish();
      return false;
    }
  }
  Finish();
  return !mEntries.IsEmpty();
}

ObjectWeightList::ListRead ObjectWeightList::ReadFollowingList(VekFileChunk& set, uint32_t key,
                                                               Resolver resolve, const char* what,
                                                               uint32_t name, const char* entries) {
  if (!set.HasNextChild()) {
    VEK_WARN("sound configuration: %s 0x%08X names a %s list that is missing", what, name, entries);
    return ListRead::kMissing;
  }
  // The child is taken from the set whatever the outcome, so the caller's next read starts behind
  // this list.
  VekFileChunk list = set.ReadNextChild();
  if (!list.IsValid()) return ListRead::kUnreadable;
  if (ReadObjectWeights(list, key, resolve)) return ListRead::kRead;
  VEK_WARN("sound configuration: the %s list of %s 0x%08X holds no %s", entries, what, name, entries);
  return ListRead::kEmpty;
}

uintptr_t ObjectWeightList::GetObject() {
  if (mEntries.IsEmpty()) return 0;
  Entry* chosen = nullptr;
  // The first sequential choice has no predecessor and is drawn by weight; after that the list is
  // followed in order and wraps from its end to the first entry.
  if (mSequential && mLast) {
    ListSingle::Node* next = mLast->link.GetNext();
    chosen = static_cast<ObjectLink<Entry>*>(next == mEntries.GetTerminator() ? mEntries.GetFirst() : next)->object;
  } else {
    const float r = RandomFloat();
    ForEachObject<Entry>(mEntries, [&](Entry* e) {
      // Thresholds fall along the list, so the first one at or below r wins. With 0.75, 0.5 and 0,
      // a draw of 0.6 picks the second entry, and the shares come out as 0.25, 0.25 and 0.5.
      if (!chosen && e->playProbability <= r) chosen = e;
    });
    if (!chosen) {
      ForEachObject<Entry>(mEntries, [&](Entry* e) { chosen = e; });
    }
  }
  // Remembered even if the interval check below refuses the entry, so a sequence moves on past it
  // at the next call.
  mLast = chosen;
  // Forced, because playProbability holds the choice threshold here and must not be tested as a
  // probability. A refused entry yields 0; no other one is tried.
  if (!chosen->DeterminePlaySource(true)) return 0;
  return chosen->object;
}

float ObjectWeightList::GetThreshold(uint32_t index) const {
  // Stays -1 for an index past the end, a value no threshold takes.
  float result = -1.0f;
  uint32_t i = 0;
  ForEachObject<Entry>(mEntries, [&](Entry* e) {
    if (i++ == index) result = e->playProbability;
  });
  return result;
}

}  // namespace Snd
