/*
 * Holds the ordered list of set-up and teardown steps for the in-game displays and runs those that
 * belong to a given phase. Each step carries its phase, a condition on the dedicated host and a
 * function that receives the number of views. Run walks the table from top to bottom, so table
 * order is call order within a phase. The queries at the end tell how many views are in use and
 * what kind of session is running; the step conditions depend on them.
 */
#include "ui/HudFrame.h"

#include <algorithm>

#include "net/game/NetGame.h"
#include "ui/BootDisplay.h"
#include "ui/CaptureDisplay.h"
#include "ui/ChatMessageDisplay.h"
#include "ui/EndDisplay.h"
#include "ui/MapDisplay.h"
#include "ui/MessageDisplay.h"
#include "ui/MineDisplay.h"
#include "ui/NameDisplay.h"
#include "ui/QOSDisplay.h"
#include "ui/ReticuleDisplay.h"
#include "ui/ScopeDisplay.h"
#include "ui/SpawnDisplay.h"
#include "ui/StatIconDisplay.h"
#include "ui/StatusDisplay.h"
#include "ui/TeamDisplay.h"
#include "ui/ToolTipsDisplay.h"
#include "ui/elements/VuvInterfaceScreen.h"
#include "view/CameraManager.h"

namespace {

// Init on both instances, then Bind for every view in use.
template <class T>
void InitBind(int views) {
  // Both instances are initialised even with a single view, but only views in use are bound. With
  // one view the second instance is ready yet attached to no screen.
  T::InitBoth();
  for (int v = 0; v < views; ++v) T::Bind(v);
}

using Phase = HudFrame::Phase;
using When = HudFrame::When;

// Order matters within a phase. ForgetViewScreens comes before the Create steps because the
// screens may still refer to groups whose heap is gone. The map is initialised in kInitBind or in
// kHost, never in both, since their conditions exclude each other: a dedicated host has to wait
// for its later phase. A new display needs a creation step and a matching teardown step, or its
// group stays on a screen that outlives it.
constexpr HudFrame::Step kSteps[] = {
    {Phase::kCreate, "VuvInterfaceScreen::ForgetViewScreens", When::kAlways,
     [](int) { VuvInterfaceScreen::ForgetViewScreens(); }},
    {Phase::kCreate, "MapDisplay::Create", When::kAlways, [](int) { MapDisplay::Create(); }},
    {Phase::kCreate, "ReticuleDisplay::Create", When::kAlways, [](int) { ReticuleDisplay::Create(); }},
    {Phase::kCreate, "StatIconDisplay::Create", When::kAlways, [](int) { StatIconDisplay::Create(); }},
    {Phase::kCreate, "StatusDisplay::Create", When::kAlways, [](int) { StatusDisplay::Create(); }},
    {Phase::kCreate, "TeamDisplay::Create", When::kAlways, [](int) { TeamDisplay::Create(); }},
    {Phase::kCreate, "MessageDisplay::Create", When::kAlways, [](int) { MessageDisplay::Create(); }},
    {Phase::kCreate, "BootDisplay::Create", When::kAlways, [](int) { BootDisplay::Create(); }},
    {Phase::kCreate, "ChatMessageDisplay::Create", When::kAlways,
     [](int) { ChatMessageDisplay::Create(); }},
    {Phase::kCreate, "ToolTipsDisplay::Create", When::kAlways, [](int) { ToolTipsDisplay::Create(); }},
    {Phase::kCreate, "CaptureDisplay::Create", When::kAlways, [](int) { CaptureDisplay::Create(); }},
    {Phase::kCreate, "ScopeDisplay::Create", When::kAlways, [](int) { ScopeDisplay::Create(); }},
    {Phase::kCreate, "EndDisplay::Create", When::kAlways, [](int views) { EndDisplay::Create(views); }},
    {Phase::kCreate, "NameDisplay::Create", When::kAlways, [](int) { NameDisplay::Create(); }},
    {Phase::kCreate, "MineDisplay::Create", When::kAlways, [](int) { MineDisplay::Create(); }},

    {Phase::kInitBind, "MapDisplay::Init, Bind", When::kNotDedicated, InitBind<MapDisplay>},
    {Phase::kInitBind, "CaptureDisplay::Init, Bind", When::kAlways, InitBind<CaptureDisplay>},
    {Phase::kInitBind, "MessageDisplay::InitAll", When::kAlways,
     [](int views) { MessageDisplay::InitAll(views); }},
    {Phase::kInitBind, "BootDisplay::Init, Bind", When::kAlways, InitBind<BootDisplay>},
    {Phase::kInitBind, "ChatMessageDisplay::Init", When::kAlways, [](int) { ChatMessageDisplay::Init(); }},
    {Phase::kInitBind, "ToolTipsDisplay::Init", When::kAlways, [](int) { ToolTipsDisplay::Init(); }},
    {Phase::kInitBind, "ReticuleDisplay::Init, Bind", When::kAlways, InitBind<ReticuleDisplay>},
    {Phase::kInitBind, "StatIconDisplay::Init, Bind", When::kAlways, InitBind<StatIconDisplay>},
    {Phase::kInitBind, "ScopeDisplay::Init, Bind", When::kAlways, InitBind<ScopeDisplay>},
    {Phase::kInitBind, "StatusDisplay::Init, Bind", When::kAlways, InitBind<StatusDisplay>},
    {Phase::kInitBind, "EndDisplay::Init", When::kAlways, [](int) { EndDisplay::Init(); }},
    {Phase::kInitBind, "NameDisplay::Init", When::kAlways, [](int views) { NameDisplay::Init(views); }},
    {Phase::kInitBind, "MineDisplay::Init", When::kAlways, [](int views) { MineDisplay::Init(views); }},
    {Phase::kInitBind, "QOSDisplay::InitClient", When::kAlways, [](int) { QOSDisplay::InitClient(); }},
    {Phase::kInitBind, "ChatMessageDisplay::Show", When::kAlways, [](int) { ChatMessageDisplay::Show(); }},
    {Phase::kInitBind, "ToolTipsDisplay::Show", When::kAlways, [](int) { ToolTipsDisplay::Show(); }},

    {Phase::kHost, "MapDisplay::Init, Bind (host world)", When::kDedicated, InitBind<MapDisplay>},
    {Phase::kHost, "QOSDisplay::InitHost", When::kAlways, [](int) { QOSDisplay::InitHost(); }},

    {Phase::kPostLoad, "SpawnDisplay::Init", When::kAlways, [](int) { SpawnDisplay::Init(); }},
    {Phase::kPostLoad, "TeamDisplay::Init, Bind", When::kAlways, InitBind<TeamDisplay>},

    {Phase::kPostLoadHost, "MapDisplay::Show", When::kDedicated,
     [](int) {
       // A dedicated host shows the map and the team list on the first instance, and no character
       // is passed. The null test covers a phase run without created displays.
       if (MapDisplay* map = MapDisplay::Instance(0)) map->Show(nullptr);
     }},
    {Phase::kPostLoadHost, "TeamDisplay::Show", When::kDedicated,
     [](int) {
       if (TeamDisplay* team = TeamDisplay::Instance(0)) team->Show(nullptr);
     }},

    {Phase::kCleanup, "MapDisplay::Hide", When::kDedicated,
     [](int) {
       // Cleanup mirrors the kPostLoadHost steps under the same condition, so only a host that
       // showed these displays hides them.
       if (MapDisplay* map = MapDisplay::Instance(0)) map->Hide(nullptr);
     }},
    {Phase::kCleanup, "TeamDisplay::Hide", When::kDedicated,
     [](int) {
       if (TeamDisplay* team = TeamDisplay::Instance(0)) team->Hide(nullptr);
     }},

    {Phase::kTeardownHost, "MapDisplay::Destroy", When::kAlways, [](int) { MapDisplay::Destroy(); }},
    {Phase::kTeardownHost, "ReticuleDisplay::Destroy", When::kAlways, [](int) { ReticuleDisplay::Destroy(); }},
    {Phase::kTeardownHost, "StatIconDisplay::Destroy", When::kAlways, [](int) { StatIconDisplay::Destroy(); }},
    {Phase::kTeardownHost, "StatusDisplay::Destroy", When::kAlways, [](int) { StatusDisplay::Destroy(); }},
    {Phase::kTeardownHost, "TeamDisplay::Destroy", When::kAlways, [](int) { TeamDisplay::Destroy(); }},
    {Phase::kTeardownHost, "MessageDisplay::Destroy", When::kAlways, [](int) { MessageDisplay::Destroy(); }},
    {Phase::kTeardownHost, "BootDisplay::Destroy", When::kAlways, [](int) { BootDisplay::Destroy(); }},
    // These five have no screen of their own to leave at the end of a state, but their groups
    // sit on the view screens, which outlive it: they go here too.
    {Phase::kTeardownHost, "CaptureDisplay::Destroy", When::kAlways, [](int) { CaptureDisplay::Destroy(); }},
    {Phase::kTeardownHost, "ScopeDisplay::Destroy", When::kAlways, [](int) { ScopeDisplay::Destroy(); }},
    {Phase::kTeardownHost, "EndDisplay::Destroy", When::kAlways, [](int) { EndDisplay::Destroy(); }},
    {Phase::kTeardownHost, "ChatMessageDisplay::Destroy", When::kAlways,
     [](int) { ChatMessageDisplay::Destroy(); }},
    {Phase::kTeardownHost, "ToolTipsDisplay::Destroy", When::kAlways, [](int) { ToolTipsDisplay::Destroy(); }},

    {Phase::kTeardownClient, "NameDisplay::Reset", When::kAlways, [](int) { NameDisplay::Reset(); }},
    {Phase::kTeardownClient, "MineDisplay::Reset", When::kAlways, [](int) { MineDisplay::Reset(); }},
    {Phase::kTeardownClient, "QOSDisplay::Reset", When::kAlways, [](int) { QOSDisplay::Reset(); }},
    {Phase::kTeardownClient, "SpawnDisplay::Destroy", When::kAlways, [](int) { SpawnDisplay::Destroy(); }},
};

// The condition is evaluated when the step is about to run, not when the table is built, so it
// follows the session settings of that moment. If they changed between two phases, the later phase
// would follow the new ones.
bool Holds(When when) {
  switch (when) {
    case When::kAlways:
      return true;
    case When::kNotDedicated:
      return !HudFrame::IsDedicatedHost();
    case When::kDedicated:
      return HudFrame::IsDedicatedHost();
  }
  // Reached only for a value outside the enum; such a step is skipped.
  return false;
}

}  // namespace

// The span refers to the constant table itself, so it stays valid and lists the steps of all
// phases, including those whose condition does not hold now.
std::span<const HudFrame::Step> HudFrame::Steps() { return kSteps; }

void HudFrame::Run(Phase phase, int views) {
  for (const Step& step : kSteps) {
    // The whole table is scanned for each phase, so the steps of a phase need not be adjacent;
    // only their relative order counts.
    if (step.phase != phase || !Holds(step.when)) continue;
    // The observer is optional. It is told of a step just before it runs and hears nothing of
    // steps that were filtered out.
    if (sStepObserver) sStepObserver(step);
    // The number of views is passed on unchanged; many steps ignore it.
    step.run(views);
  }
}

// The camera count is limited to 1 or 2, matching the two instances of a per-viewport display: no
// cameras still gives one view, and four give two.
int HudFrame::Views() { return std::clamp(CameraManager::Instance().GetNumCameras(), 1, 2); }

// In the shell the setting for the coming game decides, because the current one does not yet
// describe it. Once out of the shell the active setting counts.
bool HudFrame::NetworkGame() { return netInShell ? netEnabledNext : netEnabled; }

bool HudFrame::IsDedicatedHost() {
  // All three parts must hold: a network game, a host (by flag or by a host index of 0 or more)
  // and the dedicated setting. Offline the result is false even if the dedicated setting is on, so
  // the kNotDedicated steps run.
  return NetworkGame() && (netIsHost || netHostIndex >= 0) && sDedicated;
}
