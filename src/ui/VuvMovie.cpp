/*
 * Loads movie records and plays their segments through the base player. A record picks a segment,
 * which joins an 11-entry ring and is sought in the movie file. The player then reports back
 * twice: when a segment's data has been read, its entry is popped and a repeat or loop is
 * arranged; when its last frame is done, the next entry becomes current and a cross-fade starts.
 * Update applies gain and runs the fade clock; Render takes decoded frames and returns old ones.
 * Records are held by raw pointer, so they must outlive the movie's use of them.
 */
#include "ui/VuvMovie.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "core/VekError.h"
#include "core/VekFileChunk.h"
#include "core/VekHash.h"
#include "render/InterfaceScreenArea.h"
#include "render/SKRenderer.h"
#include "sound/snd/SndBus.h"

// The movie the renderer's hook draws: the newest open one.
static VuvMovie* gVuvMovieForRender = nullptr;

namespace {

// Keys of movie configuration properties.
constexpr uint32_t kPropName = 0x8D39BDE6;
constexpr uint32_t kPropMovie = 0xAEF39CCF;
constexpr uint32_t kPropInherit = 0xCA04EFE0;
constexpr uint32_t kPropFadeInTime = 0x5083ECD9;
constexpr uint32_t kPropFadeOutTime = 0x798DC484;
constexpr uint32_t kPropPlayInSequence = 0x4D5AF670;
constexpr uint32_t kPropSegmentList = 0x0A8325F2;
constexpr uint32_t kPropSegment = 0xF3C342E6;

constexpr uint32_t kTagNAME = vek::chunk::MakeTag("NAME");
constexpr uint32_t kTagDATA = vek::chunk::MakeTag("DATA");

// The name each one-argument property is reported by.
const char* PropertyName(uint32_t key) {
  switch (key) {
    case kPropName: return "Name";
    case kPropMovie: return "Movie";
    case kPropInherit: return "Inherit";
    case kPropFadeInTime: return "FadeInTime";
    case kPropFadeOutTime: return "FadeOutTime";
    case kPropPlayInSequence: return "PlayInSequence";
    default: return "";
  }
}

// Reads the count byte and warns when it is not the expected one.
void CheckArgs(VekFileChunk& c, const char* name, int expected) {
  // The count is signed, so a byte of 0xFF is reported as -1. A mismatch only warns: the callers
  // go on to read their fixed number of arguments.
  const auto count = int8_t(c.Read8());
  if (count != expected) VEK_WARN("%d args read, %s expected %d args", int(count), name, expected);
}

// The product is truncated, so 0.5 gives 127; the clamp keeps fractions outside 0 to 1 from
// wrapping in the byte.
uint8_t AlphaOf(float fraction) { return uint8_t(std::clamp(255.0f * fraction, 0.0f, 255.0f)); }

void RenderMovieHook(uint32_t) {
  VuvMovie* movie = gVuvMovieForRender;
  if (!movie || !movie->IsOpen()) return;
  movie->Render();
  movie->EndFrame();
}

}  // namespace

// ---- Properties ----

std::vector<std::unique_ptr<VuvMovie::Properties>> VuvMovie::Properties::sPropertyList;
VekRandom VuvMovie::Properties::sRandom;

void VuvMovie::Properties::Load(VekFileChunk& chunk, bool firstOnly) {
  while (chunk.HasNextChild()) {
    VekFileChunk child = chunk.ReadNextChild();
    if (!child.IsValid()) break;
    const uint32_t tag = child.GetId();
    if (tag == kTagNAME || tag == 0) continue;
    if (tag != kTagDATA) {
      VEK_WARN("Unknown chunk 0x%08x\n", tag);
      continue;
    }
    child.Read32();  // not used
    if (!chunk.HasNextChild()) {
      VEK_WARN("movie properties: a record has no property list");
      break;
    }
    // The property list is the sibling after the "DATA" chunk, not its child, so it is taken from
    // the outer chunk.
    VekFileChunk list = chunk.ReadNextChild();
    if (!list.IsValid()) break;
    // The record joins the list before it is read, so a lookup made while reading it can find the
    // record itself; the inherit case checks for that.
    sPropertyList.push_back(std::make_unique<Properties>());
    sPropertyList.back()->ReadProperties(list);
    // A nameless set can never be played: kept, as it always was, and said so.
    if (sPropertyList.back()->mName == 0) VEK_WARN("movie properties: a set without a name");
    if (firstOnly) break;
  }
}

void VuvMovie::Properties::ReadProperties(VekFileChunk& list) {
  while (list.HasNextChild()) {
    VekFileChunk p = list.ReadNextChild();
    if (!p.IsValid()) break;
    const uint32_t key = p.Read32();
    switch (key) {
      case kPropName:
      case kPropMovie:
      case kPropInherit:
      case kPropFadeInTime:
      case kPropFadeOutTime:
      case kPropPlayInSequence: {
        CheckArgs(p, PropertyName(key), 1);
        const uint32_t word = p.Read32();
        if (key == kPropName) {
          mName = word;
        } else if (key == kPropMovie) {
          mMovie = word;
        } else if (key == kPropFadeInTime) {
          mFadeInTime = std::bit_cast<float>(word);
        } else if (key == kPropFadeOutTime) {
          mFadeOutTime = std::bit_cast<float>(word);
        } else if (key == kPropPlayInSequence) {
          mFlags = int32_t(word) > 0 ? (mFlags | kPlayInSequence) : (mFlags & ~kPlayInSequence);
        } else {
          // Only records loaded so far can be found. Inheriting overwrites the movie, fade times
          // and segment list, so a property meant to differ must come after it. The flags are not
          // taken over.
          Properties* from = FindByHashID(word);
          if (!from || from == this) {
            VEK_WARN("WARNING : Unable to inherit from movie property 0x%08x\n", word);
          } else {
            mMovie = from->mMovie;
            mFadeInTime = from->mFadeInTime;
            mFadeOutTime = from->mFadeOutTime;
            // This shares the list rather than copying it. The pointer holds while the record list
            // grows, because each record is allocated on its own and does not move.
            mSegments = from->mSegments;
          }
        }
        break;
      }
      case kPropSegmentList:
        // As with "DATA" records, the list itself is the next sibling, so this step consumes two
        // children of the outer list.
        if (list.HasNextChild()) {
          VekFileChunk segments = list.ReadNextChild();
          if (segments.IsValid()) ReadSegmentList(segments);
        } else {
          VEK_WARN("movie properties: a segment list record without its list");
        }
        break;
      case 0:
        break;
      default:
        VEK_WARN("Unknown chunk 0x%08x", key);
        break;
    }
  }
}

void VuvMovie::Properties::ReadSegmentList(VekFileChunk& list) {
  mOwnSegments.clear();
  while (list.HasNextChild()) {
    VekFileChunk c = list.ReadNextChild();
    if (!c.IsValid()) break;
    const uint32_t key = c.Read32();
    if (key == kPropSegment) {
      CheckArgs(c, "Segment", 3);
      SegmentInfo s;
      s.segment = c.Read32();
      s.threshold = c.ReadFloat();  // the weight until the thresholds are made
      // The repeat count is stored as a float: 2.9 becomes 2, and NaN becomes -1.
      const float repeat = c.ReadFloat();
      // Truncated toward zero; a value beyond the integer range repeats for ever.
      s.repeatCount = std::isfinite(repeat) && std::fabs(repeat) < 2.0e9f ? int32_t(repeat) : -1;
      if (!c.Failed()) mOwnSegments.push_back(s);
    } else if (key != 0) {
      VEK_WARN("Unknown chunk 0x%08x", key);
    }
  }
  if (mOwnSegments.empty()) VEK_WARN("movie properties: a segment list without a segment");
  // Weights become falling thresholds: 1, 1, 2 total 4 and give 1.0, 0.75 and 0.5. Each entry then
  // owns the span from its own threshold down to the next one's, here a quarter, a quarter and a
  // half. A total of 0 skips the division.
  float total = 0.0f;
  for (const SegmentInfo& s : mOwnSegments) total += s.threshold;
  float before = 0.0f;
  for (SegmentInfo& s : mOwnSegments) {
    const float weight = s.threshold;
    s.threshold = total > 0.0f ? 1.0f - before / total : before;
    before += weight;
  }
  mSegments = &mOwnSegments;
  // The remembered index belonged to the previous contents, so sequence play starts again at the
  // first segment.
  mLastChoice = -1;
}

VuvMovie::Properties* VuvMovie::Properties::FindByHashID(uint32_t nameHash) {
  // With duplicate names the record loaded first wins.
  for (const auto& p : sPropertyList) {
    if (p->mName == nameHash) return p.get();
  }
  return nullptr;
}

// Movies keep raw pointers to records and their segments, so they must have stopped using them
// before this.
void VuvMovie::Properties::DestroyAll() { sPropertyList.clear(); }

VuvMovie::SegmentInfo* VuvMovie::Properties::GetSegmentInfo() {
  std::vector<SegmentInfo>& list = *mSegments;
  if (list.empty()) return nullptr;
  const int32_t n = int32_t(list.size());
  int32_t choice = -1;
  // In sequence, a list of three gives 0, 1, 2, 0 and so on. The first choice has no predecessor
  // and takes the branch below, which also draws from the generator shared by the records.
  if ((mFlags & kPlayInSequence) && mLastChoice >= 0) {
    choice = (mLastChoice + 1) % n;
  } else {
    const float r = sRandom.GetFloat();
    if (mFlags & kPlayInSequence) {
      choice = 0;
    } else {
      // There is no early exit: thresholds fall, so the last one not below r is the match. With
      // 1.0, 0.75 and 0.5, an r of 0.6 ends on index 1.
      for (int32_t i = 0; i < n; ++i) {
        if (list[size_t(i)].threshold >= r) choice = i;
      }
    }
  }
  if (choice < 0) return nullptr;
  mLastChoice = choice;
  return &list[size_t(choice)];
}

// ---- VuvMovie ----

VuvMovie::VuvMovie() { SetNotifyCallback(&VuvMovie::MovieNotification, this); }

VuvMovie::~VuvMovie() {
  if (IsOpen()) Close();
  if (gVuvMovieForRender == this) gVuvMovieForRender = nullptr;
}

bool VuvMovie::Open(const char* name, uint32_t propertiesHash) {
  // A program that draws nothing decodes nothing.
  if (SKRenderer::sNoRender) return false;
  // The base class is named because this class's own SetLooping hides it and only sets kFlagLoop,
  // which makes a record choose again once its data has been read.
  VuvMoviePlayerBase::SetLooping(true);
  // A cross-fade can hold two frames, the outgoing and the current one, so three textures leave
  // one to decode into.
  if (!VuvMoviePlayer::Open(name, 3, 2)) return false;
  mOpenedPropertiesHash = propertiesHash;
  gVuvMovieForRender = this;
  return true;
}

void VuvMovie::Close() {
  // Stopping comes first so that the held frames are unlocked while their textures still exist.
  Stop(true);
  VuvMoviePlayer::Close();
  mOpenedPropertiesHash = 0;
  if (gVuvMovieForRender == this) gVuvMovieForRender = nullptr;
}

void VuvMovie::InstallRenderHook() {
  // Static because its address is handed to Install and must stay valid after the return. Starting
  // from the present hooks keeps the other entries.
  static RenderInterfaceHooks hooks;
  hooks = RenderInterfaceHooks::Get();
  hooks.renderMovie = &RenderMovieHook;
  RenderInterfaceHooks::Install(&hooks);
}

void VuvMovie::Release(VuvTexture* frame) {
  if (frame) UnlockTexture(frame);
}

void VuvMovie::QueueAppend(Properties* p, SegmentInfo* s) {
  if (mQueueCount == kQueueSize) QueuePop();  // a full queue drops its oldest
  // The sum wraps round the ring: head 9 with 3 entries puts the new one at 12 % 11 = 1.
  const uint32_t at = (mQueueHead + mQueueCount) % kQueueSize;
  mPropertiesQueue[at] = p;
  mSegmentQueue[at] = s;
  ++mQueueCount;
}

void VuvMovie::QueuePop() {
  if (mQueueCount == 0) return;
  mPropertiesQueue[mQueueHead] = nullptr;
  mSegmentQueue[mQueueHead] = nullptr;
  mQueueHead = (mQueueHead + 1) % kQueueSize;
  --mQueueCount;
}

void VuvMovie::QueueClear() {
  while (mQueueCount) QueuePop();
  mQueueHead = 0;
}

// QueuePop leaves these copies alone on purpose: an entry is popped when its data has been read,
// while its frames are still being shown. They move on at the segment's end, so the fade-in time
// stays that of the segment on screen.
void VuvMovie::RefreshHeads() {
  mCurrentProperties = mQueueCount ? mPropertiesQueue[mQueueHead] : nullptr;
  mCurrentChoice = mQueueCount ? mSegmentQueue[mQueueHead] : nullptr;
}

bool VuvMovie::GetPropertiesScheduled(const Properties* properties) const {
  if (!properties) return false;
  // Checked apart from the queue, since a record whose entry is already popped may still be
  // showing.
  if (mCurrentProperties == properties) return true;
  for (uint32_t i = 0; i < mQueueCount; ++i) {
    if (mPropertiesQueue[(mQueueHead + i) % kQueueSize] == properties) return true;
  }
  return false;
}

void VuvMovie::Play(Properties* properties, SegmentInfo* choice, bool reset, bool wait) {
  Info* header = GetInfo();
  if (!properties || !choice || !header) return;
  // Looked up before anything is queued, so that a segment the movie lacks leaves the queue and
  // playback as they were.
  const Segment* segment = header->FindSegmentByHashID(choice->segment);
  if (!segment) {
    VEK_WARN("Segment 0x%08x does not exist in movie 0x%08x", choice->segment, header->GetHashID());
    return;
  }
  if (reset) mRepeatsMade = 0;
  QueueAppend(properties, choice);
  RefreshHeads();
  SeekSegment(segment, wait);
  // A stopped player is paused rather than played, so that it can fill its read buffer; Update
  // calls Play once the state reaches kReady.
  if (mState == kStopped) {
    VuvMoviePlayerBase::Pause();
  } else {
    VuvMoviePlayerBase::Play();
  }
  mFlags |= kFlagPlaying;
}

void VuvMovie::Play(Properties* properties, bool queue) {
  if (!properties) return;
  SegmentInfo* choice = properties->GetSegmentInfo();
  if (!choice) {
    VEK_WARN("Unable to select segment");
    return;
  }
  Play(properties, choice, !queue, queue);
}

void VuvMovie::MovieNotification(VuvMoviePlayerBase*, NotifyType type, void* movie) {
  static_cast<VuvMovie*>(movie)->OnNotify(type);
}

// Data end comes while frames are still to be shown, and it only decides what follows. The other
// notices mean the segment has finished on screen, and they carry the switch out.
void VuvMovie::OnNotify(NotifyType type) {
  if (type == kNotifyDataEnd) {
    if (mQueueCount == 0) return;
    const Segment* current = GetCurrentSegment();
    // A notice of a segment that was never chosen (the header's first, cut at the start).
    if (!current || mSegmentQueue[mQueueHead]->segment != current->name) return;
    // Both are copied out first because QueuePop nulls the slots.
    Properties* playing = mPropertiesQueue[mQueueHead];
    SegmentInfo* segment = mSegmentQueue[mQueueHead];
    QueuePop();
    mPlayingProperties = playing;
    if (mQueueCount == 0) {
      // A queued segment takes precedence over repeats. With repeatCount 2 the test passes at 0
      // and 1 repeats made and fails at 2, giving three plays in all. The repeat is only noted
      // here and joins the queue at the segment's end.
      if (segment->repeatCount == -1 || segment->repeatCount > mRepeatsMade) {
        mRepeatProperties = playing;
        mRepeatSegment = segment;
        ++mRepeatsMade;
      } else if (mFlags & kFlagLoop) {
        SegmentInfo* choice = playing->GetSegmentInfo();
        if (!choice) {
          VEK_WARN("Unable to select segment");
        } else {
          Play(playing, choice, false, true);
        }
      }
    }
    return;
  }
  const bool wasEmpty = mQueueCount == 0;
  bool repeated = false;
  if (mRepeatsMade != 0 && mRepeatSegment) {
    QueueAppend(mRepeatProperties, mRepeatSegment);
    mRepeatProperties = nullptr;
    mRepeatSegment = nullptr;
    repeated = true;
  }
  // Must follow the append, so that a repeat supplies the current record and its fade-in time.
  RefreshHeads();
  // The newest decoded frame (or the one shown) fades out; older ones go back at once.
  VuvTexture* newest = nullptr;
  // The loop locks each waiting frame and keeps the last. Frames still held as current or outgoing
  // are passed over, since they are unlocked through those members.
  while (VuvTexture* t = LockTexture()) {
    if (newest && newest != mCurrentFrame && newest != mOutgoingFrame) Release(newest);
    newest = t;
  }
  if (!newest) newest = mCurrentFrame;
  if (mOutgoingFrame && mOutgoingFrame != newest && mOutgoingFrame != mCurrentFrame) Release(mOutgoingFrame);
  mOutgoingFrame = newest;
  mFadeClock = 0.0f;
  // The clock stays at 0 until Render gets the first frame of the next segment, so a slow start
  // does not use up the fade.
  mFlags &= ~kFlagFadeClock;
  if (wasEmpty && !repeated) Stop(false);
}

void VuvMovie::Stop(bool immediate) {
  VuvTexture* current = mCurrentFrame;
  VuvTexture* outgoing = mOutgoingFrame;
  mCurrentFrame = mOutgoingFrame = nullptr;
  Release(current);
  // Both members may hold the same texture, which must be unlocked only once.
  if (outgoing != current) Release(outgoing);
  QueueClear();
  mCurrentProperties = nullptr;
  mCurrentChoice = nullptr;
  VuvMoviePlayerBase::Stop();
  // The base call only requests the stop; the player's Update carries it out, either here or on
  // the next frame.
  if (immediate) VuvMoviePlayer::Update();
  mFlags &= ~(kFlagPlaying | kFlagFadeClock);
  mFadeClock = 0.0f;
  mPlayingProperties = nullptr;
  mRepeatProperties = nullptr;
  mRepeatSegment = nullptr;
}

void VuvMovie::Update(float seconds) {
  // Runs even when nothing plays, because a stop requested without immediate is completed here.
  VuvMoviePlayer::Update();
  if (!(mFlags & kFlagPlaying)) return;
  if (mBus) SetGain(mBus->GetFinalGain());
  if (mState == kReady) VuvMoviePlayerBase::Play();
  if (mState == kPlaying && (mFlags & kFlagFadeClock)) mFadeClock += seconds;
}

void VuvMovie::Render() {
  if (!(mFlags & kFlagPlaying)) return;
  if (mState != kPlaying) {
    if (mCurrentFrame) VuvMoviePlayer::Render(mCurrentFrame, mX, mY, mWidth, mHeight, 128);
    return;
  }
  if (mOutgoingFrame) {
    // The outgoing frame fades by the record whose data ended last, the incoming one by the
    // current record. With a fade-out of 0.5 s and the clock at 0.125, alpha is 191. A time of 0
    // fails the test, which avoids the division and drops the frame at once.
    const float fadeOut = mPlayingProperties ? mPlayingProperties->GetFadeOutTime() : 0.0f;
    if (fadeOut > mFadeClock) {
      VuvMoviePlayer::Render(mOutgoingFrame, mX, mY, mWidth, mHeight, AlphaOf(1.0f - mFadeClock / fadeOut));
    } else {
      VuvTexture* old = mOutgoingFrame;
      mOutgoingFrame = nullptr;
      if (old != mCurrentFrame) Release(old);
    }
  }
  VuvTexture* frame = LockTexture();
  uint8_t alpha = 255;
  const float fadeIn = mCurrentProperties ? mCurrentProperties->GetFadeInTime() : 0.0f;
  // The clock never runs below 0, so passing this test means fadeIn is above 0 and the division is
  // valid.
  if (mFadeClock < fadeIn) alpha = AlphaOf(mFadeClock / fadeIn);
  if (frame) {
    mFlags |= kFlagFadeClock;
  } else {
    frame = mCurrentFrame;
  }
  if (!frame) return;
  VuvMoviePlayer::Render(frame, mX, mY, mWidth, mHeight, alpha);
  if (frame != mCurrentFrame) {
    VuvTexture* old = mCurrentFrame;
    mCurrentFrame = frame;
    // A frame that is also the outgoing one is kept, as the fade-out still draws it and unlocks it
    // when done.
    if (old && old != mOutgoingFrame) Release(old);
  }
}
