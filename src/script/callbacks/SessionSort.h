#pragma once
// SessionSort: the order and the filters of the shell's session list. The list rows sort the
// browser's sessions through one record per session; the comparison picks its first keys by
// the sort mode (1..7) and breaks ties by ping, then by name. The reverse order is the negated
// comparison, so both directions are consistent orders whatever the sessions hold (many equal
// sessions included). At most kMaxSorted sessions are sorted; positions from kMaxListed on are
// not listed. Plain data and functions; no state.

#include <cstdint>

struct FindGameData;

struct SessionSortRecord {
  int players = 0;
  int maxPlayers = 0;
  const char* name = "";
  float ping = 0.0f;  // seconds
  int browserIndex = 0;
  int serverRank = 0;  // ServerRank of the session's server type
  const char* map = "";
};

class SessionSort {
 public:
  SessionSort() = delete;

  static constexpr int kMaxSorted = 1999;
  static constexpr int kMaxListed = 1000;
  static constexpr int kFirstMode = 1;
  static constexpr int kLastMode = 7;
  static constexpr int kFilterCount = 6;
  static constexpr int kFilterSize = 64;  // 63 characters and the terminator

  // The filter texts' meaning: the name part, the minimum players, the map, the era, the
  // maximum ping in milliseconds and the server type.
  enum Filter : int { kName = 0, kMinPlayers, kMap, kEra, kMaxPing, kServerType };

  struct Filters {
    const char* namePart = nullptr;  // null: no name filter
    int minPlayers = 0;              // 0: none
    const char* map = nullptr;       // null: no map filter
    char eraLetters[2] = {};         // 0s: no era filter
    int maxPingMs = 0;               // only 1..9998 filter
    int serverType = 0;              // 0: none
  };

  // a before b when negative, after when positive; 0 for equal keys.
  static int Compare(const SessionSortRecord& a, const SessionSortRecord& b, int mode);
  // Sorts count records by the mode, forward or reversed.
  static void Sort(SessionSortRecord* records, int count, int mode, bool forward);
  // The server type's rank in the server-type sort: 2 -> 6, 6 -> 5, 4 -> 4, 5 -> 2, 3 -> 1,
  // any other -> 3.
  static int ServerRank(int serverType);
  // The filters the six texts ask for (the texts stay the caller's).
  static Filters Parse(const char (&texts)[kFilterCount][kFilterSize]);
  // True when the session passes every filter that is set.
  static bool Admits(const Filters& filters, const FindGameData& session);
};
