/*
 * Wraps the port layer's DirectInput 8 interface and its devices in the abstract classes the input
 * code talks to. VuvCreatePortDirectInput makes the outer wrapper, whose CreateDevice wraps each
 * device in turn; the other device calls are forwarded. Each wrapper counts its own references and
 * gives up its single reference to the wrapped object when it is destroyed.
 */
#include "view/input/VuvDirectInput.h"

#include "port/IDirectInput8.h"
#include "port/IDirectInputDevice8.h"

namespace {

// Takes over the reference that came with the device pointer and adds none, so a pointer may be
// wrapped only once.
class PortDevice final : public VuvDirectInputDevice {
 public:
  explicit PortDevice(IDirectInputDevice8* device) : mDevice(device) {}
  ~PortDevice() override { mDevice->Release(); }
  uint32_t AddRef() override { return ++mRefs; }
  uint32_t Release() override {
    // With two references, the first Release returns 1 and the second deletes the object. The 0 is
    // a literal because mRefs no longer exists after the delete.
    if (--mRefs > 0) return static_cast<uint32_t>(mRefs);
    delete this;
    return 0;
  }
  uint32_t Acquire() override { return mDevice->Acquire(); }
  uint32_t Unacquire() override { return mDevice->Unacquire(); }
  uint32_t Poll() override { return mDevice->Poll(); }
  uint32_t GetDeviceState(uint32_t size, void* state) override {
    return mDevice->GetDeviceState(size, state);
  }
  bool GetPointer(int32_t* x, int32_t* y, int32_t* width, int32_t* height) override {
    return mDevice->GetPointer(x, y, width, height);
  }
  void SetPointer(int32_t x, int32_t y, int32_t width, int32_t height) override {
    mDevice->SetPointer(x, y, width, height);
  }
  uint32_t SetDataFormat(const void* format) override { return mDevice->SetDataFormat(format); }
  uint32_t SetCooperativeLevel(uint32_t flags) override {
    // The null is DirectInput's window handle, which the abstract interface doesn't carry.
    return mDevice->SetCooperativeLevel(nullptr, flags);
  }
  uint32_t SetProperty(uint32_t property, const DIPROPHEADER* header) override {
    return mDevice->SetProperty(property, header);
  }
  uint32_t EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACK callback, void* ref,
                       uint32_t flags) override {
    return mDevice->EnumObjects(callback, ref, flags);
  }

 private:
  IDirectInputDevice8* mDevice;
  int32_t mRefs = 1;
};

class PortInput final : public VuvDirectInput {
 public:
  explicit PortInput(IDirectInput8* input) : mInput(input) {}
  ~PortInput() override { mInput->Release(); }
  uint32_t AddRef() override { return ++mRefs; }
  uint32_t Release() override {
    if (--mRefs > 0) return static_cast<uint32_t>(mRefs);
    delete this;
    return 0;
  }
  uint32_t CreateDevice(const _GUID& guid, VuvDirectInputDevice** device) override {
    *device = nullptr;
    IDirectInputDevice8* made = nullptr;
    const uint32_t result = mInput->CreateDevice(guid, &made, nullptr);
    // The pointer, not the result code, decides whether a wrapper is made, so callers check both.
    if (made) *device = new PortDevice(made);
    return result;
  }
  uint32_t EnumDevices(uint32_t deviceClass, LPDIENUMDEVICESCALLBACK callback, void* ref,
                       uint32_t flags) override {
    return mInput->EnumDevices(deviceClass, callback, ref, flags);
  }

 private:
  IDirectInput8* mInput;
  int32_t mRefs = 1;
};

}  // namespace

uint32_t VuvCreatePortDirectInput(VuvDirectInput** out) {
  *out = nullptr;
  void* made = nullptr;
  const uint32_t result = DirectInput8Create(nullptr, 0x0800, IID_IDirectInput8, &made, nullptr);
  // PortInput takes over the created reference; the caller ends it through the wrapper's Release.
  if (made) *out = new PortInput(static_cast<IDirectInput8*>(made));
  return result;
}
