#pragma once
// VuvRegionFactory: makers of level regions (sound, trigger, danger, rumble and others),
// found by the region type text.
// Placeholder until the renderer is built: no factory is registered, and the default factory
// makes nothing.

#include <cstdint>

#include "core/VekMatrix.h"
#include "core/VekVector4.h"

struct VuvRegionDesc {
  VuvRegionDesc() { matrix.Reset(); }

  VekMatrix matrix;                       // the region's placement
  VekVector4 size{0.0f, 0.0f, 0.0f, 0.0f};  // half sizes; w is their length
  uint32_t typeHash = 0;                  // VekHash of the type text
  uint32_t nameHash = 0;                  // VekHash of the region's name
};

class VuvRegionFactory {
 public:
  virtual ~VuvRegionFactory();

  // The factory whose name is a prefix of type; null when none matches.
  static VuvRegionFactory* Find(const char* type);
  // The factory used when none matches.
  static VuvRegionFactory& Default();
  // Makes a region; the result's meaning belongs to the factory (0: none made).
  virtual int Create(const VuvRegionDesc& desc, const char* type);
};
