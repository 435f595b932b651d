#pragma once
// QOSDisplay: the connection quality display. Placeholder until its display is built: its task
// runs in the common display frame and shows nothing. The client half is made in the client
// world; on a dedicated host the task moves to the host world.

#include "ui/HudDisplay.h"

class QOSDisplay : public SingleDisplay<QOSDisplay> {
 public:
  // Makes the task in the current (client) world and starts it.
  static void InitClient();
  // On a dedicated host: the task starts again in the current (host) world's lists.
  static void InitHost();
  // End of a mission: the task goes.
  static void Reset() { Destroy(); }
};
