#pragma once
// MessageDisplay: the message display. Placeholder until the interface is built: nothing to set up
// or clear yet.

class MessageDisplay {
 public:
  static void Destroy();
};
