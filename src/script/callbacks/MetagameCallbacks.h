#pragma once
// MetagameCallbacks: the conquest campaign's state between its Lua tables and the bytes that
// leave the script host. The campaign lives in the globals "metagame_state" (the two team
// blocks, the planets and the turn's scalars), "metagame_host_state" (the host's choices),
// "metagame_vote_state" (the local player's votes) and "metagame_state_local" (this machine's
// controllers). One 1156-byte record holds it all; it is what a conquest save file contains
// and the source of the lobby's state packet. Clients send their votes in a vote packet; the
// host keeps one vote record per player slot and tallies them into the planets.
//
// The record's numbers are stored most significant byte first, field by field, so a save
// holds the same bytes on every machine. Every field is described once in a field table (Lua
// key, offset, width, kind, sent or not) that the table reader and writer, the packet code
// and the tests share.
//
// A missing table the scripts must provide raises a script error inside the call. Bad
// packets (an overrun, a time that is no finite number, a foreign vote) change nothing. All state is static; main thread only.

#include <cstddef>
#include <cstdint>
#include <span>

struct lua_State;
class NetPktGroup;

class MetagameCallbacks {
 public:
  MetagameCallbacks() = delete;

  static constexpr unsigned kRecordSize = 1156;
  static constexpr int kPlanetCount = 10;
  static constexpr int kVoteSlots = 32;
  static constexpr int kVoteNames = 4;      // attack planet, bonus planet, first, second bonus
  static constexpr int kPacketString = 16;  // strings of the packets, raw bytes
  static constexpr int kStatePacketBits = 3396;
  static constexpr unsigned kTeamBlockSize = 332;
  static constexpr unsigned kPlanetRecordSize = 36;
  static constexpr unsigned kPlanetsOffset = 664;
  static constexpr unsigned kLocalTeamsOffset = 1136;
  static constexpr unsigned kReservedOffset = 184;  // in a team block
  static constexpr unsigned kReservedSize = 128;

  enum class Kind : uint8_t { kString, kInt, kFloat, kBool };
  // Which Lua table a field lives in.
  enum class Table : uint8_t { kTeam, kPlanet, kState, kHost };
  struct Field {
    const char* key;
    uint16_t offset;  // in the record; in the block for team and planet fields
    uint8_t width;    // bytes
    Kind kind;
    Table table;
    bool sent;        // part of the state packet
  };
  // The team block's fields (either team), the planet record's fields in the packet's order,
  // then the record's own fields in the packet's order, the unsent ones last.
  static std::span<const Field> TeamFields();
  static std::span<const Field> PlanetFields();
  static std::span<const Field> RecordFields();
  // The planet keys of "metagame_state"."planets", in the order of the records.
  static std::span<const char* const> PlanetNames();

  // --- The record --------------------------------------------------------------------------
  // The record as it lies in memory (big-endian); the local controllers' teams are copied in
  // first.
  static void* GetCurrentMetagameData();
  static unsigned GetCurrentMetagameSize() { return kRecordSize; }
  // The save manager loaded a record: it holds a state, and its controllers' teams become the
  // local ones.
  static void LoadMetagameComplete();
  static bool IsSaveInfoValid();
  // The era key of the record (at most 15 characters).
  static const char* GetEra();
  // The name of the last conquest file saved or loaded; null for none (or a null name given).
  static void SetLastMetagameFilename(const uint16_t* name);
  static const uint16_t* GetLastMetagameFilename();
  // Back to a zero record, no vote, no local teams and no last file name (tests, a new run).
  static void Reset();

  // --- Lua (each takes the script state and returns its Lua result count) -------------------
  static int SaveMetagameState(lua_State* L);
  static int LoadMetagameState(lua_State* L);
  static int SaveMetagameLocalState(lua_State* L);
  static int LoadMetagameLocalState(lua_State* L);
  static int SaveMetagameHostState(lua_State* L);
  static int LoadMetagameHostState(lua_State* L);
  // The local player's votes into its vote record; true when any of them changed.
  static bool SaveMetagameVoteState(lua_State* L);
  static int WriteMetagameVoteTallies(lua_State* L);
  static int SetMetagameTeams(lua_State* L);
  static int SetBonus(lua_State* L);
  static int IsMetagameStateSaved(lua_State* L);
  static int DeleteSavedMetagameState(lua_State* L);
  static int SaveMetagameEra(lua_State* L);
  // "ifs_meta_opts"."mEra": "new" for the era "ry" (any case), else "classic".
  static void SetMetagameOptsEra(lua_State* L, const char* era);

  // --- Votes and packets ---------------------------------------------------------------------
  // Recounts every planet's four vote counts from the vote records; true when one changed.
  static bool LoadMetagameVoteTallies();
  static void SendMetaGameState(NetPktGroup& group);
  // Overwrites the packet's fields of the record; false (nothing changed) when the packet
  // ran short or a time in it ("CurTime", "TimePerTurn") is no finite number.
  static bool ReadMetaGameState(NetPktGroup& group);
  static void SendMetaGameVoteInfo(NetPktGroup& group);
  // A vote packet from the player in senderSlot: taken only for that slot and never for the
  // local player's own; true when a name changed.
  static bool ReadMetaGameVoteInfo(NetPktGroup& group, int senderSlot);
  // A player's vote name (0..3), at most 15 characters; empty outside the slots.
  static const char* GetVote(int slot, int which);
};
