#pragma once
// AppScriptServices: the program's side of the script function library's services. The
// library carries out what it can reach (the match rules, the AI, the cameras); what lives in
// the program (the level loader, the game state, the legal screen, quitting, the command
// line's automatic session) it reaches through the entries Install adds.
//
// Main thread only.

class AppScriptServices {
 public:
  AppScriptServices() = delete;

  // Installs the library's services with the program's entries: done once at start-up, and
  // again by tests that reset them.
  static void Install();
  // Whether a save or profile operation's reply is waiting for the operation's end.
  static bool OperationPending();
};
