/*
 * Brings the sound device up, runs it frame by frame and takes it down again. Open settles on a
 * mix configuration, falling back as the device offers less, and then builds the software output,
 * sample memory, voices and default reverb. Each frame Update changes voices, output and renderer
 * parameters while the update thread is paused, then raises a flag that lets that thread commit
 * the deferred 3D settings. Other functions translate reverb, room and position values into the
 * records that the device reads, and turn result codes into messages. The state is static, so a
 * process has a single engine, and Open and Close must pair up.
 */
#include "sound/snd/SndEngine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

#include "core/VekError.h"
#include "core/VekVector3.h"
#include "port/BXDirectSound.h"
#include "port/BXSoundEffects.h"
#include "sound/snd/SndDSBuffer.h"
#include "sound/snd/SndDSBufferRenderer.h"
#include "sound/snd/SndEngineBase.h"
#include "sound/snd/SndFile.h"
#include "sound/snd/SndGlobals.h"
#include "sound/snd/SndListener.h"
#include "sound/snd/SndSampleBankBase.h"
#include "sound/snd/SndSoftOutput.h"
#include "sound/snd/SndSpace.h"
#include "sound/snd/SndStreamCodec.h"
#include "sound/snd/SndThread.h"

bool g_EnableVoice = false;

namespace Snd {

// Substitutes for what the device reports; a zero leaves the device's own answer in place.
Engine::DeviceAnswers Engine::smAnswers;
uint32_t Engine::smHardwareBuffersLive = 0;
IDirectSound8* Engine::smDirectSound = nullptr;
IDirectSound3DListener* Engine::smDirectSoundListener = nullptr;
_DSCAPS Engine::smDirectSoundCaps{};
uint32_t Engine::smMixConfig = 2;
uint32_t Engine::smOutputFrequency = 44100;
float Engine::smMinStreamBufferSize = 100.0f;
float Engine::smDeltaTime = 0.0f;
// Raised by Update inside its pause bracket and lowered by the update thread after the commit, so
// the settings of a frame are committed once.
bool Engine::smUpdateListener = false;
bool Engine::smBassManagement = false;
bool Engine::smCentrePeakMode = false;
bool Engine::smHardwareEffectsAvailable = false;
bool Engine::smSoftwareEffectsEnabled = false;
// Replaced in Open by the device's own limit. DSBufferRenderer::SetFormat clamps its rates to it.
float Engine::smSecBufSampleRateMax = 96000.0f;
bool Engine::smErrorsEnabled = true;
uint8_t* Engine::smSampleRAM = nullptr;
const I3DL2ReverbPreset* Engine::smReverb = nullptr;
Engine::ReverbRecord Engine::smReverbRecord;
// Null means that no effects slot is in use; the effect functions test it before they send
// anything.
const _GUID* Engine::smEAXFXSlot = nullptr;

namespace {
constexpr const char* kEngineFile = "sndengine";
// One bit per memory entry, eight entries to a byte. Open clears it before handing it to the
// allocator.
uint8_t gSampleRAMBitmap[EngineBase::kSoundMemorySize / EngineBase::kSoundMemoryEntrySize / 8];

// The update thread's part of the engine: commits the deferred 3D settings once per frame.
class EngineUpdate : public ThreadUpdate::Object {
 public:
  void UpdateObject() override {
    if (Engine::smUpdateListener && Engine::smDirectSoundListener &&
        Engine::GetMixConfig() != Engine::kMixSoftware) {
      IDirectSound8::CommitDeferredSettings();
      Engine::smUpdateListener = false;
    }
  }
};

// The effects buffer (configuration 2 with effects): it carries the device's property set.
DSBuffer gEffectsBuffer;

// The effects records, as the device reads them: 28 words of a slot's reverb, 7 of the context.
struct EAXReverbRecord {
  uint32_t environment;
  float environmentSize;
  float environmentDiffusion;
  int32_t room;
  int32_t roomHF;
  int32_t roomLF;
  float decayTime;
  float decayHFRatio;
  float decayLFRatio;
  int32_t reflections;
  float reflectionsDelay;
  float reflectionsPan[3];
  int32_t reverb;
  float reverbDelay;
  float reverbPan[3];
  float echoTime;
  float echoDepth;
  float modulationTime;
  float modulationDepth;
  float airAbsorptionHF;
  float hfReference;
  float lfReference;
  float roomRolloffFactor;
  uint32_t flags;
};
static_assert(sizeof(EAXReverbRecord) == 112, "28 words");
struct EAXContextRecord {
  uint8_t primarySlot[16];
  float distanceFactor;
  float airAbsorptionHF;
  float hfReference;
};
static_assert(sizeof(EAXContextRecord) == 28, "7 words");
static_assert(sizeof(Engine::EAXSourceRecord) == 72, "18 words");
static_assert(sizeof(Engine::EAXSlotRecord) == 24, "6 words");
constexpr uint32_t kEAXAllParameters = 1;
constexpr uint32_t kEAXSlotFlags = 0x10005;
constexpr uint32_t kEAXSourceActiveSlots = 23;

// A value from data within [low, high]; not finite: low.
float Within(float value, float low, float high) { return value == value ? std::clamp(value, low, high) : low; }

ThreadUpdate gThreadUpdate(0, 8192);
EngineUpdate gEngineUpdate;
// The software output (configurations 1 and 2), in storage of its own (never freed to a heap).
std::optional<SoftOutput> gSoftOutput;
// Configuration 2: the low-pass stage in front of the software output's renderer, which
// leaves the low-frequency speaker only what lies below its cut-off.
constexpr float kBassCutOffHz = 60.0f;
constexpr uint32_t kBassChannelMask = 0xC;  // front centre and low frequency
StreamLowHighPass gBassStage;
uint8_t gBassStageBuffer[1024];

// Puts the low-pass stage between the software output's graph and its renderer (update thread
// paused).
void InsertBassStage(SoftOutput& soft) {
  DSBufferRenderer& renderer = soft.GetRenderer();
  // The stage takes over the renderer's input before it becomes that input itself. A second
  // insertion without RemoveBassStage in between would make the stage its own source.
  gBassStage.input = renderer.input;
  renderer.input = {&gBassStage, 0};
  gBassStage.SetBuffer(gBassStageBuffer, sizeof gBassStageBuffer);
  // A fresh filter, so that nothing set or stored during an earlier open carries over; the
  // settings below must therefore be made each time.
  gBassStage.filter = DSP::HighLowPassFilter();
  gBassStage.filter.SetNumChannels(2);
  gBassStage.filter.SetMode(DSP::HighLowPassFilter::kLowPass);
  gBassStage.filter.SetSampleRate(float(soft.GetOutputFrequency()));
  gBassStage.filter.SetCutOffFrequency(kBassCutOffHz);
}

// Takes the stage out again (update thread paused).
void RemoveBassStage(SoftOutput& soft) {
  DSBufferRenderer& renderer = soft.GetRenderer();
  // DSClose also comes here when no stage was inserted, and the renderer's input then stays as it
  // is.
  if (renderer.input.source == &gBassStage) renderer.input = gBassStage.input;
  gBassStage.input = {};
  gBassStage.Flush();
}

struct ErrorText {
  uint32_t code;
  const char* text;
};
// Each text must end in a line feed, because PrintDSError cuts off the last character without
// looking at it.
constexpr ErrorText kErrorTexts[] = {
    {0x80000009, "DirectSound Error: The request failed because access was denied.\n"},
    {0x8878000A, "DirectSound Error: The request failed because resources, such as a priority level, were already in use by another caller. \n"},
    {0x88780082, "DirectSound Error: The object is already initialized. \n"},
    {0x88780064, "DirectSound Error: The specified wave format is not supported.\n"},
    {0x887800D2, "DirectSound Error: The GUID specified in an audiopath file does not match a valid mix-in buffer.\n"},
    {0x88780096, "DirectSound Error: The buffer memory has been lost and must be restored.\n"},
    {0x887800B4, "DirectSound Error: The buffer size is not great enough to enable effects processing. \n"},
    {0x8878001E, "DirectSound Error: The buffer control (volume, pan, and so on) requested by the caller is not available. \n"},
    {0x887800BE, "DirectSound Error: A DirectSound object of class CLSID_DirectSound8 or later is required for the requested functionality. For more information, see IDirectSound8. \n"},
    {0x887800DC, "DirectSound Error: The effects requested could not be found on the system, or they are in the wrong order or in the wrong location; for example, an effect expected in hardware was found in software. \n"},
    {0x80000008, "DirectSound Error: An undetermined error occurred inside the DirectSound subsystem. \n"},
    {0x88780032, "DirectSound Error: This function is not valid for the current state of this object. \n"},
    {0x80000003, "DirectSound Error: An invalid parameter was passed to the returning function. \n"},
    {0x80040110, "DirectSound Error: The object does not support aggregation. \n"},
    {0x88780078, "DirectSound Error: No sound driver is available for use, or the given GUID is not a valid DirectSound device ID. \n"},
    {0x80000004, "DirectSound Error: The requested COM interface is not available. \n"},
    {0x88781161, "DirectSound Error: The requested object was not found. \n"},
    {0x887800A0, "DirectSound Error: Another application has a higher priority level, preventing this call from succeeding. \n"},
    {0x80000002, "DirectSound Error: The DirectSound subsystem could not allocate sufficient memory to complete the caller's request. \n"},
    {0x88780046, "DirectSound Error: The caller does not have the priority level required for the function to succeed. \n"},
    {0x887800C8, "DirectSound Error: A circular loop of send effects was detected. \n"},
    {0x887800AA, "DirectSound Error: The IDirectSound8::Initialize method has not been called or has not been called successfully before other methods were called. \n"},
};
constexpr const char* kUndocumented = "DirectSound Error: Undocumented DirectSound error has occurred. \n";

// DirectSound speaker codes to the engine's speaker configurations.
constexpr uint32_t kSpeakerConfigOfCode[8] = {3, 2, 1, 5, 3, 4, 6, 7};

// With a null preset SetGlobalReverb merely forgets the pointer, so this also works after the
// device and the software output are gone.
void ClearReverbAndEffects() {
  Engine::SetGlobalReverb(nullptr);
  Engine::smSoftwareEffectsEnabled = false;
  Engine::smCentrePeakMode = false;
}

// An exit that skips the engine's close (a fatal error ends the process from anywhere) would
// destroy the engine's static objects while its threads still call into them: a pass of the
// update thread could call a voice's renderer or the engine's updater half destroyed (its
// own part gone, a pure call left), the output's thread could render through a graph whose
// voices are gone. The handler is registered at the first open, after every static object
// the engine uses exists, so it runs before any of them goes: the engine closes and its
// threads are joined first. Only the thread that opened the engine can join its threads.
std::thread::id gOpeningThread;

void CloseAtExit() {
  if (EngineBase::smOpened && std::this_thread::get_id() == gOpeningThread) Engine::Close();
}

void CloseAtExitOnce() {
  // Recorded at each successful open, whereas the static below registers the handler once per
  // process, however often the engine is reopened.
  gOpeningThread = std::this_thread::get_id();
  static const bool registered = std::atexit(CloseAtExit) == 0;
  if (!registered) VEK_WARN("the sound engine cannot close itself at exit");
}
}  // namespace

ThreadUpdate& Engine::GetThreadUpdate() { return gThreadUpdate; }

SoftOutput* Engine::GetSoftOutput() { return gSoftOutput ? &*gSoftOutput : nullptr; }

const char* Engine::DSErrorText(long result) {
  // A long may be 64 bits wide and carry a sign-extended result, so it is cut to 32 bits to match
  // the table. The code tested next gives null, which PrintDSError takes as nothing to print;
  // codes outside the table get the general text.
  const uint32_t code = uint32_t(result);
  if (code == 0x80000001u) return nullptr;
  for (const ErrorText& e : kErrorTexts) {
    if (e.code == code) return e.text;
  }
  return kUndocumented;
}

void Engine::PrintDSError(long result, const char* file, unsigned line) {
  if (!smErrorsEnabled) return;
  const char* text = DSErrorText(result);
  if (!text) return;
  (void)file;  // the texts name no place
  (void)line;
  // The message function adds the line end the text already has.
  PrintDebugMessage("%.*s", int(std::strlen(text) - 1), text);
}

// Failure is the sign bit of the 32-bit result: 0x80000003 is negative and fails, while 0 and
// positive codes pass. Only a failure prints, so a call can be wrapped directly in a condition.
bool Engine::Failed(long result, const char* file, unsigned line) {
  if (int32_t(result) >= 0) return false;
  PrintDSError(result, file, line);
  return true;
}

bool Engine::Succeeded(long result, const char* file, unsigned line) {
  return !Failed(result, file, line);
}

// Steps down through the configurations. No device gives the no-output one, which still counts as
// opened; a device that falls short of the hardware tests gives software buffers, or the software
// mixer when softwareFallback is set. Other device failures leave through DSClose, which frees
// what exists so far and returns false. A call while the engine is open ignores its arguments and
// returns true.
bool Engine::Open(void*, uint32_t mixConfig, bool effects, float minStreamBufferMs,
                  bool softwareFallback, uint32_t outputRate, uint32_t voiceCount,
                  unsigned long* speakerCode) {
  if (EngineBase::smOpened) return true;
  smDeltaTime = 0.0f;
  smMinStreamBufferSize = minStreamBufferMs;
  smOutputFrequency = outputRate;
  smUpdateListener = false;
  voiceCount = std::min(voiceCount, EngineBase::kVoiceCount);
  // A number outside the known range is taken as hardware, which the tests below can still lower.
  if (mixConfig < kMixSoftware || mixConfig > kMixNoOutput) mixConfig = kMixHardware;

  if (mixConfig != kMixNoOutput) {
    smDirectSound = BXCreateDirectSound8(effects);
    if (!smDirectSound) {
      // The platform layer has said why (no audio system, no device): the player reads plain
      // words, not a device error code's text.
      VEK_WARN("no sound device was found: the game runs silent");
      mixConfig = kMixNoOutput;
    }
  }
  smMixConfig = mixConfig;
  smHardwareEffectsAvailable = false;
  uint32_t hardwareBuffers = 0;
  if (mixConfig != kMixNoOutput) {
    std::memset(&smDirectSoundCaps, 0, sizeof smDirectSoundCaps);
    smDirectSoundCaps.dwSize = sizeof smDirectSoundCaps;
    if (!Succeeded(smDirectSound->GetCaps(&smDirectSoundCaps), kEngineFile, 200)) return DSClose();
    smDirectSoundCaps.dwFlags &= ~smAnswers.clearCapsFlags;
    if (smAnswers.primaryBuffers) smDirectSoundCaps.dwPrimaryBuffers = smAnswers.primaryBuffers;
    // Both bits must be present; one alone is not enough to keep the hardware configuration.
    if ((smDirectSoundCaps.dwFlags & 0x300) != 0x300 && smMixConfig == kMixHardware) {
      smMixConfig = kMixSoftwareBuffers;
    }
    smSecBufSampleRateMax = float(smDirectSoundCaps.dwMaxSecondarySampleRate);
    if (smMixConfig == kMixHardware) {
      // How many hardware 3D buffers the device really gives.
      static DSBuffer probe[kProbeBuffers];
      // Asks for eight buffers more than there are voices, so 32 voices try for 40. The buffers
      // are destroyed again at once, and just their number is used.
      hardwareBuffers = DSBuffer::CreateBuffers(true, false, DSBuffer::kLocHardware, probe,
                                                voiceCount + 8, smDirectSound);
      smDirectSoundCaps.dwFreeHw3DStreamingBuffers = hardwareBuffers;
      smDirectSoundCaps.dwFreeHw3DStaticBuffers = 0;
      DSBuffer::DestroyBuffers(probe, hardwareBuffers);
      hardwareBuffers = smDirectSoundCaps.dwFreeHw3DStreamingBuffers;
      // With at least 14 buffers, 6 or more remain for voices after the 8 subtracted further down,
      // and that unsigned subtraction cannot wrap.
      if (hardwareBuffers < 14) smMixConfig = kMixSoftwareBuffers;
    }
    const uint32_t primaryChannels = (smDirectSoundCaps.dwFlags & 0x2) ? 2 : (smDirectSoundCaps.dwFlags & 0x1) ? 1 : 0;
    if (smDirectSoundCaps.dwPrimaryBuffers > 1 && smMixConfig == kMixHardware) {
      smMixConfig = kMixSoftwareBuffers;
    }
    // Comes after the hardware tests, so effects are set up only for a configuration that stays
    // hardware. The fallback below concerns software buffers alone.
    smHardwareEffectsAvailable = smMixConfig == kMixHardware && effects && InitializeEAX();
    if (smMixConfig == kMixSoftwareBuffers && softwareFallback) smMixConfig = kMixSoftware;
    DSBuffer primary;
    // The two attempts differ in a single flag, and the second runs only if the first is refused.
    // The primary buffer is needed just long enough to start it and obtain the listener.
    if (!primary.Create(false, SampleInfo::kPCM16, primaryChannels, outputRate, 4, true, true, 0,
                        true, true, nullptr, 0, false) &&
        !primary.Create(false, SampleInfo::kPCM16, primaryChannels, outputRate, 4, true, true, 0,
                        true, false, nullptr, 0, false)) {
      return DSClose();
    }
    primary.Play(true, false, 1, false, false);
    void* listener = nullptr;
    if (!Succeeded(primary.GetBuffer()->QueryInterface(IID_IDirectSound3DListener, &listener), kEngineFile, 260)) {
      primary.Destroy();
      return DSClose();
    }
    // QueryInterface gave this pointer a COM reference of its own, which DSClose releases;
    // destroying the primary buffer does not take it away.
    smDirectSoundListener = static_cast<IDirectSound3DListener*>(listener);
    primary.Destroy();
    // Owned by the engine and freed in DSClose, after the voices have been closed.
    smSampleRAM = static_cast<uint8_t*>(std::malloc(EngineBase::kSoundMemorySize));
    if (!smSampleRAM) return DSClose();
    smSoftwareEffectsEnabled = false;
    if (smMixConfig == kMixSoftware || smMixConfig == kMixHardware) {
      // Configuration 1: every voice is mixed by the software output into one device buffer.
      // Configuration 2: it carries only the voices' bass, low-passed, for the bass speaker.
      const bool software = smMixConfig == kMixSoftware;
      gSoftOutput.emplace();
      gSoftOutput->storageKind = SoftOutput::kPlaced;
      if (!gSoftOutput->SetOutputBufferSize(minStreamBufferMs, false, effects && software, outputRate)) {
        VEK_WARN("the software sound output could not be built: nothing of it is heard");
      }
      gSoftOutput->SetBusGain(1, 0.5f, 0.5f, false);
      gSoftOutput->transport.RequestPlayState(SourceTransport::kPlaying);
      smSoftwareEffectsEnabled = effects && software;
      if (!software) {
        // The update thread may already be pulling packets through the renderer's input, so the
        // input is exchanged only while that thread is held.
        gThreadUpdate.Pause(false);
        InsertBassStage(*gSoftOutput);
        gThreadUpdate.Resume();
      }
    }
    // A quarter of the shortest buffer: 100 ms gives a sleep of 25 ms, so several passes fit into
    // the time one buffer takes to play.
    gThreadUpdate.SetSleepTimeMs(uint32_t(minStreamBufferMs * 0.25f));
  }
  std::memset(gSampleRAMBitmap, 0, sizeof gSampleRAMBitmap);
  EngineBase::smSoundRAMAllocator.Initialize(smSampleRAM, EngineBase::kSoundMemorySize,
                                             EngineBase::kSoundMemoryEntrySize, gSampleRAMBitmap);
  // The soft output's renderer may be running passes already: the voices and streams are
  // made while it stands still.
  gThreadUpdate.Pause(false);
  EngineBase::Open();
  gThreadUpdate.Resume();
  // Voices beyond what the device gives are locked and out of the voice manager.
  const uint32_t usable = smMixConfig == kMixHardware ? std::min(hardwareBuffers - 8, EngineBase::kVoiceCount)
                                                      : voiceCount;
  for (uint32_t i = 0; i < EngineBase::kVoiceCount; ++i) {
    Voice& v = EngineBase::smVoices[i];
    if (i >= usable) {
      if (!v.IsLocked()) v.Lock(true);
      v.RemoveFromManager();
    }
    // Runs for locked voices too, so the whole array is initialised whatever the usable count is.
    v.Initialize();
  }
  if (!File::SystemOpen(0x7FFFFFFF)) {
    // The same steps as Close in the same order, because the voices and the outputs exist by now.
    DSClose();
    gThreadUpdate.Exit();
    File::SystemClose();
    ClearReverbAndEffects();
    return false;
  }
  // Static because SetGlobalReverb keeps the pointer instead of a copy.
  static I3DL2ReverbPreset defaultReverb;
  defaultReverb.reverb.params[I3DL2Reverb::kRoom] = 0.0f;
  defaultReverb.reverb.params[I3DL2Reverb::kRoomHF] = 0.0f;
  defaultReverb.reverb.flags |= 0x3;
  SetGlobalReverb(&defaultReverb);
  if (smDirectSound) {
    const uint32_t n = std::min(guiDesiredChannelCount, GetDeviceChannels());
    // Six channels give code 6 and, through the table, configuration 6; four give code 3 and
    // configuration 5. Counts without an entry, such as 8, are treated like stereo: code 4,
    // configuration 3.
    const unsigned long code = n == 1 ? 2 : n == 2 ? 4 : n == 4 ? 3 : n == 6 ? 6 : 4;
    if (speakerCode) *speakerCode = code;
    EngineBase::smSpeakerConfig = kSpeakerConfigOfCode[code];
    VEK_WARNING(VuvWarning::kInform, "sound output open: %u Hz, %u channels, mix configuration %u",
                outputRate, gGraph.OutputChannels(), smMixConfig);
  }
  // Added once the listener and the voices exist. In the software configuration its pass would do
  // nothing, and without a device there is no listener to commit for.
  if (smMixConfig == kMixHardware || smMixConfig == kMixSoftwareBuffers) gThreadUpdate.AddObject(gEngineUpdate);
  CloseAtExitOnce();
  return true;
}

uint32_t Engine::GetDeviceChannels() {
  return smAnswers.deviceChannels ? smAnswers.deviceChannels : gGraph.SpeakerChannels();
}

// Takes down whatever a full or partial Open has made, testing for each part first, and returns
// false so that Open can return the call itself. Users go before what they use: the effects
// buffer, output and voices before the device, and the voices before the sample memory.
bool Engine::DSClose() {
  if (gEngineUpdate.GetThreadUpdate()) gThreadUpdate.RemoveObject(gEngineUpdate);
  gEffectsBuffer.Destroy();
  smEAXFXSlot = nullptr;
  smHardwareEffectsAvailable = false;
  if (gSoftOutput) {
    gThreadUpdate.Pause(false);
    RemoveBassStage(*gSoftOutput);
    // The stop request is passed on by Update while the thread is held. The output is destroyed
    // only after Resume, because a DSBufferRenderer's destructor pauses the thread itself.
    gSoftOutput->transport.RequestPlayState(SourceTransport::kStopped);
    gSoftOutput->Update();
    gThreadUpdate.Resume();
    gSoftOutput.reset();
  }
  if (EngineBase::smOpened) {
    // The voices' renderers leave the update thread with the voices.
    for (uint32_t i = 0; i < EngineBase::kVoiceCount; ++i) {
      EngineBase::smVoices[i].transport.RequestPlayState(SourceTransport::kStopped);
    }
    EngineBase::Close();
  }
  if (smDirectSoundListener) smDirectSoundListener->Release();
  smDirectSoundListener = nullptr;
  if (smDirectSound) smDirectSound->Release();  // the device takes the graph and the output down
  smDirectSound = nullptr;
  std::free(smSampleRAM);
  smSampleRAM = nullptr;
  // An empty allocator no longer refers to the memory just freed.
  EngineBase::smSoundRAMAllocator = MemoryBitmap();
  return false;
}

void Engine::Close(unsigned long) {
  DSClose();
  // The thread ends after DSClose, because renderers still pause it and leave it while they are
  // being destroyed.
  gThreadUpdate.Exit();
  File::SystemClose();
  ClearReverbAndEffects();
}

// The order counts: voices first, then the software output, and the renderers' device parameters
// last, so that values changed in this frame reach the device in it. The flag goes up before
// Resume, so the next pass commits a complete set of deferred settings.
void Engine::Update(float dt) {
  if (!EngineBase::smOpened) return;
  smDeltaTime = dt;
  gThreadUpdate.Pause(false);
  EngineBase::Update(dt, true);
  if (gSoftOutput) gSoftOutput->Update();
  DSBufferRenderer::UpdateParameters();
  smUpdateListener = true;
  gThreadUpdate.Resume();
}

uint32_t Engine::GetSpeakerConfig() { return EngineBase::smSpeakerConfig; }

void Engine::SetSpeakerConfig(uint32_t config, bool apply) {
  if (apply) EngineBase::smSpeakerConfig = config;
}

// Takes effect only with hardware mixing and speaker configuration 6 or 7. Turning it off clears
// the flag alone; the output buffer keeps its channel mask, so turning it on again needs no
// rebuild.
void Engine::SetBassManagement(bool on) {
  const uint32_t speakers = EngineBase::smSpeakerConfig;
  if (smMixConfig != kMixHardware || (speakers != 6 && speakers != 7)) {
    smBassManagement = false;
    return;
  }
  if (!on || !gSoftOutput) {
    smBassManagement = false;
    return;
  }
  // The software output's two channels become the centre and low-frequency speakers: without
  // that buffer the bass has nowhere to go, and bass management stays off.
  DSBufferRenderer& r = gSoftOutput->GetRenderer();
  bool made = r.GetDSBuffer().GetChannelMask() == kBassChannelMask;
  if (!made) {
    // Copied first, because a failed SetFormat zeroes the renderer's format, channels, rate and
    // size, and the way back to the old buffer needs them.
    const uint32_t format = r.format, channels = r.channels, rate = r.rate;
    const uint32_t mask = r.GetDSBuffer().GetChannelMask();
    const float ms = r.GetBufferSizeMs();
    gThreadUpdate.Pause(false);
    // The nonzero mask asks for a hardware buffer even though the software preference is set. The
    // thread is held here already, which SetFormat detects instead of pausing again.
    made = r.SetFormat(format, channels, rate, false, ms, false, nullptr, kBassChannelMask, true);
    // The output goes on as it was.
    if (!made) r.SetFormat(format, channels, rate, false, ms, false, nullptr, mask, false);
    gThreadUpdate.Resume();
    if (!made) {
      VEK_WARN("sound: bass management stays off: the output for the centre and low-frequency "
               "speakers could not be made");
    }
  }
  smBassManagement = made;
}

void Engine::SetCentrePeakMode(bool on) {
  if (on == smCentrePeakMode) return;
  const uint32_t speakers = EngineBase::smSpeakerConfig;
  const bool mode = on && smMixConfig == kMixHardware && (speakers == 6 || speakers == 7);
  // Asking for the mode where the speakers or the mix configuration do not allow it yields false,
  // which may be the mode already in force.
  if (mode == smCentrePeakMode) return;
  // The setting lives as a bit in each voice's 3D properties, so a change is written to the whole
  // array. The pointer test covers calls made while there are no voices.
  for (uint32_t i = 0; EngineBase::smVoices && i < EngineBase::kVoiceCount; ++i) {
    uint8_t& flags = EngineBase::smVoices[i].values.properties3D.flags;
    flags = uint8_t(mode ? flags | Source3D::Properties::kCentrePeak
                         : flags & ~Source3D::Properties::kCentrePeak);
  }
  smCentrePeakMode = mode;
}

// Answers 4 when the effects buffer accepts the context property and 0 in any other case; further
// versions are not told apart.
uint32_t Engine::GetEAXVersion() {
  if (!gEffectsBuffer.Exists() || !gEffectsBuffer.GetPropertySet()) return 0;
  if (gEffectsBuffer.TestProperty(EAXPROPERTYID_EAX40_Context, kEAXAllParameters)) return 4;
  return 0;
}

const DSBuffer& Engine::GetEffectsBuffer() { return gEffectsBuffer; }

// Creates the buffer that carries the property set, then sets up the slot and names it as primary
// in the context. The slot pointer is set before the last steps are known to work, so each failure
// goes through the lambda, which clears it together with the buffer.
bool Engine::InitializeEAX() {
  smEAXFXSlot = nullptr;
  const auto fail = [] {
    gEffectsBuffer.Destroy();
    smEAXFXSlot = nullptr;
    return false;
  };
  if (!gEffectsBuffer.Create(false, SampleInfo::kPCM16, 1, smOutputFrequency, 4, true, true, DSBuffer::kLocHardware,
                             false, false, nullptr, 0, false)) {
    return fail();
  }
  if (!gEffectsBuffer.GetPropertySet()) return fail();
  smEAXFXSlot = &EAXPROPERTYID_EAX40_FXSlot0;
  const uint32_t followEnvironment = 1;
  if (!gEffectsBuffer.SetProperty(*smEAXFXSlot, kEAXSlotFlags, &followEnvironment, sizeof followEnvironment)) {
    return fail();
  }
  EAXContextRecord context{};
  std::memcpy(context.primarySlot, smEAXFXSlot, sizeof context.primarySlot);
  context.distanceFactor = EngineBase::smListeners[0].distanceFactor;
  context.airAbsorptionHF = -5.0f;
  context.hfReference = 5000.0f;
  if (!gEffectsBuffer.SetProperty(EAXPROPERTYID_EAX40_Context, kEAXAllParameters, &context, sizeof context)) {
    return fail();
  }
  return true;
}

// Levels are converted from linear to logarithmic values, while ratios and the roll-off factor are
// clamped to their ranges. The roll-off is parameter 4, which lies between the levels although it
// is filled in last. Without an effects slot the slot record keeps its initial contents.
void Engine::SetupEAXSource(EAXSlotRecord& slot, EAXSourceRecord& source, const SourceI3DL2& room) {
  slot = EAXSlotRecord{};
  if (smEAXFXSlot) std::memcpy(slot.slot, smEAXFXSlot, sizeof slot.slot);
  const float* p = room.params;
  source = EAXSourceRecord{};
  source.direct = ConvertLinearToLog(p[0]);
  source.directHF = ConvertLinearToLog(p[1]);
  source.room = ConvertLinearToLog(p[2]);
  source.roomHF = ConvertLinearToLog(p[3]);
  source.obstruction = ConvertLinearToLog(p[5]);
  source.obstructionLFRatio = Within(p[6], 0.0f, 1.0f);
  source.occlusion = ConvertLinearToLog(p[7]);
  source.occlusionLFRatio = Within(p[8], 0.0f, 1.0f);
  source.occlusionRoomRatio = 1.5f;
  source.occlusionDirectRatio = 1.0f;
  source.exclusionLFRatio = 1.0f;
  source.roomRolloffFactor = Within(p[4], 0.0f, 10.0f);
}

// Does nothing without a slot or a property set, so callers need not check the mix configuration.
// DSBufferRenderer calls it before a start and again when a room value has changed.
void Engine::SetupDirectSoundEffects(const SourceI3DL2& room, const DSBuffer& buffer) {
  if (!smEAXFXSlot || !buffer.GetPropertySet()) return;
  EAXSlotRecord slot;
  EAXSourceRecord source;
  SetupEAXSource(slot, source, room);
  buffer.SetProperty(EAXPROPERTYID_EAX40_Source, kEAXSourceActiveSlots, &slot, sizeof slot);
  buffer.SetProperty(EAXPROPERTYID_EAX40_Source, kEAXAllParameters, &source, sizeof source);
}

// Serves both outputs where both exist: converted values go to the effects slot, and the preset's
// own reverb goes to the software output. The preset must outlive its use, since smReverb keeps
// the pointer. Null only forgets that pointer; a reverb already sent stays in place.
void Engine::SetGlobalReverb(const I3DL2ReverbPreset* preset) {
  if (preset && smMixConfig == kMixHardware) {
    const float* p = preset->reverb.params;
    ReverbRecord r;
    // The diffusion is a percentage (0 to 100); the device takes a fraction.
    r.diffusion = Within(p[I3DL2Reverb::kDiffusion] / 100.0f, 0.0f, 1.0f);
    r.decayTime = Within(p[I3DL2Reverb::kDecayTime], 0.1f, 20.0f);
    r.hfReference = Within(p[I3DL2Reverb::kHFReference], 1000.0f, 20000.0f);
    r.room = ConvertLinearToLog(p[I3DL2Reverb::kRoom]);
    r.roomHF = ConvertLinearToLog(p[I3DL2Reverb::kRoomHF]);
    smReverbRecord = r;
    if (smEAXFXSlot && gEffectsBuffer.GetPropertySet()) {
      // The slot's reverb: the port layer's graph reverb takes it over.
      EAXReverbRecord e{};
      e.environmentSize = 7.5f;
      // Already a clamped fraction: a preset value of 50 arrives as 0.5, and 150 as 1.0.
      e.environmentDiffusion = r.diffusion;
      e.room = r.room;
      e.roomHF = r.roomHF;
      e.decayTime = r.decayTime;
      e.decayHFRatio = Within(p[I3DL2Reverb::kDecayHFRatio], 0.1f, 2.0f);
      e.decayLFRatio = 1.0f;
      e.reflections = ConvertLinearToLog(p[I3DL2Reverb::kReflections]);
      e.reflectionsDelay = Within(p[I3DL2Reverb::kReflectionsDelay], 0.0f, 0.3f);
      e.reverb = ConvertLinearToLog(p[I3DL2Reverb::kReverb]);
      e.reverbDelay = Within(p[I3DL2Reverb::kReverbDelay], 0.0f, 0.1f);
      e.echoTime = 0.25f;
      e.modulationTime = 0.25f;
      e.hfReference = r.hfReference;
      e.lfReference = 250.0f;
      e.roomRolloffFactor = Within(p[I3DL2Reverb::kRoomRollOff], 0.0f, 10.0f);
      gEffectsBuffer.SetProperty(*smEAXFXSlot, kEAXAllParameters, &e, sizeof e);
    }
  }
  if (preset && gSoftOutput) gSoftOutput->SetReverb(&preset->reverb);
  smReverb = preset;
}

// Expresses the source's position in the listener's own axes. A source 5 units straight ahead gets
// z = -5, because the front axis is negated. Without a listener or a position the source is placed
// at the listener itself.
void Engine::Calculate3DParams(const Source3D& s, _DS3DBUFFER& out) {
  std::memset(&out, 0, sizeof out);
  out.dwSize = 64;
  VekVector3 relative{0.0f, 0.0f, 0.0f};
  if (s.listener && s.position) {
    const ListenerBase& l = *s.listener;
    const VekVector3 d = *s.position - *l.position;
    const VekVector3 front = *l.front;
    // The listener's axes: right, up and the front negated; the inverse of that rotation is
    // its transpose.
    relative = {DotProduct(d, l.right), DotProduct(d, *l.up), -DotProduct(d, front)};
  }
  out.vPosition = {relative.x, relative.y, relative.z};
  // Cones of 360 degrees cover all directions, so the orientation below does not alter the volume.
  out.dwInsideConeAngle = 360;
  out.dwOutsideConeAngle = 360;
  out.vConeOrientation = {0.0f, 0.0f, 1.0f};
  const float distance = s.properties ? s.properties->maxDistance : 1.0f;
  // With equal minimum and maximum distances DirectSound adds no distance falloff of its own; the
  // renderer sets the 3D gain itself through the buffer's volume.
  out.flMinDistance = distance;
  out.flMaxDistance = distance;
  out.dwMode = 1;
}

}  // namespace Snd
