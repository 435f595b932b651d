#pragma once
// What the hosting lobby and the host's lobby during play share: admission of a Join, freeing
// a slot, and the paced ShellUpdates. Private to net/game.

#include <cstdint>

#include "net/game/NetLobbyMessages.h"

class NetPktGroup;

namespace netlobby {

// Frees a player slot: name, id, the host slot it ran, the connection, its record and key.
void FreeSlot(int slot, ShellState& state);

// A Join from a source without a slot (a join slot): chooses the player's slot (and its
// guest's, below 32: the move packet names a guest in 5 bits), checks room, password and
// version, and admits: the slot is connected, logged with the joining address and sent its
// first ShellUpdate. Returns the reject reason (0: admitted, slot set); a reason has been sent
// back already and logged. A malformed Join frees the join slot and returns kJoinGame without
// reply. duringPlay: the free slots must not be playing either. Admissions are bounded per
// source IP address and by the machines that have yet to answer theirs (NetLobbyShared.cpp);
// one of those may lose its slot to make room, and `freed` gets the slots so freed.
uint32_t Admit(NetPktGroup& group, int source, ShellState& state, bool duringPlay, int& slot, uint64_t& freed);
// Frees the slots of the machines that have not answered their admission in time (with their
// guests'); returns them.
uint64_t FreeUnanswered(ShellState& state);
// Frees the slot (with its guest's) of a machine that never proved it hears this host, logs
// `what` (after "a join from ADDRESS ") and bars its address as FreeUnanswered does. Returns the
// slots freed.
uint64_t FreeUnproven(int slot, ShellState& state, const char* what);
// The address of the machine in the slot is not admitted again for a while, as one that never
// answered its admission (a machine dropped for not confirming what it was sent).
void BarAddress(int slot);

void SendJoinReply(int dest, uint32_t reason);
// The join lines of the current second and the addresses that never answered forgotten (a
// hosted lobby's start, a mission's: the network clock starts again).
void ResetJoinBounds();
// The log lines of refused lobby updates forgotten (a state's start: the network clock starts
// again).
void ResetRefusedUpdateLines();
// Sends the reject reason and logs the refusal with the source's address, the reason and why
// (detail), and lets go of the source's join slot; a flood of join lines is logged a few lines
// a second and counted.
void RefuseJoin(int source, uint32_t reason, const char* detail);
// The log line of a slot freed (for silence, a boot), with its address, under the join lines'
// budget; before FreeSlot, which forgets the address.
void LogFreed(int slot, const char* why);
// Logs what the machine in a slot did, as a join line: "in slot N (name) <what>".
void LogSlot(int slot, const char* what);
// The log line of RefuseJoin alone (a refusal that gets no reply).
void LogRefusal(int source, uint32_t reason, const char* detail);

// One ShellUpdate to a connected slot (its name emptied first when it has left).
void SendShellUpdate(int slot, ShellState& state, bool inGame, uint64_t bootMask, uint32_t echo);
// At most four ShellUpdates from the pending mask, from a random start; the moves are echoed
// when echoMoves is set.
void SendUpdates(uint64_t& pending, ShellState& state, bool inGame, uint64_t bootMask, bool echoMoves);

// Every slot's name emptied and online id cleared (a session's end).
void ForgetPlayers();

// Connected slots below netCurMaxPlayers.
uint64_t ConnectedMask();

// The upstream one remote machine's updates take, in bits a second: the host's measured (or
// "/throttle" or "/netplayers" given) upstream divided by it is the number of remote machines
// the primary host feeds itself.
constexpr int kUpstreamPerMachine = 40960;

// The primary host, at the launch of a session: when its upstream feeds fewer remote machines
// than play, the lowest remote machine whose Join said it may relay or replicate runs host slot 1:
// as a relay host (mode 1) when it may relay, else as a replica host (mode 2). It serves itself
// and the remote machines beyond what the primary feeds (the feed to it counts as one), highest
// slots first. Without such a machine, or with room enough, every player stays the primary's
// client. Sets the host slot's mode, address and link key (that machine's own key) and the
// players' host slots; the Launch tells them.
void AssignHostSlots();

}  // namespace netlobby
