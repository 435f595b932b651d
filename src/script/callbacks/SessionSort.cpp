/*
 * Orders session records for a list and decides which sessions pass a set of filters. Sort hands
 * pairs of records to Compare, which tries the mode's own key first and falls back to ping and
 * then name. Parse turns the filter texts into a Filters value, and Admits tests one session
 * against it. The name and map in Filters still point into the caller's texts, so those texts must
 * outlive every Admits call that uses it.
 */
#include "script/callbacks/SessionSort.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "net/game/NetLobby.h"

namespace {

int Sign(int value) { return (value > 0) - (value < 0); }

// A ping that is no number sorts last, so that the order stays consistent.
float PingKey(float ping) { return std::isnan(ping) ? INFINITY : ping; }

// The map name's fifth character upper-cased, 'I' counted as 'A' and 'R' as 'C'; a shorter
// name has 0 there.
int EraKey(const char* map) {
  size_t length = 0;
  while (length < 5 && map[length] != '\0') ++length;
  if (length < 5) return 0;
  int c = std::toupper(static_cast<unsigned char>(map[4]));
  if (c == 'I') c = 'A';
  if (c == 'R') c = 'C';
  return c;
}

// Text that does not start with a number gives 0, which the filters read as unset; "-5" also gives
// 0 and "12ab" gives 12.
int NumberIn(const char* text) {
  const int n = std::atoi(text);
  return n < 0 ? 0 : n;
}

}  // namespace

int SessionSort::Compare(const SessionSortRecord& a, const SessionSortRecord& b, int mode) {
  int first = 0;
  switch (mode) {
    case 1:
    case 7:
      // Fuller sessions come first: 12 players against 8 gives Sign(8 - 12) = -1, so a leads.
      // Equal counts go to the larger capacity.
      first = b.players != a.players ? Sign(b.players - a.players) : Sign(b.maxPlayers - a.maxPlayers);
      break;
    case 2:
      // Returns at once, so equal names compare as 0 here and ping is not consulted.
      return Sign(strcasecmp(a.name, b.name));
    case 3:
      first = Sign(b.serverRank - a.serverRank);
      break;
    case 5:
      first = Sign(strcasecmp(a.map, b.map));
      break;
    case 6:
      first = Sign(EraKey(a.map) - EraKey(b.map));
      break;
    default:
      break;
  }
  if (first != 0) return first;
  // PingKey makes two NaN pings equal, so such a pair still reaches the name comparison.
  const float pa = PingKey(a.ping), pb = PingKey(b.ping);
  if (pa < pb) return -1;
  if (pa > pb) return 1;
  return Sign(strcasecmp(a.name, b.name));
}

void SessionSort::Sort(SessionSortRecord* records, int count, int mode, bool forward) {
  if (records == nullptr || count <= 1) return;
  std::sort(records, records + count, [mode, forward](const SessionSortRecord& a, const SessionSortRecord& b) {
    // Reversing swaps the arguments instead of inverting the test, because std::sort needs false
    // for equal records in both directions.
    return forward ? Compare(a, b, mode) < 0 : Compare(b, a, mode) < 0;
  });
}

int SessionSort::ServerRank(int serverType) {
  switch (serverType) {
    case 2: return 6;
    case 6: return 5;
    case 4: return 4;
    case 5: return 2;
    case 3: return 1;
    default: return 3;
  }
}

SessionSort::Filters SessionSort::Parse(const char (&texts)[kFilterCount][kFilterSize]) {
  Filters f;
  if (texts[kName][0] != '\0') f.namePart = texts[kName];
  f.minPlayers = NumberIn(texts[kMinPlayers]);
  if (texts[kMap][0] != '\0') f.map = texts[kMap];
  if (std::strcmp(texts[kEra], "common.era.ry") == 0) {
    f.eraLetters[0] = 'c';
    f.eraLetters[1] = 'r';
  } else if (std::strcmp(texts[kEra], "common.era.oln") == 0) {
    f.eraLetters[0] = 'a';
    f.eraLetters[1] = 'i';
  }
  f.maxPingMs = NumberIn(texts[kMaxPing]);
  if (std::strcmp(texts[kServerType], "ifs.mp.sessionlist.servertypes.pc") == 0) {
    f.serverType = 1;
  } else if (std::strcmp(texts[kServerType], "ifs.mp.sessionlist.servertypes.pcdedicated") == 0) {
    f.serverType = 2;
  }
  return f;
}

bool SessionSort::Admits(const Filters& f, const FindGameData& s) {
  if (f.namePart != nullptr && strcasestr(s.name, f.namePart) == nullptr) return false;
  if (f.minPlayers > 0 && s.numPlayers < f.minPlayers) return false;
  // The bound keeps the copy below inside cut with its terminator. For "abc1c" the map filter sees
  // "abc1" and the era filter sees 'c'.
  const size_t mapLength = strnlen(s.map, std::min(sizeof s.map, size_t(kFilterSize - 1)));
  if (f.map != nullptr) {
    char cut[kFilterSize] = {};
    const size_t keep = mapLength > 0 ? mapLength - 1 : 0;  // the final letter removed
    std::memcpy(cut, s.map, keep);
    if (strcasecmp(f.map, cut) != 0) return false;
  }
  // This match is case-sensitive, and an empty map name fails it.
  if (f.eraLetters[0] != '\0') {
    const char last = mapLength > 0 ? s.map[mapLength - 1] : '\0';
    if (last != f.eraLetters[0] && last != f.eraLetters[1]) return false;
  }
  // A limit of 150 rejects pings above 0.15 s; a NaN ping compares false and passes.
  if (f.maxPingMs >= 1 && f.maxPingMs <= 9998 && s.ping > float(f.maxPingMs) / 1000.0f) return false;
  if (f.serverType != 0 && s.serverType != f.serverType) return false;
  return true;
}
