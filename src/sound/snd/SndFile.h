#pragma once
// Snd::File: buffered sound files whose reads the file thread serves.
// Placeholder until streamed sound is built: the file system opens and closes without a thread.

#include <cstdint>

namespace Snd {

class File {
 public:
  static bool SystemOpen(uint32_t priority);
  static void SystemClose();
};

}  // namespace Snd
