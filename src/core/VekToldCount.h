#pragma once
// VekToldCount: a report told only its first few times (a value refused again and again, records
// a peer may repeat on every packet). The first `told` reports are to be logged; the one after
// logs a line saying that the rest are not; those after it are silent until Reset (each game
// state or session, as its owner decides).
//
// A plain value: one per kind of report. Main thread only.

class VekToldCount {
 public:
  explicit VekToldCount(int told) : mTold(told) {}

  // True when this report is to be logged. The first report past the limit logs `rest` (the
  // line saying that the others are not) and, as every later one, answers false.
  bool Tell(const char* rest);
  void Reset() { mCount = 0; }

 private:
  int mTold;
  int mCount = 0;
};
