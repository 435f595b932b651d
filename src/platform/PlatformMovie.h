#pragma once
// PlatformMovie: the movie library the movie player calls, over libavformat, libavcodec,
// libswscale and libswresample (only this folder sees their headers). A movie is one complete
// encoded clip in any container libavformat can read front to back (probed; never seeked).
// The library reads no file itself: every byte comes through the I/O structure that the
// program's open hook (BinkSetIO) fills in, and a read callback answering 0 ends the data.
//
// Frames are paced by the video stream's frame rate on a clock that tests may replace
// (BinkSetClock); BinkCopyToBuffer writes X8R8G8B8 rows (bytes B, G, R, 0). Sound tracks are
// the audio streams: they are decoded, resampled to float stereo at 44100 Hz, scaled by their
// volume and summed into a queue that the program drains (BinkGetAudio); a full queue drops
// the oldest samples.
//
// The decoder's libraries are not linked: the first BinkOpen opens them (dlopen), and when they
// are missing it fails with a warning as for data it cannot read.
//
// Main thread only; the I/O callbacks run inside BinkOpen, BinkDoFrame and BinkNextFrame.
// A handle is owned by the caller from BinkOpen to BinkClose.

#include <cstdint>

struct BINKIO;

// The I/O structure: the open hook fills the callbacks; `user` is the program's own.
struct BINKIO {
  // Copies up to size bytes of the movie's data into dest; 0 means the data has ended.
  uint32_t (*ReadFrame)(BINKIO* io, uint32_t frame, int32_t offset, void* dest, uint32_t size) = nullptr;
  // Rounds a buffer size the library would like down to what the program serves.
  uint32_t (*GetBufferSize)(BINKIO* io, uint32_t size) = nullptr;
  // Called once the library is done with the input.
  void (*Close)(BINKIO* io) = nullptr;
  void* user = nullptr;
};

// Answers 1 when it filled the structure; name and flags are the BinkOpen arguments.
using BINKIOOPEN = int32_t (*)(BINKIO* io, const char* name, uint32_t flags);

struct BinkMovie;

// The handle: what the caller may read. FrameNum is 1-based; Frames is the clip's frame count
// (known once the last frame has been read, or from the clip's "frames" tag).
struct BINK {
  uint32_t Width = 0;
  uint32_t Height = 0;
  uint32_t Frames = 0;
  uint32_t FrameNum = 0;
  uint32_t NumTracks = 0;
  BinkMovie* movie = nullptr;  // the library's own state
};
using HBINK = BINK*;

// Reserved size of the I/O structure (kept for callers; the structure above is what is used).
void BinkSetIOSize(uint32_t size);
// The hook that BinkOpen calls to set up each movie's input. Null: BinkOpen fails.
void BinkSetIO(BINKIOOPEN open);
bool BinkHasIO();  // whether an open hook is set
// Opens the movie whose data the I/O hook serves and decodes its first frame. Null (with a
// warning) when the data is not a movie this library decodes.
HBINK BinkOpen(const char* name, uint32_t flags);
// 0 when the current frame is due, 1 while it must still wait.
int32_t BinkWait(HBINK bink);
// Makes the current frame ready for copying: 0 on success.
int32_t BinkDoFrame(HBINK bink);
// Writes the current frame as X8R8G8B8 rows of pitch bytes (at most height rows, starting at
// x, y of the destination). 0 on success.
int32_t BinkCopyToBuffer(HBINK bink, void* dest, int32_t pitch, uint32_t height, uint32_t x,
                         uint32_t y, uint32_t flags);
// Moves to the next frame (decoding it ahead) and schedules it one frame time later.
void BinkNextFrame(HBINK bink);
void BinkClose(HBINK bink);
// volume: 0 .. 32767 for full level (above boosts). Tracks beyond NumTracks are ignored.
void BinkSetVolume(HBINK bink, uint32_t track, int32_t volume);

// Sound: takes up to frames stereo frames (interleaved floats) of the mixed tracks; returns
// the frames written.
uint32_t BinkGetAudio(HBINK bink, float* out, uint32_t frames);

// Microseconds of the clock that paces frames; null restores the monotonic clock.
using BinkClock = uint64_t (*)();
void BinkSetClock(BinkClock clock);
bool BinkHasClock();  // whether a clock other than the platform's is set
