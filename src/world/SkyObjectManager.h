#pragma once
// SkyObjectManager: the classes of objects that cross the sky, one per "SkyObject" scope of the
// "sky_" chunk. Not built yet: a scope is read and passed over.

class VekConfig;

class SkyObjectManager {
 public:
  static void Load(VekConfig& scope);
  static void Clear();
};
