/*
 * Decodes Bink segments from a ring buffer that the base class fills from the movie file. Update
 * applies the requested state, decodes a due frame into a free texture, lets the base read more
 * data and opens the next segment once the buffer is full. Bink pulls its data through the
 * callbacks at the end, which find their player through sMoviePlayer at open and through io->user
 * afterwards. A segment closes only when its last frame is decoded and no texture is in use; the
 * listener is then notified.
 */
#include "ui/VuvMoviePlayer.h"

#include <algorithm>
#include <new>
#include <thread>

#include "core/VekError.h"
#include "platform/PlatformClock.h"
#include "port/BXCoreAudio.h"
#include "port/d3d/BXIDirect3DTexture.h"
#include "render/VuvTexture.h"

VuvMoviePlayer* VuvMoviePlayer::sMoviePlayer = nullptr;

VuvMoviePlayer::VuvMoviePlayer() : VuvMoviePlayerBase(2048) {
  sMoviePlayer = this;
  BinkSetIOSize(0);
  BinkSetIO(&VuvMoviePlayer::BinkFileOpen);
}

VuvMoviePlayer::~VuvMoviePlayer() {
  if (IsOpen()) Close();
  if (sMoviePlayer == this) sMoviePlayer = nullptr;
}

bool VuvMoviePlayer::Open(const char* name, uint32_t textureCount, uint32_t elementCount) {
  VEK_FAIL_COND_V(IsOpen(), false, "Movie player already open");
  mRing.reset(new (std::nothrow) uint8_t[kRingSize]);
  // The base class reads into the ring, so the ring must exist before its Open and is freed again
  // if any step fails.
  if (!mRing || !mRenderer.OpenRenderer(elementCount) ||
      !VuvMoviePlayerBase::Open(name, textureCount, mRing.get(), kRingSize, kReadSize, 0xFFFFFFFFu)) {
    mRenderer.CloseRenderer();
    mRing.reset();
    return false;
  }
  mPixels.assign(textureCount, {});
  mPlayerFlags = 0;
  mSkipping = false;
  return true;
}

void VuvMoviePlayer::CloseHandle() {
  if (mBink) {
    // Sound still waiting in the decoder is passed on first, as closing would lose it.
    PassSound();
    BinkClose(mBink);
  }
  mBink = nullptr;
}

void VuvMoviePlayer::PassSound() {
  // Room for 1024 frames of two floats; the loop drains the decoder until it returns none.
  float block[2 * 1024];
  while (const uint32_t frames = BinkGetAudio(mBink, block, 1024)) gGraph.AddAfterMix(block, frames);
}

void VuvMoviePlayer::Close() {
  // The decoder goes first, since it reads from the ring that is given up below.
  CloseHandle();
  DestroyTextures(true, 3);
  mRenderer.CloseRenderer();
  VuvMoviePlayerBase::Close();
  // A read that outlived its wait still writes into the ring: it is left to it.
  if (!ReadMemoryReleasable()) (void)mRing.release();
  mRing.reset();
  mPixels.clear();
  mPlayerFlags = 0;
}

void VuvMoviePlayer::SetGain(float gain) {
  if (!mBink) return;
  // Truncated to an integer: a gain of 0.5 gives 16383.
  const auto volume = int32_t(32767.0f * gain);
  for (uint32_t t = 0; t < mBink->NumTracks; ++t) BinkSetVolume(mBink, t, volume);
}

VuvTexture* VuvMoviePlayer::AllocTexture(uint32_t name, uint32_t width, uint32_t height, uint32_t, uint32_t slot,
                                         uint32_t) {
  VuvTexture* t = new (std::nothrow) VuvTexture(width, height, D3DFMT_X8R8G8B8, 1, 0, D3DPOOL_MANAGED, name);
  // Without a device texture, the slot gets a plain buffer of four bytes a pixel, which
  // DecodeFrame fills and GetFramePixels hands out.
  if (t && !t->GetDeviceTexture() && slot < mPixels.size()) mPixels[slot].assign(size_t(width) * height * 4, 0);
  return t;
}

void VuvMoviePlayer::FreeTexture(VuvTexture* texture, uint32_t slot, uint32_t) {
  if (slot < mPixels.size()) mPixels[slot].clear();
  delete texture;
}

int32_t VuvMoviePlayer::SlotOf(const VuvTexture* texture) const {
  for (uint32_t i = 0; i < GetTextureCount(); ++i) {
    if (GetSlotTexture(i) == texture) return int32_t(i);
  }
  return -1;
}

const uint8_t* VuvMoviePlayer::GetFramePixels(const VuvTexture* texture) const {
  const int32_t slot = texture ? SlotOf(texture) : -1;
  return slot >= 0 && !mPixels[size_t(slot)].empty() ? mPixels[size_t(slot)].data() : nullptr;
}

void VuvMoviePlayer::DecodeFrame() {
  VuvTexture* texture = GetTexture();
  // Nothing is consumed when the frame is not yet due or no texture is free, so the same frame is
  // tried again on the next update.
  if (BinkWait(mBink) != 0 || !texture || BinkDoFrame(mBink) != 0) return;
  bool copied = false;
  if (texture->GetWidth() == mBink->Width && texture->GetHeight() == mBink->Height) {
    auto* device = static_cast<IDirect3DTexture9*>(texture->GetDeviceTexture());
    D3DLOCKED_RECT locked{};
    if (device && device->LockRect(0, &locked, nullptr, 0) == D3D_OK) {
      copied = BinkCopyToBuffer(mBink, locked.pBits, locked.Pitch, mBink->Height, 0, 0, 0x80000004) == 0;
      device->UnlockRect(0);
    } else if (const int32_t slot = SlotOf(texture); !device && slot >= 0 && !mPixels[size_t(slot)].empty()) {
      copied = BinkCopyToBuffer(mBink, mPixels[size_t(slot)].data(), int32_t(mBink->Width * 4), mBink->Height, 0, 0,
                                0x80000004) == 0;
    }
  }
  // Only a copied frame is offered for display, but the movie moves on either way, so a failed
  // copy costs one frame and not the segment.
  if (copied) TextureComplete(texture);
  if (mBink->FrameNum < mBink->Frames) {
    BinkNextFrame(mBink);
    PassSound();
  } else {
    // The last frame does not advance the decoder. The flag records whether the data stopped at a
    // cut or at the end, which selects the notice sent later.
    mPlayerFlags |= IsDiscontinuity() ? kEndedAtCut : kLastFrameDecoded;
  }
}

void VuvMoviePlayer::OpenSegment() {
  static bool sOpening = false;
  // A segment's end (or failed open) is taken up first: its notice belongs before the next.
  if (mBink || !GetReadBufferFull() || sOpening || (mPlayerFlags & (kLastFrameDecoded | kEndedAtCut))) return;
  if (mSkipping) {
    // The data of a segment that would not open is dropped up to its end.
    BufferDiscard();
    if (!IsEnd() && !IsDiscontinuity()) return;
    mSkipping = false;
  }
  // Static, like sMoviePlayer, so that one open at a time runs across the players; BinkOpen calls
  // back into this class.
  sOpening = true;
  if (IsEnd() || IsDiscontinuity()) ResetStart();
  BinkSetIO(&VuvMoviePlayer::BinkFileOpen);
  // Set again because a player constructed later would have replaced it, and BinkFileOpen takes
  // its player from here.
  sMoviePlayer = this;
  mBink = BinkOpen("", 0x0B000000);
  sOpening = false;
  if (!mBink) {
    const Segment* s = GetCurrentSegment();
    VEK_WARN("Movie segment 0x%08x cannot be decoded: skipped", s ? s->name : 0u);
    // A failed open is marked as a finished segment, so the listener gets its usual end notice and
    // can go on to the next one.
    mPlayerFlags |= kLastFrameDecoded;
    mSkipping = true;
    return;
  }
  mPlayerFlags |= kDecoding;
  CreateTextures(mBink->Width, mBink->Height, 32, 3);
}

void VuvMoviePlayer::Update() {
  switch (mDesiredState) {
    case kReady:
      if (mState != kReady) mState = kBuffering;
      break;
    case kStopped:
      mRenderer.Disable();
      mState = kStopped;
      if (mBink) {
        CloseHandle();
        DestroyTextures(false, 3);
      }
      mPlayerFlags = 0;
      mSkipping = false;
      Flush();
      break;
    case kPlaying:
      mState = kPlaying;
      break;
    case kBuffering:
      break;
  }
  if (mState == kPlaying) {
    if (GetNumReallocTextures() && mBink) ReallocTextures(mBink->Width, mBink->Height, 32, 3);
    if (mPlayerFlags & (kLastFrameDecoded | kEndedAtCut)) {
      // Decoded frames are still shown after decoding ends, so the segment stays open until they
      // are used up.
      if (GetNumUsedTextures() == 0) {
        CloseHandle();
        DestroyTextures(false, 3);
        if (!GetLooping()) VuvMoviePlayerBase::Stop();
        const bool atEnd = mPlayerFlags & kLastFrameDecoded;
        // Cleared before the notice and the nested Update, which would otherwise take this branch
        // again. The nested call acts at once on a state the listener has just requested, such as
        // a stop.
        mPlayerFlags = 0;
        Notify(atEnd ? kNotifySegmentEnd : kNotifySegmentCut);
        Update();
        mPlayerFlags |= kDecoding;
        return;
      }
    } else if (mBink && (mPlayerFlags & kDecoding)) {
      DecodeFrame();
    }
  }
  if (mState != kPlaying && mState != kBuffering && mState != kReady) return;
  if (mState == kBuffering && GetReadBufferFull()) mState = kReady;
  VuvMoviePlayerBase::Update();
  OpenSegment();
}

// ---- The library's I/O ----

int32_t VuvMoviePlayer::BinkFileOpen(BINKIO* io, const char*, uint32_t) {
  *io = BINKIO();
  // Stored per open file, so later reads keep their player even when sMoviePlayer changes. Without
  // a player the return value of 0 makes the open fail.
  io->user = sMoviePlayer;
  io->ReadFrame = &VuvMoviePlayer::BinkFileReadFrame;
  io->GetBufferSize = &VuvMoviePlayer::BinkFileGetBufferSize;
  io->Close = &VuvMoviePlayer::BinkFileClose;
  return io->user ? 1 : 0;
}

uint32_t VuvMoviePlayer::BinkFileReadFrame(BINKIO* io, uint32_t, int32_t, void* dest, uint32_t size) {
  VuvMoviePlayer* p = static_cast<VuvMoviePlayer*>(io->user);
  if (!p || size == 0) return 0;
  // The library reads ahead of the frame it shows, so running out of data does not end the
  // segment here: the library then reports its last frame, and decoding ends after it.
  uint64_t deadline = 0;
  while (p->BufferGetUsed() == 0) {
    if (p->IsDiscontinuity() || p->IsEnd() || p->IsDataComplete()) return 0;
    const uint64_t now = PlatformClock::Microseconds();
    // The time limit starts at the first pass that finds the buffer empty.
    if (deadline == 0) deadline = now + kFrameReadWait;
    if (now >= deadline || p->GetPlayState() == kStopped) {
      VEK_WARN("Movie data did not come: the segment ends");
      return 0;
    }
    // Only the base Update runs here, to bring in data: this class's own would decode again from
    // inside the decoder's read.
    p->VuvMoviePlayerBase::Update();
    std::this_thread::yield();
  }
  return p->BufferReadData(dest, size, true);
}

// Rounds down to whole reads, so a size below kReadSize gives 0.
uint32_t VuvMoviePlayer::BinkFileGetBufferSize(BINKIO*, uint32_t size) { return size / kReadSize * kReadSize; }

// Nothing to release: the ring and the file belong to the player and outlast the segment.
void VuvMoviePlayer::BinkFileClose(BINKIO*) {}
