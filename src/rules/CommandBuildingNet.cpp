// The command building's record in the objects block of an update, one field pass for writer
// and reader.

#include "net/transport/NetFieldIo.h"
#include "rules/CommandBuilding.h"

// The order of the fields is the record's format, so writer and reader share it here; the alive
// flag travels inside the health block.
void command_building_net::Fields(NetFieldIo& io, EntityBuilding& building, CommandPost* post) {
  bool shield = building.IsShieldActive();
  int state = building.GetBuildingState();
  building.NetHealthBlock(io, !building.IsIndestructible());
  io.Flag(shield);
  io.Count(state, 2);
  // A writer ends here, and a failed read changes nothing further.
  if (!io.Reading() || io.Failed()) return;
  building.SetShieldActive(shield);
  // Without this, each update would restart the same state.
  if (state == building.GetBuildingState()) return;
  switch (state) {
    case EntityBuilding::kAlive:
      building.Respawn();
      break;
    case EntityBuilding::kDestroyed:
    case EntityBuilding::kUnbuilt:
      // The qualified call bypasses the virtual Kill, so the post must be ended by hand.
      building.EntityBuilding::Kill();
      if (post != nullptr && post->IsThreadActive()) post->Kill();
      break;
    default:
      building.Kill();
      break;
  }
}

void command_building_net::Write(NetPktGroup& group, EntityBuilding& building, CommandPost* post) {
  NetFieldIo io(group, false);
  Fields(io, building, post);
}

void command_building_net::Read(NetPktGroup& group, EntityBuilding& building, CommandPost* post) {
  NetFieldIo io(group, true);
  Fields(io, building, post);
}
