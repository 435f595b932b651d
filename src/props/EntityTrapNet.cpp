// The trap's record in the objects block of an update: its triggered flag.

#include "net/transport/NetFieldIo.h"
#include "props/EntityTrap.h"

void EntityTrap::WriteObject(NetPktGroup& group, NetObjState*) {
  NetFieldIo io(group, false);
  NetFields(io);
}

void EntityTrap::ReadObject(NetPktGroup& group, NetObjState*) {
  NetFieldIo io(group, true);
  NetFields(io);
}

void EntityTrap::NetFields(NetFieldIo& io) {
  bool sprung = mSprung;
  io.Flag(sprung);
  if (io.Reading() && !io.Failed()) mSprung = sprung;
}
