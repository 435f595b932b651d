/*
 * Stores the sound device, copies the search directory into a fixed buffer and creates the music
 * object.
 */
#include "port/BXDirectMusic.h"

HRESULT IDirectMusic::SetDirectSound(IDirectSound8* sound, void*) {
  mDirectSound = sound;
  return kBX_OK;
}

HRESULT IDirectMusicLoader8::SetSearchDirectory(const _GUID&, const BXWideChar* directory, int32_t) {
  constexpr size_t kRoom = sizeof mSearchDirectory / sizeof mSearchDirectory[0];
  size_t n = 0;
  if (directory) {
    // 1024 bytes are 512 units, so at most 511 are copied and the terminator fits; a null
    // directory leaves an empty string.
    while (n + 1 < kRoom && directory[n] != 0) {
      mSearchDirectory[n] = directory[n];
      ++n;
    }
  }
  mSearchDirectory[n] = 0;
  return kBX_OK;
}

HRESULT IDirectMusicPerformance8::Init(IDirectMusic** music, IDirectSound8* sound, void* window) {
  auto* made = BXNew<IDirectMusic8>();
  if (!made) return kBX_E_OUTOFMEMORY;
  made->SetDirectSound(sound, window);
  if (music) {
    *music = made;
  } else {
    // Nobody takes the new object's reference, so it is dropped here.
    made->Release();
  }
  return kBX_OK;
}
