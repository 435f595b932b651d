/*
 * Prints an alert's text, has it shown on the main thread and returns the bit of the chosen
 * button. A caller already on that thread shows it directly; another thread hands over
 * ServeRequest with a record of its arguments, and the answer comes back in that record. When the
 * hand-over fails, the alert goes to standard error instead.
 */
#include "port/BXMessageBox.h"

#include <atomic>
#include <cstdio>

#include "platform/PlatformAlert.h"
#include "platform/PlatformEvents.h"
#include "port/BXMouse.h"

namespace {

std::atomic<bxAlertHook> sAlertHook{nullptr};

// One alert asked from another thread: its own arguments and its own answer.
struct AlertRequest {
  const char* title;
  const char* text;
  uint32_t flags;
  const char* labels[3];
  uint32_t result;
};

// The bit of the button taken when nobody can press one.
uint32_t DefaultBit(uint32_t flags) {
  // The lowest shown bit wins: flags 6 give 2. Flags with none of the three bits give 1.
  for (uint32_t bit : {kBXMsgBoxDefault, kBXMsgBoxCancel, kBXMsgBoxThird}) {
    if (flags & bit) return bit;
  }
  return kBXMsgBoxDefault;
}

void ServeRequest(void* user) {
  auto* request = static_cast<AlertRequest*>(user);
  request->result = bxDisplayMessageBox(request->title, request->text, request->flags,
                                        request->labels[0], request->labels[1],
                                        request->labels[2]);
}

}  // namespace

void bxSetAlertHook(bxAlertHook hook) { sAlertHook.store(hook); }

uint32_t bxDisplayMessageBox(const char* title, const char* text, uint32_t flags,
                             const char* first, const char* second, const char* third) {
  static const char* const kStandard[3] = {"OK", "Cancel", "Other"};
  const char* labels[3] = {first, second, third};
  const uint32_t bits[3] = {kBXMsgBoxDefault, kBXMsgBoxCancel, kBXMsgBoxThird};
  PlatformAlertButton buttons[3];
  int count = 0;
  for (int i = 0; i < 3; ++i) {
    if (flags & bits[i]) {
      buttons[count++] = {labels[i] ? labels[i] : kStandard[i], static_cast<int>(bits[i])};
    }
  }
  int defaultId = static_cast<int>(DefaultBit(flags));
  // Escape means Cancel only when that button is shown; flags 5 have none, so both ids are 1.
  int escapeId = (flags & kBXMsgBoxCancel) ? int(kBXMsgBoxCancel) : defaultId;

  BXMousePauser pauser;  // the alert needs a free, visible cursor
  // Loaded once, so the hook that hears true also hears false, even if bxSetAlertHook changes it
  // while the alert is up.
  bxAlertHook hook = sAlertHook.load();
  if (hook) hook(true);
  int pressed = PlatformAlert::Show(title, text, buttons, count, defaultId, escapeId);
  if (hook) hook(false);
  return static_cast<uint32_t>(pressed);
}

uint32_t bxMessageBox(const char* title, const char* text, uint32_t flags, const char* first,
                      const char* second, const char* third) {
  std::printf("[%s]\n%s\n", title ? title : "", text ? text : "");
  std::fflush(stdout);
  if (PlatformEvents::IsMainThread()) {
    return bxDisplayMessageBox(title, text, flags, first, second, third);
  }
  // The record lives on this thread's stack, so the hand-over must not report success before
  // ServeRequest has written the result.
  AlertRequest request{title, text, flags, {first, second, third}, 0};
  if (PlatformEvents::HandToMainThread(&ServeRequest, &request)) return request.result;
  // No main loop to show it: answer as a display-less alert would.
  return static_cast<uint32_t>(
      PlatformAlert::ShowOnStandardError(title, text, static_cast<int>(DefaultBit(flags))));
}
