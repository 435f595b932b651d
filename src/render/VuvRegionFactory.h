#pragma once
// VuvRegionFactory: makers of level regions (sound, trigger, danger, rumble and others),
// found by the region type text. Factories are linked into one list under their type name at
// every game state's set-up and unlinked at its end. The default factory makes plain regions
// (VuvRegion) and keeps them until DeleteCreatedRegions, at the state's end.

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
  VuvRegionFactory() = default;
  // A factory for the region types that begin with name (static text).
  explicit VuvRegionFactory(const char* name) : mName(name) {}
  virtual ~VuvRegionFactory();
  VuvRegionFactory(const VuvRegionFactory&) = delete;
  VuvRegionFactory& operator=(const VuvRegionFactory&) = delete;

  // Links the factory at the end of the list; a factory already linked stays where it is.
  void Register();
  // Empties the list without touching the factories.
  static void UnlinkAll();
  const char* GetName() const { return mName; }
  // The factory linked after f; null at the end.
  static VuvRegionFactory* Next(const VuvRegionFactory* f) { return f ? f->mNext : nullptr; }
  static VuvRegionFactory* sList;  // the first linked factory

  // The factory whose name is a prefix of type; null when none matches.
  static VuvRegionFactory* Find(const char* type);
  // The factory used when none matches.
  static VuvRegionFactory& Default();
  // Makes a region; the result's meaning belongs to the factory (0: none made). The default
  // factory makes a plain region and answers 1.
  virtual int Create(const VuvRegionDesc& desc, const char* type);
  // Deletes the regions the renderer's factories made.
  static void DeleteCreatedRegions();

 private:
  const char* mName = "";
  VuvRegionFactory* mNext = nullptr;
};
