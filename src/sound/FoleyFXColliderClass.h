#pragma once
// FoleyFXColliderClass and FoleyFXCollideeClass: the two foley halves of a definition. The
// collider class names the foley class id of the thing that moves ("FoleyFXClass": a bullet, a
// soldier, a walker); the collidee class names the foley group of the material it is made of
// ("FoleyFXGroup"), looked up when the definition is read, so the level's foley data must load
// before the classes that name its groups. Copies share the group (which the state owns).

#include <cstdint>

class FoleyFXGroup;

class FoleyFXColliderClass {
 public:
  static constexpr uint32_t kKeyClass = 0x99D55922u;  // "FoleyFXClass"
  // True when the property was the collider's.
  bool SetProperty(uint32_t hash, const char* value);
  uint32_t GetFoleyFXClassID() const { return mClassId; }

 private:
  uint32_t mClassId = 0;
};

class FoleyFXCollideeClass {
 public:
  static constexpr uint32_t kKeyGroup = 0xA1C9CBC5u;  // "FoleyFXGroup"
  // True when the property was the collidee's.
  bool SetProperty(uint32_t hash, const char* value);
  const FoleyFXGroup* GetFoleyFXGroup() const { return mGroup; }

 private:
  const FoleyFXGroup* mGroup = nullptr;
};
