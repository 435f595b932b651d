#pragma once
// CommandFsm: the command queue of an AI unit on top of its state machine. It holds the command
// being carried out and up to five waiting ones. Strategy, squad orders, interrupts and agents
// queue, force or prepend commands; a forced or prepended command is applied at the next chance
// that may change state, a queued one when the current command is done. Applying a command asks
// the controller kind for the state it leads to (ApplyNextState).

#include "ai/CmdInfo.h"
#include "ai/Fsm.h"

class CommandFsm : public Fsm {
 public:
  static constexpr int kQueueSize = 5;

  // Takes the first waiting command as the current one; it is not done yet.
  virtual void ApplyNextCommand();
  // Requests the state of the current command (the kinds' mapping).
  virtual void ApplyNextState() = 0;
  // The queue becomes this command alone, applied at the next chance.
  virtual void ForceCommand(const CmdInfo& cmd);
  // Appends the command; dropped when the queue is full.
  virtual void QueueCommand(const CmdInfo& cmd);
  // Drops the waiting commands of that number (up to the first empty entry).
  virtual void RemoveQueuedCommands(int32_t command);
  // Puts the command first, applied at the next chance; ignored while a forced or prepended
  // command waits. A full queue loses its last entry.
  virtual void PrependQueueCommand(const CmdInfo& cmd);
  // Puts b then a at the front (b is applied first), under the same rule.
  virtual void PrependQueueCommands(const CmdInfo& a, const CmdInfo& b);

  // noChange: only the current state's update, and none at all while a command is pending.
  void FSMUpdate(float dt, bool noChange) override;

  const CmdInfo& GetCurCmd() const { return mCurrentCommand; }
  int GetQueueCount() const { return mQueueCount; }
  const CmdInfo& GetQueued(int index) const { return mQueue[index]; }
  bool IsForced() const { return mForced; }
  bool IsCommandDone() const { return mCommandDone; }
  void SetCommandDone(bool done) { mCommandDone = done; }

 protected:
  bool IsCommandPending() const { return mForced || (mCommandDone && mQueueCount > 0); }

  CmdInfo mCurrentCommand;
  CmdInfo mQueue[kQueueSize];
  int mQueueCount = 0;
  bool mForced = false;
  bool mCommandDone = true;
};
