#pragma once
// VoiceOverManager: the announcer and the ambient music of a mission. Placeholder until the
// match rules are built: it exists between Create and Destroy and plays nothing.

class VoiceOverManager {
 public:
  static void Create();
  static void Destroy();
  static VoiceOverManager* Get();  // null outside a mission
};
