/*
 * Waiting commands sit packed from index 0 of a fixed array, and vacated entries are reset to
 * blank. The queueing methods edit that array, and forcing or prepending also raises mForced.
 * FSMUpdate then takes the front command, requests its state, runs the state machine and repeats
 * while another command is pending.
 */
#include "ai/CommandFsm.h"

#include <algorithm>

#include "core/VekError.h"

void CommandFsm::ApplyNextCommand() {
  if (mQueueCount <= 0) return;
  mCurrentCommand = mQueue[0];
  for (int i = 1; i < mQueueCount; ++i) mQueue[i - 1] = mQueue[i];
  --mQueueCount;
  mQueue[mQueueCount] = CmdInfo();  // the vacated entry lets its path go
  // Left true, this would let the next queued command replace this one within the same update.
  mCommandDone = false;
}

void CommandFsm::ForceCommand(const CmdInfo& cmd) {
  mQueue[0] = cmd;
  for (int i = 1; i < mQueueCount; ++i) mQueue[i] = CmdInfo();
  mQueueCount = 1;
  mForced = true;
}

void CommandFsm::QueueCommand(const CmdInfo& cmd) {
  if (mQueueCount >= kQueueSize) return;
  mQueue[mQueueCount++] = cmd;
}

void CommandFsm::RemoveQueuedCommands(int32_t command) {
  const int walked = std::min(mQueueCount, kQueueSize);
  int kept = 0;
  for (int i = 0; i < walked; ++i) {
    if (mQueue[i].command == CmdInfo::kNone) break;
    if (mQueue[i].command == command) continue;
    // Survivors slide down in order: removing 7 from 7, 3, 7, 5 leaves 3, 5.
    if (kept != i) mQueue[kept] = mQueue[i];
    ++kept;
  }
  for (int i = kept; i < kQueueSize; ++i) mQueue[i] = CmdInfo();
  mQueueCount = kept;
}

void CommandFsm::PrependQueueCommand(const CmdInfo& cmd) {
  if (mForced) return;
  mQueueCount = std::min(mQueueCount + 1, kQueueSize);
  for (int i = mQueueCount - 1; i > 0; --i) mQueue[i] = mQueue[i - 1];
  mQueue[0] = cmd;
  mForced = true;
}

void CommandFsm::PrependQueueCommands(const CmdInfo& a, const CmdInfo& b) {
  if (mForced) return;
  mQueueCount = std::min(mQueueCount + 2, kQueueSize);
  // With four waiting, the count stops at 5 and the old fourth entry is lost.
  for (int i = mQueueCount - 1; i > 1; --i) mQueue[i] = mQueue[i - 2];
  mQueue[0] = b;
  mQueue[1] = a;
  mForced = true;
}

void CommandFsm::FSMUpdate(float dt, bool noChange) {
  if (noChange) {
    if (!IsCommandPending()) Fsm::FSMUpdate(dt, true);
    return;
  }
  // Agents that finish or prepend at once could take commands forever; the same cap as a
  // state chain holds here.
  for (int round = 0;; ++round) {
    if (IsCommandPending()) {
      if (round >= kMaxTransitions) {
        VEK_WARN("CommandFsm: %d commands in one update, the rest waits", kMaxTransitions);
        return;
      }
      ApplyNextCommand();
      // Cleared before ApplyNextState, so that a command prepended from there is not ignored.
      mForced = false;
      ApplyNextState();
    }
    Fsm::FSMUpdate(dt, false);
    if (!IsCommandPending()) return;
  }
}
