#pragma once
// Screenshot: captures the next rendered frame to a file. Placeholder until the renderer is
// built: requests are counted and no file is written.

class Screenshot {
 public:
  static void RequestScreenshot();
  static int GetRequestCount();
};
