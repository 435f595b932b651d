#pragma once
// The window, sound and pad library (SDL2), opened at run time the first time the program
// really needs it (a window, a sound device, the pads, a message box) rather than linked into
// the program: the system's build of it links the X11, Wayland, PulseAudio and ALSA client
// libraries, some fifty shared libraries that a headless run would otherwise map and relocate
// at its start and never use. The event queue keeps its own records and asks this library only
// for what a window's system sends. The headers give the types; every function the platform
// layer calls is looked up once into one table.
//
// Once opened the library stays open until the process ends. Loading is thread-safe.

#include <SDL.h>

namespace platform_detail {

#define KORVALEN_SDL_FUNCTIONS(X)                                                                \
  X(SDL_CloseAudioDevice) X(SDL_CreateWindow) X(SDL_DestroyWindow) X(SDL_GL_CreateContext)       \
  X(SDL_GL_DeleteContext) X(SDL_GL_GetProcAddress) X(SDL_GL_MakeCurrent) X(SDL_GL_SetAttribute)  \
  X(SDL_GL_SetSwapInterval) X(SDL_GL_SwapWindow) X(SDL_GetAudioDeviceStatus)                     \
  X(SDL_GetClosestDisplayMode) X(SDL_GetCurrentDisplayMode) X(SDL_GetCurrentVideoDriver)         \
  X(SDL_GetDisplayMode) X(SDL_GetError) X(SDL_GetKeyFromScancode) X(SDL_GetNumDisplayModes)      \
  X(SDL_GetModState) X(SDL_GetRelativeMouseMode) X(SDL_GetWindowDisplayIndex)                    \
  X(SDL_GetWindowGammaRamp) X(SDL_GetWindowID) X(SDL_GetWindowPosition) X(SDL_GetWindowSize)     \
  X(SDL_HapticClose) X(SDL_HapticDestroyEffect) X(SDL_HapticNewEffect) X(SDL_HapticNumAxes)      \
  X(SDL_HapticOpenFromJoystick) X(SDL_HapticQuery) X(SDL_HideWindow) X(SDL_InitSubSystem)        \
  X(SDL_JoystickAttachVirtualEx) X(SDL_JoystickClose) X(SDL_JoystickDetachVirtual)               \
  X(SDL_JoystickEventState) X(SDL_JoystickGetAttached) X(SDL_JoystickGetAxis)                    \
  X(SDL_JoystickGetButton) X(SDL_JoystickGetDeviceGUID) X(SDL_JoystickGetDeviceInstanceID)       \
  X(SDL_JoystickGetDeviceProduct) X(SDL_JoystickGetDeviceProductVersion)                         \
  X(SDL_JoystickGetDeviceVendor) X(SDL_JoystickGetHat) X(SDL_JoystickHasRumble)                  \
  X(SDL_JoystickInstanceID) X(SDL_JoystickIsHaptic) X(SDL_JoystickName) X(SDL_JoystickNumAxes)   \
  X(SDL_JoystickNumButtons) X(SDL_JoystickNumHats) X(SDL_JoystickOpen)                           \
  X(SDL_JoystickPathForIndex) X(SDL_JoystickSetVirtualAxis) X(SDL_JoystickSetVirtualButton)      \
  X(SDL_JoystickSetVirtualHat) X(SDL_JoystickUpdate) X(SDL_NumJoysticks) X(SDL_OpenAudioDevice)  \
  X(SDL_PauseAudioDevice) X(SDL_PeepEvents) X(SDL_PollEvent) X(SDL_PumpEvents) X(SDL_Quit)       \
  X(SDL_QuitSubSystem)                                                                           \
  X(SDL_SetRelativeMouseMode) X(SDL_SetWindowDisplayMode) X(SDL_SetWindowFullscreen)             \
  X(SDL_SetWindowGammaRamp) X(SDL_SetWindowPosition) X(SDL_SetWindowSize) X(SDL_SetWindowTitle)  \
  X(SDL_ShowCursor) X(SDL_ShowMessageBox) X(SDL_ShowWindow) X(SDL_WarpMouseInWindow)             \
  X(SDL_WasInit)

// The resolved functions, named as the library names them.
struct SdlLibrary {
#define KORVALEN_SDL_FUNCTION_POINTER(name) decltype(&::name) name = nullptr;
  KORVALEN_SDL_FUNCTIONS(KORVALEN_SDL_FUNCTION_POINTER)
#undef KORVALEN_SDL_FUNCTION_POINTER
};

// Opens the library on the first call and returns the table with every function resolved;
// null, with a warning on the first failure, when the library or a function is missing (no
// window, sound device or pad can open then; the caller says what it could not do). Later
// calls return the first call's answer. Any thread.
const SdlLibrary* LoadSdl();

// The table once LoadSdl has succeeded, null before (or after it failed). Never opens the
// library: for code that has something to do only when a window, device or pad is open. Any
// thread.
const SdlLibrary* LoadedSdl();

// The table, for code that runs only while something it opened is alive (a window, a device,
// a pad), which means LoadSdl has succeeded.
const SdlLibrary& Sdl();

}  // namespace platform_detail
