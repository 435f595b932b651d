/*
 * Reads joysticks through SDL, loaded at run time, by polling rather than events. PlatformPads
 * counts nested Init calls, and the first one opens the joystick and haptic systems. Open turns a
 * position in the current device list into a PlatformPad, which owns its SDL joystick and caches
 * the key and element counts. Its readers take SDL's latest state and convert it to the engine's
 * units. Virtual pads keep a handle of their own in sVirtual, through which their values are set.
 */
#include "platform/PlatformPads.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "platform/detail/SdlLibrary.h"

using platform_detail::Sdl;

namespace {

int sPadInitCount = 0;
bool sHaptic = false;                    // the haptic system opened with the joysticks
std::map<int, SDL_Joystick*> sVirtual;   // virtual pads by instance id, held open to set values

// The system's hat bits for the engine's directions 0..7 (clockwise from up) and 8 (centred).
constexpr Uint8 kHatBits[9] = {SDL_HAT_UP,   SDL_HAT_RIGHTUP,  SDL_HAT_RIGHT,
                               SDL_HAT_RIGHTDOWN, SDL_HAT_DOWN, SDL_HAT_LEFTDOWN,
                               SDL_HAT_LEFT, SDL_HAT_LEFTUP,   SDL_HAT_CENTERED};

// Matches the exact bit pattern, so RIGHTUP gives 1; index 8 is left out of the search since it
// equals the fallback.
int HatDirection(Uint8 bits) {
  for (int d = 0; d < 8; ++d) {
    if (kHatBits[d] == bits) return d;
  }
  return PlatformPad::kHatCentred;  // centred, or an impossible combination (up and down)
}

// FNV-1a: small, stable across runs and machines.
uint32_t Hash32(const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < size; ++i) {
    // The byte is mixed in before the multiplication, and overflow wraps modulo 2^32; changing
    // either step would change the pad keys.
    h ^= bytes[i];
    h *= 16777619u;
  }
  return h;
}

// Device indices shift as pads come and go while the instance id stays, so the index is looked up
// just before use.
int IndexOfInstance(SDL_JoystickID id) {
  for (int i = 0, n = Sdl().SDL_NumJoysticks(); i < n; ++i) {
    if (Sdl().SDL_JoystickGetDeviceInstanceID(i) == id) return i;
  }
  return -1;
}

SDL_Joystick* VirtualHandle(int id) {
  auto it = sVirtual.find(id);
  return it == sVirtual.end() ? nullptr : it->second;
}

}  // namespace

struct PlatformPad::Impl {
  SDL_Joystick* joystick = nullptr;
  PlatformPadKey key;
  std::string name;
  int axes = 0;
  int hats = 0;
  int buttons = 0;
  SDL_Haptic* haptic = nullptr;
  int effect = -1;
  // Set only when the haptic route failed, so haptic and rumble are not both in use.
  bool rumble = false;
};

PlatformPad::PlatformPad(std::unique_ptr<Impl> impl) : mImpl(std::move(impl)) {}

PlatformPad::~PlatformPad() {
  // The haptic device was opened from this joystick, so it is closed first.
  CloseForceFeedback();
  Sdl().SDL_JoystickClose(mImpl->joystick);
}

const PlatformPadKey& PlatformPad::Key() const { return mImpl->key; }
const std::string& PlatformPad::Name() const { return mImpl->name; }
int PlatformPad::AxisCount() const { return mImpl->axes; }
int PlatformPad::HatCount() const { return mImpl->hats; }
int PlatformPad::ButtonCount() const { return mImpl->buttons; }
bool PlatformPad::IsAttached() const {
  return Sdl().SDL_JoystickGetAttached(mImpl->joystick) == SDL_TRUE;
}

int PlatformPad::AxisValue(int axis) const {
  if (axis < 0 || axis >= mImpl->axes) return 0;
  // The offset makes the value non-negative before the shift: -32768 gives 0, -1 gives 127, 0
  // gives 128 and 32767 gives 255.
  return (Sdl().SDL_JoystickGetAxis(mImpl->joystick, axis) + 32768) >> 8;
}

int PlatformPad::HatValue(int hat) const {
  if (hat < 0 || hat >= mImpl->hats) return kHatCentred;
  return HatDirection(Sdl().SDL_JoystickGetHat(mImpl->joystick, hat));
}

int PlatformPad::ButtonValue(int button) const {
  if (button < 0 || button >= mImpl->buttons) return 0;
  return Sdl().SDL_JoystickGetButton(mImpl->joystick, button) ? 1 : 0;
}

bool PlatformPad::OpenForceFeedback() {
  CloseForceFeedback();
  if (sHaptic && Sdl().SDL_JoystickIsHaptic(mImpl->joystick) == 1) {
    SDL_Haptic* haptic = Sdl().SDL_HapticOpenFromJoystick(mImpl->joystick);
    if (haptic && Sdl().SDL_HapticNumAxes(haptic) > 0 && (Sdl().SDL_HapticQuery(haptic) & SDL_HAPTIC_SINE)) {
      SDL_HapticEffect effect{};
      effect.type = SDL_HAPTIC_SINE;
      effect.periodic.direction.type = SDL_HAPTIC_CARTESIAN;  // (0, 0): no particular way
      effect.periodic.length = SDL_HAPTIC_INFINITY;
      effect.periodic.period = 200;  // ms
      effect.periodic.magnitude = 32767;
      int id = Sdl().SDL_HapticNewEffect(haptic, &effect);  // made and uploaded to the device
      // A negative id means the effect could not be created; the haptic handle is then closed
      // below and rumble is tried instead.
      if (id >= 0) {
        mImpl->haptic = haptic;
        mImpl->effect = id;
        return true;
      }
    }
    if (haptic) Sdl().SDL_HapticClose(haptic);
  }
  mImpl->rumble = Sdl().SDL_JoystickHasRumble(mImpl->joystick) == SDL_TRUE;
  return mImpl->rumble;
}

void PlatformPad::CloseForceFeedback() {
  if (mImpl->haptic) {
    // Effect ids are valid only while the haptic device is open, so the effect goes first.
    if (mImpl->effect >= 0) Sdl().SDL_HapticDestroyEffect(mImpl->haptic, mImpl->effect);
    Sdl().SDL_HapticClose(mImpl->haptic);
  }
  mImpl->haptic = nullptr;
  mImpl->effect = -1;
  mImpl->rumble = false;
}

bool PlatformPad::HasVibration() const { return mImpl->haptic != nullptr || mImpl->rumble; }

bool PlatformPads::Init() {
  if (sPadInitCount > 0) {
    ++sPadInitCount;
    return true;
  }
  // On failure the count stays 0, so a later Init tries again from the start.
  if (!platform_detail::LoadSdl() || Sdl().SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return false;
  sHaptic = Sdl().SDL_InitSubSystem(SDL_INIT_HAPTIC) == 0;
  // Pads are read by polling; their events would only pile up in the queue.
  Sdl().SDL_JoystickEventState(SDL_IGNORE);
  sPadInitCount = 1;
  return true;
}

void PlatformPads::Shutdown() {
  // A surplus call is ignored, and after two Inits the first Shutdown only lowers the count from 2
  // to 1.
  if (sPadInitCount == 0 || --sPadInitCount > 0) return;
  for (auto& [id, joystick] : sVirtual) Sdl().SDL_JoystickClose(joystick);
  sVirtual.clear();  // the joystick system removes virtual pads when it closes
  if (sHaptic) Sdl().SDL_QuitSubSystem(SDL_INIT_HAPTIC);
  sHaptic = false;
  Sdl().SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

bool PlatformPads::IsOpen() { return sPadInitCount > 0; }

void PlatformPads::Update() {
  if (sPadInitCount > 0) Sdl().SDL_JoystickUpdate();
}

// Answering 0 while closed also makes GetKey and Open fail before they call SDL.
int PlatformPads::Count() { return sPadInitCount > 0 ? Sdl().SDL_NumJoysticks() : 0; }

bool PlatformPads::GetKey(int index, PlatformPadKey* out) {
  if (index < 0 || index >= Count()) return false;
  PlatformPadKey key;
  if (const char* path = Sdl().SDL_JoystickPathForIndex(index); path && *path) {
    key.location = Hash32(path, std::strlen(path));
  } else {
    SDL_JoystickGUID guid = Sdl().SDL_JoystickGetDeviceGUID(index);
    key.location = Hash32(guid.data, sizeof guid.data);
  }
  key.vendor = Sdl().SDL_JoystickGetDeviceVendor(index);
  key.product = Sdl().SDL_JoystickGetDeviceProduct(index);
  key.version = Sdl().SDL_JoystickGetDeviceProductVersion(index);
  *out = key;
  return true;
}

std::unique_ptr<PlatformPad> PlatformPads::Open(int index) {
  PlatformPadKey key;
  if (!GetKey(index, &key)) return nullptr;
  SDL_Joystick* joystick = Sdl().SDL_JoystickOpen(index);
  if (!joystick) return nullptr;
  auto impl = std::make_unique<PlatformPad::Impl>();
  impl->joystick = joystick;
  impl->key = key;
  const char* name = Sdl().SDL_JoystickName(joystick);
  impl->name = name ? name : "";
  // SDL reports a failed count as a negative number; as 0 it makes the range checks reject every
  // index.
  impl->axes = std::max(Sdl().SDL_JoystickNumAxes(joystick), 0);
  impl->hats = std::max(Sdl().SDL_JoystickNumHats(joystick), 0);
  impl->buttons = std::max(Sdl().SDL_JoystickNumButtons(joystick), 0);
  return std::unique_ptr<PlatformPad>(new PlatformPad(std::move(impl)));
}

int PlatformPads::AttachVirtual(const VirtualPad& pad) {
  if (sPadInitCount == 0) return -1;
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = static_cast<Uint16>(pad.axes);
  desc.nhats = static_cast<Uint16>(pad.hats);
  desc.nbuttons = static_cast<Uint16>(pad.buttons);
  desc.vendor_id = pad.vendor;
  desc.product_id = pad.product;
  desc.name = pad.name;
  // The callback moves nothing, but its presence makes SDL report rumble support, which
  // OpenForceFeedback looks for. Returning 0 reports success.
  if (pad.rumble) desc.Rumble = [](void*, Uint16, Uint16) { return 0; };
  int index = Sdl().SDL_JoystickAttachVirtualEx(&desc);
  if (index < 0) return -1;
  // The handle stays open in sVirtual because SDL sets virtual values through an open joystick.
  SDL_Joystick* joystick = Sdl().SDL_JoystickOpen(index);
  if (!joystick) {
    // Detached again, since without a stored handle there would be no id to remove it by later.
    Sdl().SDL_JoystickDetachVirtual(index);
    return -1;
  }
  int id = Sdl().SDL_JoystickInstanceID(joystick);
  sVirtual[id] = joystick;
  return id;
}

bool PlatformPads::DetachVirtual(int id) {
  SDL_Joystick* joystick = VirtualHandle(id);
  if (!joystick) return false;
  Sdl().SDL_JoystickClose(joystick);
  sVirtual.erase(id);
  // SDL detaches by index, so a pad already gone from the device list gives false although its
  // handle is released.
  int index = IndexOfInstance(id);
  return index >= 0 && Sdl().SDL_JoystickDetachVirtual(index) == 0;
}

bool PlatformPads::SetVirtualAxis(int id, int axis, int16_t value) {
  SDL_Joystick* joystick = VirtualHandle(id);
  return joystick && Sdl().SDL_JoystickSetVirtualAxis(joystick, axis, value) == 0;
}

bool PlatformPads::SetVirtualHat(int id, int hat, int value) {
  SDL_Joystick* joystick = VirtualHandle(id);
  // The inverse of HatDirection: 3 becomes RIGHTDOWN and reads back as 3. Values outside 0 to 8
  // centre the hat.
  Uint8 bits = value >= 0 && value <= 8 ? kHatBits[value] : SDL_HAT_CENTERED;
  return joystick && Sdl().SDL_JoystickSetVirtualHat(joystick, hat, bits) == 0;
}

bool PlatformPads::SetVirtualButton(int id, int button, bool down) {
  SDL_Joystick* joystick = VirtualHandle(id);
  // An unknown id has no handle and gives false without calling SDL.
  return joystick &&
         Sdl().SDL_JoystickSetVirtualButton(joystick, button, down ? SDL_PRESSED : SDL_RELEASED) == 0;
}
