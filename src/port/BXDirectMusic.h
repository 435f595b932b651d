/*
 * Lets engine code written against DirectMusic run its calls with no music behind them. Data moves
 * along two paths only: Init creates an IDirectMusic8 and passes it the sound device, and
 * SetSearchDirectory fills the loader's buffer. The performance keeps no pointer to what Init
 * made, so that object lives by the caller's reference. A kBX_OK from the empty operations is no
 * sign that a result was delivered, so callers must set their output variables beforehand.
 */
#pragma once
// The DirectMusic interfaces the sound engine creates. Music is played by the engine's own
// streams, so these are empty reference-counted objects whose operations return 0 and do
// nothing (output arguments are not written), except that the loader keeps its search
// directory and the performance's Init makes the IDirectMusic8 that holds the sound device.
// Engine threads only.

#include <cstdint>

#include "port/IUnknown.h"

class IDirectSound8;
class IDirectSound;

using BXWideChar = char16_t;  // UTF-16 code unit

class IDirectMusic : public IUnknown {
 public:
  // Takes no reference on the device, so the device must outlive any use of mDirectSound; a later
  // call replaces the pointer.
  HRESULT SetDirectSound(IDirectSound8* sound, void* window);
  IDirectSound8* mDirectSound = nullptr;  // not owned
};

// Adds nothing to its base, so Init can hand one out through an IDirectMusic pointer.
class IDirectMusic8 : public IDirectMusic {};

class IDirectMusicGraph : public IUnknown {
 public:
  // Success here does not mean that the caller's interface pointer can be used, whichever id was
  // asked for.
  HRESULT QueryInterface(const _GUID&, void**) { return kBX_OK; }
};

class IDirectMusicLoader8 : public IUnknown {
 public:
  static constexpr uint32_t kSearchDirectoryBytes = 1024;

  // Loads nothing and does not look in mSearchDirectory; the caller's pointer keeps its old value.
  HRESULT GetObject(void*, const _GUID&, void**) { return kBX_OK; }
  HRESULT SetObject(void*) { return kBX_OK; }
  // Copies the zero-terminated directory (cut to the room there is, still terminated).
  HRESULT SetSearchDirectory(const _GUID& objectClass, const BXWideChar* directory, int32_t clear);
  HRESULT ScanDirectory(const _GUID&, const BXWideChar*, const BXWideChar*) { return kBX_OK; }
  // Keeps no pointer and takes no reference, so the caller's own reference is still the caller's
  // to release.
  HRESULT CacheObject(IUnknown*) { return kBX_OK; }
  HRESULT ReleaseObject(IUnknown*) { return kBX_OK; }
  HRESULT ClearCache(const _GUID&) { return kBX_OK; }
  HRESULT EnableCache(const _GUID&, int32_t) { return kBX_OK; }
  HRESULT EnumObject(const _GUID&, uint32_t, void*) { return kBX_OK; }
  HRESULT QueryInterface(const _GUID&, void**) { return kBX_OK; }

  // Starts as zeros, so it reads as an empty string until SetSearchDirectory is called.
  BXWideChar mSearchDirectory[kSearchDirectoryBytes / sizeof(BXWideChar)] = {};
};

class IDirectMusicPerformance8 : public IUnknown {
 public:
  // A new IDirectMusic8 (one reference) holding `sound`, through `music` when given.
  HRESULT Init(IDirectMusic** music, IDirectSound8* sound, void* window);

  HRESULT PlaySegment(IUnknown*, uint32_t, int64_t, void**) { return kBX_OK; }
  HRESULT Stop(IUnknown*, IUnknown*, int64_t, uint32_t) { return kBX_OK; }
  HRESULT GetSegmentState(void**, int32_t) { return kBX_OK; }
  HRESULT SetPrepareTime(uint32_t) { return kBX_OK; }
  HRESULT GetPrepareTime(uint32_t*) { return kBX_OK; }
  HRESULT SetBumperLength(uint32_t) { return kBX_OK; }
  HRESULT GetBumperLength(uint32_t*) { return kBX_OK; }
  HRESULT SendPMsg(void*) { return kBX_OK; }
  HRESULT MusicToReferenceTime(int32_t, int64_t*) { return kBX_OK; }
  HRESULT ReferenceToMusicTime(int64_t, int32_t*) { return kBX_OK; }
  // Gives the same result for any segment, so it tells nothing about playback.
  HRESULT IsPlaying(IUnknown*, IUnknown*) { return kBX_OK; }
  HRESULT GetTime(int64_t*, int32_t*) { return kBX_OK; }
  // No message is allocated, and FreePMsg frees none, so a pair of calls stays balanced.
  HRESULT AllocPMsg(uint32_t, void**) { return kBX_OK; }
  HRESULT FreePMsg(void*) { return kBX_OK; }
  HRESULT GetGraph(IDirectMusicGraph**) { return kBX_OK; }
  // The graph is not kept, so GetGraph does not give it back later.
  HRESULT SetGraph(IDirectMusicGraph*) { return kBX_OK; }
  HRESULT SetNotificationHandle(void*, int64_t) { return kBX_OK; }
  HRESULT GetNotificationPMsg(void**) { return kBX_OK; }
  HRESULT AddNotificationType(const _GUID&) { return kBX_OK; }
  HRESULT RemoveNotificationType(const _GUID&) { return kBX_OK; }
  HRESULT AddPort(IUnknown*) { return kBX_OK; }
  HRESULT RemovePort(IUnknown*) { return kBX_OK; }
  HRESULT AssignPChannelBlock(uint32_t, IUnknown*, uint32_t) { return kBX_OK; }
  HRESULT AssignPChannel(uint32_t, IUnknown*, uint32_t, uint32_t) { return kBX_OK; }
  HRESULT PChannelInfo(uint32_t, IUnknown**, uint32_t*, uint32_t*) { return kBX_OK; }
  HRESULT DownloadInstrument(IUnknown*, uint32_t, IUnknown**, void*, uint32_t, IUnknown**,
                             uint32_t*, uint32_t*) {
    return kBX_OK;
  }
  HRESULT Invalidate(int32_t, uint32_t) { return kBX_OK; }
  HRESULT GetParam(const _GUID&, uint32_t, uint32_t, int32_t, int32_t*, void*) { return kBX_OK; }
  HRESULT SetParam(const _GUID&, uint32_t, uint32_t, int32_t, void*) { return kBX_OK; }
  HRESULT GetGlobalParam(const _GUID&, void*, uint32_t) { return kBX_OK; }
  HRESULT SetGlobalParam(const _GUID&, void*, uint32_t) { return kBX_OK; }
  HRESULT GetLatencyTime(int64_t*) { return kBX_OK; }
  HRESULT GetQueueTime(int64_t*) { return kBX_OK; }
  HRESULT AdjustTime(int64_t) { return kBX_OK; }
  // The performance holds nothing to stop or release; the object made by Init is released by
  // whoever received it.
  HRESULT CloseDown() { return kBX_OK; }
  HRESULT GetResolvedTime(int64_t, int64_t*, uint32_t) { return kBX_OK; }
  HRESULT MIDIToMusic(uint8_t, void*, uint8_t, uint8_t, uint16_t*) { return kBX_OK; }
  HRESULT MusicToMIDI(uint16_t, void*, uint8_t, uint8_t, uint8_t*) { return kBX_OK; }
  HRESULT TimeToRhythm(int32_t, void*, uint16_t*, uint8_t*, uint8_t*, int16_t*) { return kBX_OK; }
  HRESULT RhythmToTime(uint16_t, uint8_t, uint8_t, int16_t, void*, int32_t*) { return kBX_OK; }
  HRESULT QueryInterface(const _GUID&, void**) { return kBX_OK; }
};
