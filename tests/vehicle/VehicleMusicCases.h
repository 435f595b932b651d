#pragma once
// The vehicle music rule the hover, the walker and the flyer share: the music plays for a human
// driver when one player plays at this machine, whatever his player slot in a network game; two
// players sharing the screen hear none, nor does a bot. Each vehicle test gives the turn that
// seats a driver of the case's player in a new vehicle of its kind.

#include <gtest/gtest.h>

#include <cstdint>

#include "core/VekHash.h"
#include "entity/GameHooks.h"
#include "sound/Music.h"
#include "sound/VehicleMusic.h"
#include "support/ConfigChunkFile.h"
#include "tools/chunk/ChunkWriter.h"
#include "tools/sound/StreamWriter.h"

namespace vehicle_test {

// drive(player) places a vehicle, seats a driver of that player slot (-1: a bot), runs the
// vehicle's turn, unseats him, lets the vehicle go and returns the state its music's first cue
// had after the turn.
template <class Drive>
void CheckMusicForTheOneLocalDriver(VehicleMusicClass& music, Drive drive) {
  ChunkWriter w;
  WriteMusic(w, {{.name = VekHash("ride").Get(), .stream = VekHash("ride_set").Get(), .priority = 1.0f}});
  ReadSavedChunk(w, [](VekFileChunk& chunk) { Music::Load(chunk); }, "music");
  ASSERT_TRUE(music.SetProperty(0x9F9C4FD4u, "ride"));  // Music, every side
  // This machine plays player slot 1.
  GameHooks::joystickIndex = [](int player) { return player == 1 ? 0 : -1; };
  static int locals = 1;
  GameHooks::numLocalPlayers = [] { return locals; };
  struct Case {
    int player;
    int locals;
    uint8_t cue;
  };
  const Case cases[] = {{1, 1, GameMusic::kAsked}, {1, 2, GameMusic::kReady}, {-1, 1, GameMusic::kReady}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.player << " " << c.locals);
    locals = c.locals;
    EXPECT_EQ(drive(c.player), c.cue);
  }
  GameHooks::Reset();
  Music::DestroyAll();
}

}  // namespace vehicle_test
