#include "entity/PassengerSlotClass.h"

#include <algorithm>
#include <iterator>

#include "render/VuvModel.h"

PassengerSlotClass::PassengerSlotClass(uint32_t ownerTypeId) : EntityClass(ownerTypeId) {
  std::fill(std::begin(camera.tension), std::end(camera.tension), kSeatTension);
  attachMatrix.Reset();
}

bool PassengerSlotClass::SetProperty(uint32_t hash, const char* value, const VuvModel* model) {
  if (hash == kPassengerAttachNode) {
    VekMatrix offset;
    uint32_t parent = 0;
    // The seat hangs on the vehicle's matrix: the parent bone's animation does not move it.
    if (model != nullptr && model->FindBone(VekTEMPHash(value), &offset, &parent) &&
        parent != 0) {
      attachMatrix = offset;
    }
    return true;
  }
  if (camera.SetProperty(hash, value)) return true;
  return controllable.SetProperty(hash, value, model);
}
