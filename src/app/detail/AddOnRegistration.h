#pragma once
// AddOnRegistration: the script side of the add-on scan, kept in one place: the script
// function "AddDownloadableContent" offered to the shell's script, and the run of an add-on's
// "addme" chunk in it.

class LuaScript;

class AddOnRegistration {
 public:
  // Offers "AddDownloadableContent" to the script.
  static void Register(LuaScript* script);
  // Runs the held chunk "addme" in the script and removes it again; false when it did not run.
  static bool Run(LuaScript* script);
};
