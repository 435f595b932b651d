#pragma once
// FoleyFXColliderClass and FoleyFXCollideeClass: the two foley halves of a definition, the
// sounds its objects make when they hit something and the sounds they make when hit. They take
// the definition properties they know. Placeholder until sound is built: they know none.

#include <cstdint>

class FoleyFXColliderClass {
 public:
  // True when the property was one of the collider's.
  bool SetProperty(uint32_t hash, const char* value) {
    (void)hash;
    (void)value;
    return false;
  }
};

class FoleyFXCollideeClass {
 public:
  // True when the property was one of the collidee's.
  bool SetProperty(uint32_t hash, const char* value) {
    (void)hash;
    (void)value;
    return false;
  }
};
