// The session list over 1999 sessions: a resort (the sort mode chosen again, which reverses
// the order, resorts and rebuilds the list tables through the rows) against sorting the same
// 1999 records alone in the same run. The program ends with the rebuild's time as a ratio to
// the sort's.

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <cstdio>
#include <vector>

#include "BenchRatios.h"
#include "net/game/NetLobby.h"
#include "script/LuaHelper.h"
#include "script/callbacks/LuaCallbacks.h"
#include "script/callbacks/SessionSort.h"

namespace {

// Both strings are parts of the benchmark names registered below, so renaming one of those
// functions means changing the string here too.
const bench::Ratio kRebuildToSort("SessionListRebuild", "SessionSortOnly");

constexpr int kSessions = SessionSort::kMaxSorted;

// Builds session i from its index alone, so both benchmarks work on identical records in every
// run. The moduli differ from field to field, which gives many ties in players, map and server
// type.
FindGameData SessionData(int i) {
  FindGameData d;
  // The multiplier shares no factor with 1999, so every session gets a different number and the
  // names arrive out of order: i = 1 gives 1922, i = 2 gives 1845.
  std::snprintf(d.name, sizeof d.name, "session %04d", (i * 7919) % kSessions);
  std::snprintf(d.map, sizeof d.map, "map%02d%c", i % 23, "acir"[i % 4]);
  d.numPlayers = i % 17;
  // Gives 16, 24 or 32 places, so the player count above, at most 16, never exceeds it.
  d.maxPlayers = 16 + i % 3 * 8;
  d.ping = float((i * 37) % 400) / 1000.0f;
  d.serverType = i % 7;
  return d;
}

// A browser holding the sessions, as the list rows reach it.
class BenchBrowser final : public NetFindGame {
 public:
  BenchBrowser() {
    for (int i = 0; i < kSessions; ++i) mSessions.push_back(SessionData(i));
    mFiltered.assign(size_t(kSessions), false);
  }
  bool Update() override { return false; }
  void Cancel() override {}
  void Pause() override {}
  int GetGameCount() override { return kSessions; }
  void SelectFirst() override { mCurrent = 0; }
  // Moves the cursor by n relative to where it stands and wraps at both ends. The second modulo is
  // for negative steps: from 0 with n = -1 the first leaves -1, and adding 1999 gives 1998.
  void Select(int n) override { mCurrent = ((mCurrent + n) % kSessions + kSessions) % kSessions; }
  const char* GetName() override { return mSessions[size_t(mCurrent)].name; }
  bool GetInfo(FindGameData& data) override {
    data = mSessions[size_t(mCurrent)];
    return true;
  }
  bool GetFiltered() override { return mFiltered[size_t(mCurrent)]; }
  void SetFiltered(bool f) override { mFiltered[size_t(mCurrent)] = f; }
  bool GetRules(FindGameRules&) override { return false; }
  bool IsReady() override { return true; }
  bool IsFinished() override { return false; }
  void Refresh() override {}
  int GetFindType() override { return 0; }
  void SetSelectedSession(int index) override { mSelected = index; }
  int GetSelectedSession() override { return mSelected; }
  bool GetPlayerData(int, FindGamePlayer&) override { return false; }
  void SetDirty(bool) override {}
  bool GetDirty() override { return false; }
  // Stored in the session under the cursor, so a later GetInfo on that row returns it.
  void SetSortPosition(uint16_t p) override { mSessions[size_t(mCurrent)].sortPosition = p; }
  void SetNumVisible(int) override {}
  int GetNumVisible() override { return kSessions; }
  int GetPercentDone() override { return 100; }
  bool IsMetaGame() override { return false; }
  const char* GetEra() override { return ""; }
  bool GetHostAddr(NetAddr&) override { return false; }
  void AddGame(const NetAddr&) override {}
  void UpdateGame(const NetAddr&, const NetSessionId*, const char*, const FindGameData&,
                  const FindGameRules*) override {}

 private:
  std::vector<FindGameData> mSessions;
  std::vector<bool> mFiltered;
  int mCurrent = 0;
  int mSelected = 0;
};

// The browser is allocated here and released by the benchmark through NetLobby::findGame.
NetFindGame* MakeBrowser(FindType, const char*, const NetSessionId*) { return new BenchBrowser; }

void BM_SessionListRebuild(benchmark::State& state) {
  Lua_Callbacks::SetServices({});
  Lua_Callbacks::ResetNetRows();
  // Set before the setup script runs, so that a browser requested from the script is the one
  // above.
  NetLobby::sFindGameFactory = MakeBrowser;
  lua_State* L = LuaHelper::NewState();
  Lua_Callbacks::Init(L);
  // Sort mode 1 is already chosen once here, so even the first timed call chooses the same mode
  // again.
  LuaHelper::DoString(L, "mpsessionlist_listbox_layout = {SelectedIdx = 1, CursorIdx = 1, FirstShownIdx = 1} "
                         "ifs_mp_sessionlist = {} ScriptCB_BeginSessionList() ScriptCB_UpdateSessionList() "
                         "ScriptCB_SetSessionSortMode(1)");
  // Compiled once outside the timed loop. The chunk stays on the stack and each pass calls a copy,
  // because lua_call pops the function it runs.
  luaL_loadstring(L, "ScriptCB_SetSessionSortMode(1)");
  for (auto _ : state) {
    lua_pushvalue(L, -1);
    lua_call(L, 0, 0);
  }
  lua_close(L);
  delete NetLobby::findGame;
  NetLobby::findGame = nullptr;
  NetLobby::sFindGameFactory = nullptr;
  Lua_Callbacks::ResetNetRows();
}
BENCHMARK(BM_SessionListRebuild)->Unit(benchmark::kMicrosecond);

void BM_SessionSortOnly(benchmark::State& state) {
  std::vector<FindGameData> data;
  for (int i = 0; i < kSessions; ++i) data.push_back(SessionData(i));
  std::vector<SessionSortRecord> records;
  for (int i = 0; i < kSessions; ++i) {
    const FindGameData& d = data[size_t(i)];
    // The vector data is complete before this loop and outlives the records, so the addresses of
    // name and map stay valid.
    records.push_back({d.numPlayers, d.maxPlayers, d.name, d.ping, i, SessionSort::ServerRank(d.serverType), d.map});
  }
  const std::vector<SessionSortRecord> start = records;
  bool forward = true;
  for (auto _ : state) {
    // Starts every pass from the unsorted order, as otherwise later passes would sort already
    // sorted records. The copy is part of the measured time.
    records = start;
    SessionSort::Sort(records.data(), kSessions, 1, forward);
    // Alternates the direction, as choosing the same mode again does in the rebuild.
    forward = !forward;
    benchmark::DoNotOptimize(records.data());
  }
}
BENCHMARK(BM_SessionSortOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
