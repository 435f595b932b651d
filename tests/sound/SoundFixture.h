#pragma once
// Sound engine state for tests: a sound memory of its own (a real block, so banks hold data),
// the mix configuration with output, and everything configured destroyed afterwards.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "core/VekHash.h"
#include "sound/snd/SndBus.h"
#include "sound/snd/SndEngine.h"
#include "sound/snd/SndEngineBase.h"
#include "sound/snd/SndKeys.h"
#include "sound/snd/SndSampleBankBase.h"
#include "support/ConfigChunkFile.h"
#include "tools/chunk/ChunkWriter.h"
#include "tools/sound/SoundConfigWriter.h"

class SoundEngineFixture : public ::testing::Test {
 protected:
  // A sound memory of `bytes` in 128-byte entries.
  void SetUpMemory(uint32_t bytes) {
    memory.assign(bytes, 0);
    bits.assign((bytes / 128 + 7) / 8, 0);
    Snd::EngineBase::smSoundRAMAllocator.Initialize(memory.data(), bytes, 128, bits.data());
  }
  void SetUp() override {
    savedMix = Snd::Engine::GetMixConfig();
    Snd::Engine::SetMixConfig(2);
    SetUpMemory(64 * 1024);
  }
  void TearDown() override {
    Snd::EngineBase::DestroyAll();
    Snd::EngineBase::smSoundRAMAllocator = Snd::MemoryBitmap();
    Snd::Engine::SetMixConfig(savedMix);
  }

  uint8_t* MemoryStart() { return memory.data(); }

  std::vector<uint8_t> memory;
  std::vector<uint8_t> bits;
  uint32_t savedMix = 0;
};

// The sound engine opened for one test of a fixture that is not a sound fixture: a 64 KB sound
// memory, the mix configuration with output, the engine open. Close (or the destructor) destroys
// everything configured, closes the engine and puts the memory and mix back; a test calls it
// where its own sounds and samples are still alive.
class OpenSoundEngine {
 public:
  OpenSoundEngine() : memory_(64 * 1024), bits_(64 * 1024 / 128 / 8) {
    Snd::EngineBase::smSoundRAMAllocator.Initialize(memory_.data(), uint32_t(memory_.size()), 128,
                                                    bits_.data());
    savedMix_ = Snd::Engine::GetMixConfig();
    Snd::Engine::SetMixConfig(2);
    Snd::EngineBase::Open();
  }
  ~OpenSoundEngine() { Close(); }
  OpenSoundEngine(const OpenSoundEngine&) = delete;
  OpenSoundEngine& operator=(const OpenSoundEngine&) = delete;

  void Close() {
    if (!open_) return;
    open_ = false;
    Snd::EngineBase::DestroyAll();
    Snd::EngineBase::Close();
    Snd::EngineBase::smSoundRAMAllocator = Snd::MemoryBitmap();
    Snd::Engine::SetMixConfig(savedMix_);
  }

 private:
  std::vector<uint8_t> memory_;
  std::vector<uint8_t> bits_;
  uint32_t savedMix_ = 0;
  bool open_ = true;
};

// Saves the writer's output and hands its top-level chunk to `read`.
inline void WithChunk(const ChunkWriter& w, const std::function<void(VekFileChunk&)>& read) {
  ReadSavedChunk(w, read, "sound");
}

// Loads two buses: "music", and "effects", whose playing ducks "music" to half over a second and
// lets it back over two.
inline void LoadMusicAndDuckingEffectsBuses() {
  ChunkWriter out;
  SoundConfigWriter w(out);
  w.BeginConfig();
  w.BeginObject(Snd::Key::kTypeBus);
  w.Word(Snd::Key::kName, VekHash("music").Get());
  w.EndObject();
  w.BeginObject(Snd::Key::kTypeBus);
  w.Word(Snd::Key::kName, VekHash("effects").Get());
  w.Word(Snd::Key::kBusDuckTarget, VekHash("music").Get());
  w.Float(Snd::Key::kBusDuckLevel, 0.5f);
  w.Float(Snd::Key::kBusDuckAttack, 1.0f);
  w.Float(Snd::Key::kBusDuckRelease, 2.0f);
  w.EndObject();
  w.EndConfig();
  WithChunk(out, [](VekFileChunk& c) { Snd::EngineBase::LoadConfiguration(c, nullptr, true, nullptr, 0); });
}
