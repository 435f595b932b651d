#pragma once
// The test hook KORVALEN_PLAYER_MOVES: scripted inputs for the local player of a mission, so
// that a headless copy of the program (which has only the silent input devices) plays a
// player of its own. The value is a comma-separated list of steps run in order, each held for
// its count of turns:
//   spawn       asks for the player's spawn (in network play the spawn request the host
//               answers; alone, the spawn display's ready) and waits until he has a soldier
//   walk:N      the forward axis held
//   turn:N      the look-right axis held
//   jump:N      the jump action held
//   fire:N      the primary fire pressed and released by turns (each press a new pull), then
//               released for a second while the last rounds leave the clip
//   spawn:TEAM  spawn as spawn does, asking for that team (1 or 2; where the session lets
//               the players choose their sides)
//   to:KIND     walks to the nearest hover, walker, flyer or turret (an armed building) that
//               he may board, turning toward it and going forward while he faces it, until he
//               stands where the enter/exit control boards it (60 s at most); in a vehicle he
//               drives it there, to within 8 m
//   to:KIND@X/Z the same, to one within 20 m of the point (X, Z), heading for the point while
//               his machine sees none there (a client sees what the host's updates bring near
//               him)
//   enter       presses the enter/exit control where he stands, or jumping toward what he
//               came to (when it stands above his reach), and waits for his
//               seat (10 s at most, pressing again every 2 s)
//   exit        presses the enter/exit control and waits until he is on foot (10 s at most)
//   takeoff     in a flyer: presses the take-off/land control (his jump) while it stands
//               landed and waits until it flies (20 s at most, pressing again every 2 s)
//   land        in a flyer: presses the same control while it flies and waits until it stands
//               landed (20 s at most)
//   suicide     asks for his own death as the pause menu's suicide does and waits until his
//               soldier is gone (200 turns at most, asking again every 40)
//   quit:N      stands still until N turns have passed since the script began, then leaves
//               the mission as the pause menu's quit does (the game's own quit request)
//   boot:P@N    stands still until N turns have passed since the script began (N: 0 when
//               left out) and player P plays, then votes him out of the session as the boot
//               display does: he nominates P when no vote runs, else votes yes
// Seated, walk, turn and fire work the vehicle's or the turret's controls and report its
// movement and its seat's rounds; enter reports the vehicle and the seat he sits in.
// Each step says what it did on the trace channel ("player moves: ..."): where the soldier
// spawned, how far he walked, how far his aim turned, how high he rose, how many rounds his
// weapon spent (on a client, as the host's updates leave his clip: his own copy's shots, shown
// with their muzzle flash, are counted apart), and "player moves: done" after the last, so that a test of the program's output
// can tell. At the mission's end (or the program's quit in the middle of one) the machine that decides the hits (the host, or a copy playing
// alone) says the statistics it holds of every human player, one who left the mission with
// the figures he left with ("player stats: player P: shots S, hits H, kills K, deaths D"), so that a test can tell whether a client's shots and kills
// reached the host. Nothing without the variable; a step it cannot read ends the script with a
// warning. Private to the app folder.

struct ProcessedInputs;

namespace app_detail {

// Once per submitted move of the local player (turns: the turns it stands for): sets the move
// of the current step into `move` and advances the script.
void ApplyTestPlayerMoves(ProcessedInputs& move, int turns);
// A new mission starts the script again from its first step.
void ResetTestPlayerMoves();
// The mission ends (before its characters go), or the program quits in one: the statistics of
// every human player who played in it (one who left with the figures he had then), said where
// the hits are decided. Nothing outside a mission.
void ReportTestPlayerStats();

}  // namespace app_detail
