/*
 * Decides where each display's thread runs and carries the binding and teardown that displays
 * share. BindView attaches the group to a view's screen and then activates the thread, looking up
 * its priority and list in a table by task and session state. The destructor undoes both.
 */
#include "ui/HudDisplay.h"

#include <iterator>

#include "ui/HudFrame.h"
#include "ui/elements/VuvInterfaceScreen.h"

namespace {

struct ActivationRow {
  HudTask task;
  HudActivation offline;
  HudActivation network;        // a network game without the frame lock
  HudActivation networkLocked;  // a network game with the frame lock
};

// The names give the list and the priority. Higher priorities run first, so a display at -101 runs
// after those at -1 in the same list.
constexpr HudActivation kFrame0{0, kThreadFrame};
constexpr HudActivation kTurn0{0, kThreadTurn};
constexpr HudActivation kFrameMinus1{-1, kThreadFrame};
constexpr HudActivation kTurnMinus1{-1, kThreadTurn};
constexpr HudActivation kTurnMinus101{-101, kThreadTurn};
constexpr HudActivation kMain0{0, kThreadTurnMain};

// One row per task, in HudTask order.
constexpr ActivationRow kActivations[] = {
    {HudTask::kStatus, kFrame0, kFrame0, kFrame0},
    {HudTask::kStatIcon, kFrame0, kFrame0, kFrame0},
    {HudTask::kScope, kFrame0, kFrame0, kFrame0},
    {HudTask::kCapture, kTurnMinus1, kTurnMinus1, kTurnMinus1},
    {HudTask::kTeam, kTurnMinus1, kTurnMinus1, kTurnMinus1},
    {HudTask::kReticule, kFrameMinus1, kTurnMinus101, kTurnMinus101},
    {HudTask::kBoot, kTurnMinus1, kTurnMinus101, kTurnMinus101},
    {HudTask::kMessage, kTurnMinus1, kTurnMinus101, kTurnMinus101},
    {HudTask::kMap, kTurnMinus1, kFrameMinus1, kTurnMinus101},
    {HudTask::kChat, kFrame0, kFrame0, kFrame0},
    {HudTask::kToolTips, kFrame0, kFrame0, kFrame0},
    {HudTask::kName, kFrame0, kFrame0, kFrame0},
    {HudTask::kMine, kFrame0, kFrame0, kFrame0},
    {HudTask::kQOS, kFrame0, kFrame0, kFrame0},
    {HudTask::kEnd, kFrame0, kFrame0, kFrame0},
    {HudTask::kSpawn, kMain0, kMain0, kMain0},
    {HudTask::kSpawnClient, kTurn0, kTurn0, kTurn0},
    {HudTask::kPauseMenu, kTurn0, kTurn0, kTurn0},
    {HudTask::kFlashyTextMission, kFrame0, kFrame0, kFrame0},
    {HudTask::kFlashyTextShell, kMain0, kMain0, kMain0},
};
static_assert(std::size(kActivations) == static_cast<size_t>(HudTask::kCount),
              "one activation row per display task");

// The lookup uses the task's number as an index, so a swapped pair of rows would silently give
// both displays the wrong place. This is checked at compile time.
constexpr bool RowsInOrder() {
  for (size_t i = 0; i < std::size(kActivations); ++i) {
    if (kActivations[i].task != static_cast<HudTask>(i)) return false;
  }
  return true;
}
static_assert(RowsInOrder(), "activation rows follow HudTask order");

}  // namespace

HudActivation HudDisplay::ActivationOf(HudTask task, bool network, bool frameLock) {
  // The task must be below kCount, as the index is not checked.
  const ActivationRow& row = kActivations[static_cast<int>(task)];
  // The frame lock matters only in a network game.
  if (!network) return row.offline;
  return frameLock ? row.networkLocked : row.network;
}

HudActivation HudDisplay::ActivationNow(HudTask task) {
  return ActivationOf(task, HudFrame::NetworkGame(), HudFrame::sFrameLock);
}

void HudDisplay::Activate(HudTask task) {
  // An active thread keeps its priority and list even if the session state has changed since.
  if (IsThreadActive()) return;
  const HudActivation where = ActivationNow(task);
  ActivateThread(where.priority, where.kind);
}

HudDisplay::~HudDisplay() {
  // The thread stops first, then the group leaves the screen, which would otherwise keep a pointer
  // to a destroyed member.
  DeactivateThread();
  if (mBoundViewport >= 0) VuvInterfaceScreen::RemoveInterfaceElement(mBoundViewport, &mGroup);
  mGroup.RemoveAllElements();
}

void HudDisplay::BindView(int viewport, HudTask task, float x, float y) {
  mPlayerViewport = viewport;
  mBoundViewport = viewport;
  // A group that already has a parent stays where it is, so repeated binding does not add it
  // twice.
  if (!mGroup.HasParent()) VuvInterfaceScreen::AddInterfaceElement(viewport, &mGroup, x, y, true);
  Activate(task);
}

void HudDisplay::SetEnabled(bool on) {
  mEnabled = on;
  // Enabling does not show the group; that is left to the display.
  if (!on) mGroup.mVisible = false;
}
