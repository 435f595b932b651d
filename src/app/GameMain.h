#pragma once
// The program's life: bxGameMain creates the few start-up objects, reads the command line,
// requests the first state ("shell", whatever the command line holds) and runs one pass of
// the main loop per iteration (event pump with its activation changes, one GameState::Update) until
// the program is asked to quit. Everything that lives for one game state is built by the
// state machine, not here. Main thread only.

class BXWindow;

extern BXWindow* hGlobalWnd;  // the one main window; null before creation and after shut-down
extern bool gAppActive;       // the application has the foreground

// The game's life; returns the process's exit status: 0, or 1 for a replay ("/playback")
// whose value checks parted from its recording (a replay quits where its recording quit, and
// stops where its journal runs out).
// Fatal start-up errors end the process from where they occur with a non-zero status.
int bxGameMain(int argc, const char* const* argv);

// Drains the event queue without waiting; false once the program is to quit. A change of the
// foreground since the last pass is acted on here (ActivateSkarnel), after the events.
bool bxProcessEvents();

// Reaction to losing (false) or regaining (true) the foreground.
void ActivateSkarnel(bool active);

// Ends the main loop before its next GameState::Update, as the quit event does.
void bxRequestQuit();
