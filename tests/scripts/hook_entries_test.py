#!/usr/bin/env python3
"""Shows the hook scan finding each way a hook can be declared, passing over what is not one,
and its check naming a hook without a row, a row without a hook and an observer that answers.

usage: hook_entries_test.py HOOK_ENTRIES_PY
"""

import os
import subprocess
import sys
import tempfile

# Each way to declare a hook, and things that hold a function but are not hooks.
FILES = {
    # A static member written as a function pointer, one behind a type alias, one behind a
    # typedef, one through an alias of a function type, a std::function; the definitions in the
    # .cpp file declare nothing new.
    "core/Console.h": """#pragma once
#include <functional>
typedef bool (*Pred)(int value);
using Fn = int(float x);
class Console {
 public:
  static void (*sHook)(int level);
  using HardwareQuery = void (*)(int* info);
  static HardwareQuery sHardwareQuery;
  static Pred sPred;
  static Fn* sFn;
  static std::function<void()> sDone;
  // A setter's parameter, a constant and a function returning nothing are not hooks.
  static void SetHook(void (*hook)(int level));
  static void (*const kFixed)(int level);
  static constexpr HardwareQuery kNone = nullptr;
  static void Run();
};
""",
    "core/Console.cpp": """#include "core/Console.h"
void (*Console::sHook)(int) = nullptr;
Console::HardwareQuery Console::sHardwareQuery = nullptr;
void Console::Run() {
  void (*local)(int) = sHook;  // a local
  static Pred sOnce = nullptr;  // inside a body: never looked at
  if (local) local(1);
  (void)sOnce;
}
""",
    # A file's own pointer behind its setter, and one nothing sets after it is made.
    "net/PlayList.cpp": """namespace {
void (*sTeamHook)(int team) = nullptr;
int Zero() { return 0; }
int (*sFixed)() = &Zero;
}  // namespace
void SetTeamHook(void (*hook)(int team)) { sTeamHook = hook; }
int Fixed() { return sFixed(); }
""",
    # Fields: of a table named as one, of a struct a settable static object is made of, of a
    # table shown through a settable pointer to a constant one, and a std::function field.
    "rules/Spawn.h": """#pragma once
#include <functional>
struct UIHooks {
  int (*count)() = nullptr;
};
class Spawn {
 public:
  struct Delivery {
    bool (*land)(int flyer) = nullptr;
    std::function<void(int)> takeOff;
  };
  static inline Delivery sDelivery = {};
};
struct Mouse {
  void (*warp)(int x, int y);
};
void SetMouse(const Mouse* mouse);
""",
    "rules/Spawn.cpp": """#include "rules/Spawn.h"
namespace {
const Mouse* sMouse = nullptr;
struct Clock {
  int (*now)() = nullptr;
};
constinit Clock sClock;
}  // namespace
void SetMouse(const Mouse* mouse) { sMouse = mouse; }
""",
    # Not hooks: the rows of a constant table, an object's own callback (its class keeps its own
    # state), a list its own layer fills, an enum. A table a function hands out as its own
    # static is one.
    "app/Steps.cpp": """struct Step {
  const char* name;
  void (*run)();
};
const Step kSteps[] = {{"first", nullptr}};
class Job {
 public:
  void (*done)(bool ok) = nullptr;
  int mCount = 0;
};
static Job sJob;
using Reset = void (*)(int flags);
Reset sResets[8] = {};
void (*sHandlers[4])(int) = {};
void AddReset(Reset reset) { sResets[0] = reset; sHandlers[0] = reset; }
enum class Kind { kA, kB };
struct Setup {
  bool (*createDevice)(int window) = nullptr;
};
Setup& TheSetup() {
  static Setup setup;
  return setup;
}
void SetCreateDevice(bool (*create)(int)) { TheSetup().createDevice = create; }
""",
}

FOUND = [
    "Clock::now",
    "Console::sDone",
    "Console::sFn",
    "Console::sHardwareQuery",
    "Console::sHook",
    "Console::sPred",
    "Mouse::warp",
    "PlayList.cpp::sTeamHook",
    "Setup::createDevice",
    "Spawn::Delivery::land",
    "Spawn::Delivery::takeOff",
    "UIHooks::count",
]


def row(name, tag):
    return '    {"%s", [] { return true; }, %s},\n' % (name, tag)


def main():
    script = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as root:
        for rel, text in FILES.items():
            os.makedirs(os.path.join(root, os.path.dirname(rel)), exist_ok=True)
            with open(os.path.join(root, rel), "w", encoding="utf-8") as f:
                f.write(text)
        listed = subprocess.run([sys.executable, script, "--root", root], capture_output=True, text=True)
        names = [line.split("\t")[0] for line in listed.stdout.splitlines()]
        if names != FOUND:
            failures.append("found %s, expected %s" % (names, FOUND))

        # name, table rows, status, lines the check must print
        full = "".join(row(n, "kAtStart") for n in FOUND)
        cases = [
            ("a row for every hook", full, 0, []),
            ("a hook without a row", full.replace(row("PlayList.cpp::sTeamHook", "kAtStart"), ""), 1,
             ["hook without a row in the hook table: PlayList.cpp::sTeamHook (net/PlayList.cpp:2)"]),
            ("a row for no hook", full + row("Console::sGone", "kAtStart"), 1,
             ["hook table row for no declared hook: Console::sGone"]),
            ("an observer that answers", full.replace(row("Console::sPred", "kAtStart"), row("Console::sPred", "kObserver")),
             1, ["hook table row calls a hook that returns bool an observer: Console::sPred (core/Console.h:10)"]),
            ("an observer that returns nothing",
             full.replace(row("Console::sHardwareQuery", "kAtStart"), row("Console::sHardwareQuery", "kObserver")), 0, []),
        ]
        for name, rows, status, lines in cases:
            table = os.path.join(root, "HookTable.cpp")
            with open(table, "w", encoding="utf-8") as f:
                f.write("const HookEntry kEntries[] = {\n" + rows + "};\n")
            checked = subprocess.run([sys.executable, script, "--root", root, "--check", table],
                                     capture_output=True, text=True)
            if checked.returncode != status or checked.stdout.splitlines() != lines:
                failures.append("%s: status %d, printed %r" % (name, checked.returncode, checked.stdout))
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
