#pragma once
// VekPath: the two rules every data path follows on this file system.
//  - Containment: a path built from outside text (a script, an add-on, a profile name, a
//    sub-level name) stays inside the root it is joined to. Absolute paths, ".." components
//    and control characters are refused with a warning. Both '/' and '\' count as
//    separators for the check, so "..\x" is refused too.
//  - Case: the data was named for a case-insensitive file system ("MISSION.lvl",
//    "Data/_LVL_PC/..."). When a path does not exist as written, each component that is
//    missing is matched case-insensitively (ASCII) against its folder's entries; where
//    several entries match, the one that sorts first by byte value is taken, so the result
//    does not depend on the order of the directory scan.
// Stateless; any thread.

#include <string>

class VekPath {
 public:
  VekPath() = delete;

  // True when text is a relative path that stays inside its root. A refusal (null, absolute,
  // a ".." component, a control character) warns naming what the text was for.
  static bool IsContained(const char* text, const char* what);
  // The same check without the warning.
  static bool IsContainedQuiet(const char* text);

  // The path to open for reading: path itself when it exists, else the path with its missing
  // components replaced by case-insensitive matches. When some component has no match, path
  // comes back unchanged (the open then fails as it would have).
  static std::string ResolveCase(const char* path);
};
