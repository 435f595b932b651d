/*
 * Turns the values that game messages share into bit fields and back. Strings and teams are coded
 * here bit by bit, while characters, orientations, matrices and vectors go through a NetFieldIo,
 * whose second argument is true to read and false to write. The level functions steer netLOD
 * around each soldier record, and lastNetLOD carries the level over to the next one. Both ends
 * must therefore start from BeginNetLOD and handle the same records in the same order.
 */
#include "net/game/NetCodecs.h"

#include <cmath>

#include "core/VekMatrix.h"
#include "core/VekQuaternion.h"
#include "core/VekVector3.h"
#include "net/transport/NetFieldIo.h"
#include "net/transport/NetPktGroup.h"
#include "rules/Character.h"
#include "rules/SpawnManager.h"
#include "rules/Team.h"

int lastNetLOD = 0;

namespace {

// The width codes of a character index: code, index bits.
struct CharacterWidth {
  uint32_t code;
  int bits;
};
constexpr CharacterWidth kCharacterWidths[] = {{1, 4}, {2, 6}, {3, 8}};

// Picks the narrowest width that holds index: 15 takes 4 bits, 16 takes 6 and 64 takes 8. Callers
// rule out negatives first, as -1 would pass the first test.
CharacterWidth WidthOf(int index) {
  if (index < 16) return kCharacterWidths[0];
  if (index < 64) return kCharacterWidths[1];
  return kCharacterWidths[2];
}

}  // namespace

void NetCodecs::BeginNetLOD() {
  netLOD = 0;
  lastNetLOD = 0;
}

// After BeginNetLOD, records at levels 0, 1, 1, 0 cost 1, 3, 1 and 3 bits.
void NetCodecs::WriteLodHeader(NetPktGroup& group, int level, bool fullState) {
  if (fullState) return;
  level = level != 0 ? 1 : 0;
  if (level == lastNetLOD) {
    group.WriteBits(1, 1);
  } else {
    group.WriteBits(0, 1);
    group.WriteBits(uint32_t(level), 2);
    lastNetLOD = level;
  }
  netLOD = level;
}

void NetCodecs::ReadLodHeader(NetPktGroup& group, bool fullState) {
  if (fullState) return;
  if (group.ReadBits(1) == 0) lastNetLOD = int(group.ReadBits(2));
  netLOD = lastNetLOD;
}

// lastNetLOD stays as it is, because the next record's header is coded against it.
void NetCodecs::EndNetLOD() { netLOD = 0; }

void NetCodecs::WriteString(NetPktGroup& group, const char* text) {
  uint32_t length = 0;
  while (text != nullptr && text[length] != '\0' && length < uint32_t(kMaxString)) ++length;
  group.WriteBits(length, 8);
  // The uint8_t cast keeps a character above 127 from being sign-extended when it widens to 32
  // bits.
  for (uint32_t i = 0; i < length; ++i) group.WriteBits(uint8_t(text[i]), 8);
}

void NetCodecs::ReadString(NetPktGroup& group, char* buffer, uint32_t size) {
  const uint32_t length = group.ReadBits(8);
  for (uint32_t i = 0; i < length; ++i) {
    const char c = char(group.ReadBits(8));
    // With size 4 and length 6, three characters are kept and the terminator lands at index 3.
    if (buffer != nullptr && i + 1 < size) buffer[i] = c;
  }
  if (buffer == nullptr || size == 0) return;
  buffer[length < size - 1 ? length : size - 1] = '\0';
}

void NetCodecs::WriteTeam(NetPktGroup& group, const Team* team) {
  const int index = team ? team->GetIndex() : -1;
  // An index outside 0 to 6 is sent as none, since its low 3 bits could name another team.
  group.WriteBits(index >= 0 && index < int(kNoTeam) ? uint32_t(index) : kNoTeam, 3);
}

Team* NetCodecs::ReadTeam(NetPktGroup& group) {
  const uint32_t index = group.ReadBits(3);
  SpawnManager* spawns = SpawnManager::Instance();
  if (index == kNoTeam || spawns == nullptr) return nullptr;
  return spawns->GetTeamPtr(int(index));
}

int NetCodecs::CharacterBits(int index) { return index < 0 ? 2 : 2 + WidthOf(index).bits; }

void NetCodecs::WriteCharacter(NetPktGroup& group, const Character* character) {
  NetFieldIo io(group, false);
  // NetReference serves both directions through one non-const pointer, so writing hands it a local
  // one.
  Character* copy = const_cast<Character*>(character);
  Character::NetReference(io, copy);
}

Character* NetCodecs::ReadCharacter(NetPktGroup& group) {
  NetFieldIo io(group, true);
  Character* character = nullptr;
  Character::NetReference(io, character);
  return character;
}

void NetCodecs::WriteQuaternion(NetPktGroup& group, const VekQuaternion& q) {
  NetFieldIo io(group, false);
  VekQuaternion copy = q;
  io.Quaternion(copy);
}

void NetCodecs::ReadQuaternion(NetPktGroup& group, VekQuaternion& out) {
  NetFieldIo io(group, true);
  io.Quaternion(out);
}

void NetCodecs::WriteMatrix(NetPktGroup& group, const VekMatrix& m) {
  NetFieldIo io(group, false);
  VekMatrix copy = m;
  io.Matrix(copy);
}

void NetCodecs::ReadMatrix(NetPktGroup& group, VekMatrix& out) {
  NetFieldIo io(group, true);
  io.Matrix(out);
}

void NetCodecs::WritePositionVector(NetPktGroup& group, const VekVector3& v) {
  NetFieldIo io(group, false);
  VekVector3 copy = v;
  io.Position(copy);
}
void NetCodecs::ReadPositionVector(NetPktGroup& group, VekVector3& out) {
  NetFieldIo(group, true).Position(out);
}
void NetCodecs::WriteUnitVector(NetPktGroup& group, const VekVector3& v) {
  NetFieldIo io(group, false);
  VekVector3 copy = v;
  io.Unit3(copy);
}
void NetCodecs::ReadUnitVector(NetPktGroup& group, VekVector3& out) { NetFieldIo(group, true).Unit3(out); }
