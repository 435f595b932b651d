#pragma once
// An engine loop for the vehicle tests that need one: in an open sound engine, the
// parameterized sound "drive" (value 1 to the gain of the layer "body" of the set "engine",
// which plays the sound "hum"), as a vehicle definition's EngineSound names it.

#include "core/VekHash.h"
#include "sound/VehicleEngine.h"
#include "sound/snd/SndEngineBase.h"
#include "sound/snd/SndKeys.h"
#include "tests/sound/SoundFixture.h"
#include "tools/chunk/ChunkWriter.h"
#include "tools/sound/SoundConfigWriter.h"

namespace vehicle_test {

// The definition key that names a vehicle engine's loop.
constexpr uint32_t kEngineSoundKey = 0x84BBEF6Au;

// Loads "drive" into the open sound engine.
inline void LoadEngineLoop() {
  namespace K = Snd::Key;
  ChunkWriter out;
  SoundConfigWriter w(out);
  w.BeginConfig();
  w.BeginObject(K::kTypeSound);
  w.Word(K::kName, VekHash("hum").Get());
  w.EndObject();
  w.BeginObject(K::kTypeSoundLayered);
  w.Word(K::kName, VekHash("engine").Get());
  w.Layer(VekHash("body").Get(), VekHash("hum").Get(), 0.0f);
  w.EndObject();
  w.BeginObject(K::kTypeParameterGraph);
  w.Word(K::kName, VekHash("line").Get());
  w.Point(0.0f, 0.0f);
  w.Point(1.0f, 1.0f);
  w.EndObject();
  w.BeginObject(K::kTypeSoundParameterized);
  w.Word(K::kName, VekHash("drive").Get());
  w.Word(K::kLayeredSet, VekHash("engine").Get());
  w.BeginLayerControl(VekHash("body").Get());
  w.Controller(VehicleEngine::sParamIDs[0], VekHash("line").Get(), K::kGain);
  w.EndLayerControl();
  w.EndObject();
  w.EndConfig();
  WithChunk(out, [](VekFileChunk& c) { Snd::EngineBase::LoadConfiguration(c, nullptr, true, nullptr, 0); });
}

}  // namespace vehicle_test
