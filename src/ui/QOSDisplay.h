#pragma once
// QOSDisplay: the connection quality display. Placeholder until the interface is built: nothing to
// set up or clear yet.

class QOSDisplay {
 public:
  static void Reset();
};
