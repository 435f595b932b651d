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
    // The node's matrix relative to the bone it hangs from; the seat hangs on the vehicle's
    // matrix, so the bone's animation does not move it. A node on no bone changes nothing.
    VekMatrix offset;
    if (model != nullptr && model->GetParentBoneAndOffsetMatrix(VekTEMPHash(value), offset) != 0) {
      attachMatrix = offset;
    }
    return true;
  }
  if (camera.SetProperty(hash, value)) return true;
  return controllable.SetProperty(hash, value, model);
}
