#pragma once
// SquadCommandGroup: the squad-order group of a status display, four texts of an order set with
// the chosen one opaque. Placeholder until the interface is built: it keeps the set and the
// arrow it was last told to show, and draws nothing.

class SquadCommandGroup {
 public:
  // Shows the texts of the set (the order context) with the arrow's text opaque and the others
  // at alpha 127.
  void SetCommand(int context, int arrow);
  int GetContext() const { return mContext; }  // -1: nothing shown yet
  int GetArrow() const { return mArrow; }

 private:
  int mContext = -1;
  int mArrow = -1;
};
