#pragma once
// StateReset: the one list of resets for what a state (the shell or a mission) owns outside
// its heaps and objects: counters, parities, generators and caches kept in statics. Each such
// global registers its reset beside its own definition with a static StateReset object, so a
// new global cannot be forgotten by whoever starts a state: the state's set-up and tear-down
// run the whole list (app/GameStateSetup), and so does the test support that starts a test
// from the state a fresh mission starts from. A second mission in one process then starts as
// the first did, and plays the same match from the same seed.
//
// Resets are independent of one another: the order of the list is not part of its contract.
// Entries are objects of static storage duration; the list is built during static
// initialisation and never shrinks. Main thread only.

class StateReset {
 public:
  using Function = void (*)();

  // Enters the reset in the list. name says what it resets ("VekHandled next id").
  StateReset(const char* name, Function reset);
  StateReset(const StateReset&) = delete;
  StateReset& operator=(const StateReset&) = delete;

  // Runs every registered reset once.
  static void RunAll();

  // The list, for tests and diagnostics: the first entry, or null when none is registered.
  static const StateReset* First() { return sFirst; }
  const StateReset* Next() const { return mNext; }
  const char* Name() const { return mName; }

 private:
  const char* mName;
  Function mReset;
  StateReset* mNext;

  static StateReset* sFirst;
};
