#pragma once
// What the network table's files share: the session objects' common steps and the session
// list's selection as the list screen leaves it. Private to the function library.

#include <cstdint>

#include "net/game/NetLobby.h"

struct lua_State;

namespace vek::script::netrows {

inline constexpr const char* kSessionScreen = "ifs_mp_sessionlist";
inline constexpr const char* kSessionLayout = "mpsessionlist_listbox_layout";
inline constexpr const char* kSessionContents = "mpsessionlist_listbox_contents";

// The lobby is over: the shell leaves its screens and the mission state is asked for.
void EnterMission();
// On a pending login or game error the current screen is popped.
void PopOnError();
// Cancels the join session and deletes it: updates until it reports cancelled, at most 2 s.
void CancelJoinSession();
// The current screen's table name (null: none).
const char* CurrentScreen();
// A number field of a global table; fallback when the table or the field is missing.
int GlobalField(lua_State* L, const char* table, const char* key, int fallback);
void SetGlobalField(lua_State* L, const char* table, const char* key, int value);
// The browser entry (1-based) of the list row the layout selects: the row's "sessionIdx",
// else the selected index itself; 0 without a selection.
int SelectedSession(lua_State* L);
// Makes the browser's entry (1-based) current: the first, then index - 1 steps on.
void SelectEntry(NetFindGame* browser, int index);
// The players a host can serve over the internet by the profile's connection speed (0..5;
// larger values count as 5).
int PlayersSupported(int speed);
// The lobby slot of the player of that exact name; -1 when no lobby player has it.
int LobbySlotNamed(const char* name);
// The sessions the lists cover (the browser's count at the last refresh).
int& LastSessionCount();
// The session list's and the lobby's own state back to its start.
void ResetSessionRows();
void ResetLobbyRows();

}  // namespace vek::script::netrows
