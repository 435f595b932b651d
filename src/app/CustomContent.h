#pragma once
// CustomContent: a switch for user-made content, which stays off: it is never active and
// creating it does nothing.

class CustomContent {
 public:
  static bool IsActive() { return false; }
  static void Create(bool) {}
};
