#pragma once
// Snd::DSBuffer: a device buffer of a sample, made and used by the output back end.
// Placeholder until the sound output is built: it holds nothing.

namespace Snd {

class DSBuffer {
 public:
  // Restores the device buffers after the output was lost.
  static void ResetBuffers();
  void Destroy() {}
};

}  // namespace Snd
