#pragma once
// The reader shared by the weapon, ordnance and explosion class chunks ("wpnc", "ordc",
// "expc"): "BASE" names the definition to derive from, "TYPE" derives the new one, "PROP" sets
// one property of the current target. A definition kind supplies what differs: whether a
// property before any "TYPE" changes the base itself, what a new type gets besides its copy
// (its display name), and where the property target moves after a property (the charge-level
// chain). Children that have nothing to act on, or whose text has no terminator, are skipped
// with one warning per chunk.

#include <cstdint>

#include "core/VekChunkFormat.h"
#include "core/VekError.h"
#include "core/VekHash.h"

namespace weapon_detail {

// The format's buffers: 255 characters of a base name or value, 127 of a type name.
constexpr uint32_t kBaseNameSize = 256;
constexpr uint32_t kTypeNameSize = 128;
constexpr uint32_t kValueSize = 256;

// What the reader leaves: the definition made by "TYPE" (null when none) and the last target
// of a property (a level of its charge chain, or the base when properties may change it).
template <class Definition>
struct ClassChunkResult {
  Definition* derived = nullptr;
  Definition* target = nullptr;
};

// Hooks of a kind. OnType(definition, type name) runs on a new definition; NextTarget(target)
// gives the target of the following properties after one was set.
template <class Definition, class Chunk, class OnType, class NextTarget>
ClassChunkResult<Definition> ReadClassChunk(Chunk& chunk, const char* tag, bool propsChangeBase,
                                             OnType onType, NextTarget nextTarget) {
  using vek::chunk::MakeTag;
  ClassChunkResult<Definition> result;
  Definition* base = nullptr;
  bool warned = false;
  bool based = false;  // a "BASE" child was met
  // what, then the name it is about (when there is one).
  auto skip = [&](const char* what, const char* name = nullptr) {
    if (!warned) {
      if (name) {
        VEK_WARN("%s: %s \"%s\"; skipped", tag, what, name);
      } else {
        VEK_WARN("%s: %s; skipped", tag, what);
      }
    }
    warned = true;
  };
  while (chunk.HasNextChild()) {
    Chunk child = chunk.ReadNextChild();
    if (!child.IsValid()) break;
    const uint32_t id = child.GetId();
    if (id == MakeTag("BASE")) {
      based = true;
      char name[kBaseNameSize];
      if (!child.ReadString(name, sizeof name)) {
        skip("BASE name without terminator");
        continue;
      }
      base = Definition::Find(VekHash(name).Get());
      if (base == nullptr) skip("BASE names no registered class:", name);
      if (result.derived == nullptr) result.target = propsChangeBase ? base : nullptr;
    } else if (id == MakeTag("TYPE")) {
      char name[kTypeNameSize];
      if (!child.ReadString(name, sizeof name)) {
        skip("TYPE name without terminator");
        continue;
      }
      if (base == nullptr) {
        skip("no registered base for TYPE", name);
        continue;
      }
      Definition* made = base->Derive(VekHash(name).Get());
      if (made == nullptr) {
        skip("could not derive the class", name);
        continue;
      }
      onType(made, name);
      result.derived = made;
      result.target = made;
    } else if (id == MakeTag("PROP")) {
      const uint32_t hash = child.Read32();
      char value[kValueSize];
      if (child.Failed() || !child.ReadString(value, sizeof value)) {
        skip("property with a broken value");
        continue;
      }
      if (result.target == nullptr) {
        skip("property without a class to set");
        continue;
      }
      result.target->SetProperty(hash, value);
      result.target = nextTarget(result.target);
    }
  }
  if (!based) skip("a class chunk without BASE");
  return result;
}

}  // namespace weapon_detail
