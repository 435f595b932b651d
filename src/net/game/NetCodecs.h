#pragma once
// NetCodecs: the compound values that the game's messages carry again and again (short names,
// team and character references, orientations, matrices, positions and directions), each coded
// one way on the bit stream, so that every writer and its reader call the same pair. The codecs
// keep no state; the position, direction and angle converters go raw while netLOD is 1 (one
// soldier record of an update at full precision), and BeginNetLOD starts every update at 0.
// Readers never trust a count: a string longer than the buffer is consumed whole and cut, a
// team or character index that names nothing reads as none. Main thread only.

#include <cstdint>

class Character;
class CommandPost;
class NetPktGroup;
class Team;
class VekMatrix;
struct VekQuaternion;
struct VekVector3;

extern int lastNetLOD;  // the level of the previous soldier record of the message

namespace NetCodecs {

constexpr int kMaxString = 255;
constexpr uint32_t kNoTeam = 7;

// netLOD and lastNetLOD back to 0.
void BeginNetLOD();
// The level header of a soldier record at the given level (0 or 1): nothing in a full state
// (whose records all stay at level 0); else the bit 1 when the level is the previous record's,
// or the bit 0 and the level in 2 bits. Sets netLOD for the record's fields; the record's end
// puts it back to 0 (EndNetLOD).
void WriteLodHeader(NetPktGroup& group, int level, bool fullState);
// The reader's side: netLOD from the header, or the previous record's level. Only level 1 is
// full precision: a level 2 or 3 (never written) keeps the fields quantised, as level 0 does.
void ReadLodHeader(NetPktGroup& group, bool fullState);
// After a soldier record, on both sides.
void EndNetLOD();

// An 8-bit length (cut at 255) and that many 8-bit characters.
void WriteString(NetPktGroup& group, const char* text);
// Keeps at most size - 1 characters and terminates; every character sent is consumed.
void ReadString(NetPktGroup& group, char* buffer, uint32_t size);

// The team's index in 3 bits, 7 for none; read as the spawn manager's team of that index.
void WriteTeam(NetPktGroup& group, const Team* team);
Team* ReadTeam(NetPktGroup& group);

// A 2-bit width code (0 none, 1: 4 bits, 2: 6 bits, 3: 8 bits) and the character's index in
// the spawn manager's table; read as the character at that index, null for none or beyond.
void WriteCharacter(NetPktGroup& group, const Character* character);
Character* ReadCharacter(NetPktGroup& group);
// The width code's total bits for an index (-1: none).
int CharacterBits(int index);

// x, y, z of a unit quaternion and the sign of w (34 bits); w is rebuilt on read.
void WriteQuaternion(NetPktGroup& group, const VekQuaternion& q);
void ReadQuaternion(NetPktGroup& group, VekQuaternion& out);

// The three axes as unit components and the translation as a position (162 bits); the fourth
// column is (0, 0, 0, 1) and the axes are taken as read.
void WriteMatrix(NetPktGroup& group, const VekMatrix& m);
void ReadMatrix(NetPktGroup& group, VekMatrix& out);

void WritePositionVector(NetPktGroup& group, const VekVector3& v);  // 63 bits
void ReadPositionVector(NetPktGroup& group, VekVector3& out);
// Each component within -1 to 1 (directions that are not unit are clamped), 33 bits.
void WriteUnitVector(NetPktGroup& group, const VekVector3& v);
void ReadUnitVector(NetPktGroup& group, VekVector3& out);

}  // namespace NetCodecs
