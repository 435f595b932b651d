/*
 * Turns class chunks into registered definitions and stores the base properties. While a chunk is
 * read, BASE selects a definition by name hash, TYPE derives from the current one and makes the
 * result current, and PROP goes to whichever is current through the virtual SetProperty, so the
 * order of the children decides where a value lands. Both Read overloads share one template, which
 * warns about broken input and carries on or skips.
 */
#include "entity/EntityClass.h"

#include <cstdio>
#include <cstring>

#include "core/VekChunkFormat.h"
#include "core/VekFileChunk.h"
#include "core/VekMemChunk.h"
#include "core/VekError.h"
#include "entity/GameHooks.h"
#include "entity/PropertyValue.h"

namespace {

using vek::chunk::MakeTag;

constexpr uint32_t kTagBase = MakeTag("BASE");
constexpr uint32_t kTagType = MakeTag("TYPE");
constexpr uint32_t kTagProp = MakeTag("PROP");

// The format's buffers: 255 characters of a base name or value, 127 of a type name.
constexpr uint32_t kBaseNameSize = 256;
constexpr uint32_t kTypeNameSize = 128;
constexpr uint32_t kValueSize = 256;

}  // namespace

EntityClass::EntityClass(uint32_t typeId) : Factory(nullptr, typeId) { WarnAtNetworkLimit(); }

// The base must not be null, because its fields are read here. They are copied once, so a later
// change to the base does not reach this definition.
EntityClass::EntityClass(EntityClass* base, uint32_t typeId)
    : Factory(base, typeId),
      mDisplayName(base->mDisplayName),
      mIconTexture(base->mIconTexture),
      mMapTexture(base->mMapTexture),
      mHealthTexture(base->mHealthTexture),
      mMapScale(base->mMapScale) {
  std::memcpy(mLabel, base->mLabel, sizeof mLabel);
  WarnAtNetworkLimit();
}

void EntityClass::WarnAtNetworkLimit() const {
  if (GetIndex() == kNetworkIndexLimit) {
    VEK_WARN("more than %d entity classes: the network game cannot name the rest",
             kNetworkIndexLimit);
  }
}

void EntityClass::SetProperty(uint32_t hash, const char* value) {
  switch (hash) {
    case kLabel:
      // strncpy writes no terminator when the text has 16 or more characters, so the next line
      // puts one in the 17th byte; shorter text is padded with zeros, which clears the label
      // copied from the base.
      std::strncpy(mLabel, value, kLabelSize);
      mLabel[kLabelSize] = '\0';
      break;
    case kMapScale: entity_detail::SetFloat(value, mMapScale); break;
    case kMapTexture: mMapTexture = VekHash(value).Get(); break;
    case kHealthTexture: mHealthTexture = VekHash(value).Get(); break;
    case kIconTexture: mIconTexture = VekHash(value).Get(); break;
    default: break;
  }
}

void EntityClass::MakeDisplayNameKey(const char* typeName, char* key, int size) {
  if (size <= 0) return;
  std::snprintf(key, static_cast<size_t>(size), "entity.%s", typeName);
  // The prefix has no underscore, so the first one found belongs to the type name: "rep_inf_rifle"
  // gives "entity.rep.inf_rifle".
  if (char* underscore = std::strchr(key, '_')) *underscore = '.';
}

void EntityClass::Read(VekFileChunk& chunk) { ReadChunk(chunk); }
void EntityClass::Read(VekMemChunk& chunk) { ReadChunk(chunk); }

template <class Chunk>
void EntityClass::ReadChunk(Chunk& chunk) {
  EntityClass* current = nullptr;
  bool skipping = false;  // after a base that is not registered or a failed derive
  bool based = false;     // a "BASE" child was met
  while (chunk.HasNextChild()) {
    Chunk child = chunk.ReadNextChild();
    // An invalid child ends the loop only; the definition read so far still gets its PostReadSetup
    // below.
    if (!child.IsValid()) break;
    const uint32_t id = child.GetId();
    if (id == kTagBase) {
      based = true;
      char name[kBaseNameSize];
      if (!child.ReadString(name, sizeof name)) {
        VEK_WARN("entc: BASE name without terminator; skipped");
        continue;
      }
      current = Find(VekHash(name).Get());
      // A later BASE that is registered clears skipping again, so reading can resume within the
      // same chunk.
      skipping = current == nullptr;
      if (skipping) VEK_WARN("entc: base class \"%s\" is not registered; chunk skipped", name);
    } else if (id == kTagType) {
      if (skipping) continue;
      char name[kTypeNameSize] = {};
      if (!child.ReadString(name, sizeof name)) {
        // Its properties must not fall to the base: the rest of the chunk goes too.
        VEK_WARN("entc: TYPE name without terminator; chunk skipped");
        skipping = true;
        continue;
      }
      if (current == nullptr) {
        VEK_WARN("entc: TYPE \"%s\" without a base; chunk skipped", name);
        skipping = true;
        continue;
      }
      current = current->Derive(VekHash(name).Get());
      if (current == nullptr) {
        VEK_WARN("entc: class \"%s\" could not be derived; chunk skipped", name);
        skipping = true;
        continue;
      }
      char key[256];
      MakeDisplayNameKey(name, key, sizeof key);
      current->mDisplayName = GameHooks::Localize(VekHash(key).Get());
    } else if (id == kTagProp) {
      // Before a TYPE has been read, current is the base itself, and a property met there changes
      // the registered base.
      if (skipping || current == nullptr) continue;
      const uint32_t hash = child.Read32();
      char value[kValueSize];
      // Failed is tested first, so no string is read after a hash that could not be read.
      if (child.Failed() || !child.ReadString(value, sizeof value)) {
        VEK_WARN("entc: property 0x%08x with a broken value; skipped", hash);
        continue;
      }
      current->SetProperty(hash, value);
    }
  }
  // Without "BASE" nothing in the chunk has a class to go to.
  if (!based) VEK_WARN("entc: a class chunk without BASE; skipped");
  if (current != nullptr && !skipping) current->PostReadSetup();
}
