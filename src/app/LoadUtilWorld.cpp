// The "wrld" reader of LoadUtil: object instances, regions, AI hints and barriers.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "ai/BaseHint.h"
#include "app/LoadUtil.h"
#include "app/WorldBuilder.h"
#include "core/VekChunkFormat.h"
#include "core/VekError.h"
#include "core/VekFileChunk.h"
#include "core/VekHash.h"
#include "core/VekMatrix.h"
#include "entity/EntityClass.h"
#include "entity/EntityDesc.h"
#include "render/VuvRegionFactory.h"

namespace {

using vek::chunk::MakeTag;

constexpr uint32_t kTagName = MakeTag("NAME");
constexpr uint32_t kTagType = MakeTag("TYPE");
constexpr uint32_t kTagInfo = MakeTag("INFO");
constexpr uint32_t kTagProp = MakeTag("PROP");
constexpr uint32_t kTagXfrm = MakeTag("XFRM");
constexpr uint32_t kTagSize = MakeTag("SIZE");
constexpr uint32_t kTagFlag = MakeTag("FLAG");

constexpr uint32_t kMaxWorldText = 256;  // "NAME" and "TNAM"
constexpr uint32_t kMaxText = 128;       // type, instance name, property value
constexpr int kRingHints = 4;
constexpr int kMetaTypeKept = 16;  // a meta hint of this type is filed as it is
constexpr float kHalfPi = 1.57079632679489661923f;

WorldBuilder* sBuilder = nullptr;
char sWorldFileName[LoadUtil::kWorldNameSize] = {};
// The world being read: its level file for warnings, and the unknown classes already named.
const char* sWorldSource = nullptr;
std::vector<uint32_t> sUnknownClassesSaid;

// Reads a NUL-terminated text of at most max bytes (terminator included); false with a
// warning and an empty buffer when it is longer or runs past the chunk.
bool ReadText(VekFileChunk& chunk, char* buffer, uint32_t max, const char* what) {
  if (chunk.ReadString(buffer, max)) return true;
  buffer[0] = 0;
  VEK_WARN("%s is unterminated or longer than %u characters", what, max - 1);
  return false;
}

// Copies text into a fixed field of size bytes, keeping at most size - 1 characters so the
// field stays terminated; warns when the text had to be cut.
void CopyField(char* field, size_t size, const char* text, const char* what) {
  const size_t length = std::strlen(text);
  const size_t kept = length < size ? length : size - 1;
  if (kept < length) VEK_WARN("%s cut to %zu characters", what, kept);
  std::memcpy(field, text, kept);
  field[kept] = 0;
}

bool AllFinite(const float* v, size_t n) {
  return std::all_of(v, v + n, [](float f) { return std::isfinite(f); });
}

// "XFRM": the X, Y and Z axes and the translation, twelve floats; the fourth column is
// (0, 0, 0, 1). A short record leaves matrix as it was. False, with matrix as it was, when a
// value is not a finite number: the caller drops what it places.
bool ReadTransform(VekFileChunk& chunk, VekMatrix& matrix) {
  float v[12];
  for (float& f : v) f = chunk.ReadFloat();
  VEK_FAIL_COND_V(chunk.Failed(), true, "transform record of %u bytes is too short", chunk.GetSize());
  if (!AllFinite(v, 12)) return false;
  matrix = VekMatrix(VekVector3(v[0], v[1], v[2]), VekVector3(v[3], v[4], v[5]),
                     VekVector3(v[6], v[7], v[8]), VekVector3(v[9], v[10], v[11]));
  return true;
}

// "SIZE": three floats, the fourth component their length. False, with size as it was, when
// one is not a finite number.
bool ReadSize(VekFileChunk& chunk, VekVector4& size) {
  float v[3];
  for (float& f : v) f = chunk.ReadFloat();
  VEK_FAIL_COND_V(chunk.Failed(), true, "size record of %u bytes is too short", chunk.GetSize());
  if (!AllFinite(v, 3)) return false;
  size = VekVector4(v[0], v[1], v[2], std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
  return true;
}

// "PROP": a property name key and its value as text. False when the record is broken.
bool ReadProperty(VekFileChunk& chunk, uint32_t& nameHash, char (&value)[kMaxText]) {
  nameHash = chunk.Read32();
  if (chunk.Failed()) {
    VEK_WARN("property record of %u bytes is too short", chunk.GetSize());
    return false;
  }
  return ReadText(chunk, value, kMaxText, "property value");
}

int HintKindOf(const char* type) {
  if (type[0] == 0 || type[1] != 0) return -1;
  switch (type[0]) {
    case '0':
      return BaseHint::kSnipe;
    case '1':
      return BaseHint::kPatrol;
    case '2':
      return BaseHint::kCover;
    case '4':
      return BaseHint::kJetJump;
    case '5':
      return BaseHint::kMinefield;
    case '6':
      return BaseHint::kLand;
    default:
      return -1;
  }
}

// Files a hint that stands for itself, or replaces a meta hint by its ring of four.
void FinishHint(WorldBuilder& builder, BaseHint* hint) {
  const WorldBuilder::HintShape shape = builder.GetHintShape(hint);
  if (!shape.meta || shape.metaType == kMetaTypeKept) {
    builder.AddHint(hint);
    return;
  }
  if (builder.HintBlocksFree() >= kRingHints) {
    BaseHint* ring[kRingHints] = {};
    for (int i = 0; i < kRingHints; ++i) {
      const float angle = float(i) * kHalfPi;
      const float s = std::sin(angle);
      const float c = std::cos(angle);
      const VekVector3 offset(shape.metaRadius * s, 0.0f, shape.metaRadius * c);
      // Facing the centre: the negated horizontal unit vector of the offset.
      const float length = std::sqrt(offset.x * offset.x + offset.z * offset.z);
      const VekVector3 facing = length > 0.0f
                                    ? VekVector3(-offset.x / length, 0.0f, -offset.z / length)
                                    : VekVector3(-s, 0.0f, -c);
      const VekVector3 position(shape.position.x + offset.x, shape.position.y + offset.y,
                                shape.position.z + offset.z);
      ring[i] = builder.CloneHint(hint, position, facing);
    }
    // File the ring and link it, the last back to the first; a hint that could not be made
    // is left out of the ring.
    BaseHint* made[kRingHints] = {};
    int count = 0;
    for (BaseHint* h : ring) {
      if (h) made[count++] = h;
    }
    for (int i = 0; i < count; ++i) {
      builder.AddHint(made[i]);
      builder.LinkHints(made[i], made[(i + 1) % count]);
    }
  } else {
    VEK_WARN("no room in the hint pool for the ring of a meta hint");
  }
  builder.DeleteHint(hint);
}

// A piece of the world's description that is missing: the thing is still placed as it always
// was (at the origin, of no size), and said so.
void WarnMissing(const char* what, const char* name, const char* piece) {
  VEK_WARN("\"wrld\" \"%s\": %s \"%s\" without %s", sWorldFileName, what, name, piece);
}

// A thing whose place or size holds a value that is not a finite number is dropped, and said
// so: the game cannot handle a thing at no place.
void WarnNotFinite(const char* what, const char* name, const char* piece) {
  VEK_WARN("\"wrld\" \"%s\": %s \"%s\" is dropped: its %s holds a value that is not a finite number",
           sWorldFileName, what, name, piece);
}

// A world piece without its description is dropped, and said so.
void WarnUndescribed(const char* what) {
  VEK_WARN("\"wrld\" \"%s\": a %s without \"INFO\" is dropped", sWorldFileName, what);
}

void ProcessRegion(VekFileChunk& chunk) {
  int result = 0;
  bool described = false;
  while (chunk.HasNextChild()) {
    VekFileChunk child = chunk.ReadNextChild();
    if (!child.IsValid()) break;
    if (child.GetId() == kTagInfo) {
      described = true;
      result = LoadUtil::ProcessRegionInfo(child);
    } else if (child.GetId() == kTagProp && result > 1) {
      // Read, but a region's properties take no effect.
      uint32_t nameHash = 0;
      char value[kMaxText];
      ReadProperty(child, nameHash, value);
    }
  }
  if (!described) WarnUndescribed("region");
}

void ProcessBarrier(VekFileChunk& chunk) {
  // Only the description matters: barrier properties take no effect.
  bool described = false;
  while (chunk.HasNextChild()) {
    VekFileChunk child = chunk.ReadNextChild();
    if (!child.IsValid()) break;
    if (child.GetId() == kTagInfo) {
      described = true;
      LoadUtil::ProcessBarrierInfo(child);
    }
  }
  if (!described) WarnUndescribed("barrier");
}

}  // namespace

WorldBuilder& LoadUtil::GetWorldBuilder() { return sBuilder ? *sBuilder : WorldBuilder::Default(); }

void LoadUtil::SetWorldBuilder(WorldBuilder* builder) { sBuilder = builder; }

const char* LoadUtil::GetWorldFileName() { return sWorldFileName; }

void LoadUtil::ClearWorldFileName() { sWorldFileName[0] = 0; }

void LoadUtil::ProcessWorld(VekFileChunk& chunk, const char* fileName) {
  sWorldSource = fileName;
  sUnknownClassesSaid.clear();
  bool named = false;
  while (chunk.HasNextChild()) {
    VekFileChunk child = chunk.ReadNextChild();
    if (!child.IsValid()) break;
    const uint32_t tag = child.GetId();
    if (tag == kTagName) {
      named = true;
      char name[kMaxWorldText];
      if (ReadText(child, name, sizeof name, "world name")) {
        CopyField(sWorldFileName, sizeof sWorldFileName, name, "world name");
      }
    } else if (tag == MakeTag("TNAM")) {
      char name[kMaxWorldText];
      if (ReadText(child, name, sizeof name, "terrain name"))
        GetWorldBuilder().SetTerrainName(name);
    } else if (tag == MakeTag("inst")) {
      ProcessEntity(child);
    } else if (tag == MakeTag("regn")) {
      ProcessRegion(child);
    } else if (tag == MakeTag("Hint")) {
      ProcessHint(child);
    } else if (tag == MakeTag("BARR")) {
      ProcessBarrier(child);
    }
  }
  // Scripts and the world's pieces are found by the world's name.
  if (!named) VEK_WARN("a world without a name (\"NAME\")");
}

bool LoadUtil::ProcessEntity(VekFileChunk& chunk) {
  WorldBuilder& builder = GetWorldBuilder();
  Entity* entity = nullptr;
  bool described = false;  // an "INFO" child was met
  while (chunk.HasNextChild()) {
    VekFileChunk child = chunk.ReadNextChild();
    if (!child.IsValid()) break;
    if (child.GetId() == kTagInfo) {
      described = true;
      entity = ProcessEntityInfo(child);
      if (!entity) return false;  // unknown class or no room: skipped with its properties
    } else if (child.GetId() == kTagProp && entity) {
      uint32_t nameHash = 0;
      char value[kMaxText];
      if (ReadProperty(child, nameHash, value)) builder.SetEntityProperty(entity, nameHash, value);
    }
  }
  if (!described) {
    VEK_WARN("\"wrld\" \"%s\": an instance without \"INFO\" is dropped", sWorldFileName);
  }
  return entity ? builder.InitEntity(entity) : false;
}

Entity* LoadUtil::ProcessEntityInfo(VekFileChunk& chunk) {
  EntityDesc desc;
  uint32_t classHash = 0;
  bool typed = false;
  bool sawType = false;
  char className[kMaxText] = {};
  char instanceName[kMaxText] = {};
  bool named = false;   // a "NAME" child was met
  bool placed = false;  // an "XFRM" child was met
  bool finite = true;   // and its values were finite numbers
  while (chunk.HasNextChild()) {
    VekFileChunk child = chunk.ReadNextChild();
    if (!child.IsValid()) break;
    if (child.GetId() == kTagType) {
      sawType = true;
      typed = ReadText(child, className, sizeof className, "instance class name");
      classHash = typed ? VekHash(className).Get() : 0;
    } else if (child.GetId() == kTagName) {
      named = true;
      const bool readable = ReadText(child, instanceName, sizeof instanceName, "instance name");
      desc.nameHash = readable ? VekHash(instanceName).Get() : 0;
      if (!readable) instanceName[0] = 0;
    } else if (child.GetId() == kTagXfrm) {
      placed = true;
      finite = ReadTransform(child, desc.matrix) && finite;
    }
  }
  if (typed && !finite) {
    WarnNotFinite("instance", instanceName, "place (\"XFRM\")");
    return nullptr;
  }
  if (typed && !named) {
    WarnMissing("instance of the class", className, "a name (\"NAME\")");
  } else if (typed && !placed) {
    WarnMissing("instance", instanceName, "a place (\"XFRM\")");
  }
  if (!typed) {
    // An unreadable class name was warned about; a missing one is said here.
    if (!sawType) {
      VEK_WARN("\"wrld\" \"%s\": instance \"%s\" without a class (\"TYPE\") is dropped",
               sWorldFileName, instanceName);
    }
    return nullptr;
  }
  Entity* entity = GetWorldBuilder().BuildEntity(classHash, desc);
  // A class the levels never defined drops every instance of it: said once, with where.
  if (!entity && !EntityClass::Find(classHash) &&
      std::find(sUnknownClassesSaid.begin(), sUnknownClassesSaid.end(), classHash) ==
          sUnknownClassesSaid.end()) {
    sUnknownClassesSaid.push_back(classHash);
    VEK_WARN("%s: \"wrld\" \"%s\": instances of the unknown class \"%s\" are dropped "
             "(the first is \"%s\")",
             sWorldSource ? sWorldSource : "a level", sWorldFileName, className, instanceName);
  }
  return entity;
}

int LoadUtil::ProcessRegionInfo(VekFileChunk& chunk) {
  VuvRegionDesc desc;
  char type[kMaxText] = {};
  char name[kMaxText] = {};
  bool typed = false, named = false, sized = false, placed = false;
  bool finite = true;  // the size and the place were finite numbers
  while (chunk.HasNextChild()) {
    VekFileChunk child = chunk.ReadNextChild();
    if (!child.IsValid()) break;
    if (child.GetId() == kTagType) {
      typed = true;
      if (ReadText(child, type, sizeof type, "region type")) desc.typeHash = VekHash(type).Get();
    } else if (child.GetId() == kTagName) {
      named = true;
      desc.nameHash = ReadText(child, name, sizeof name, "region name") ? VekHash(name).Get() : 0;
      if (desc.nameHash == 0) name[0] = 0;
    } else if (child.GetId() == kTagSize) {
      sized = true;
      finite = ReadSize(child, desc.size) && finite;
    } else if (child.GetId() == kTagXfrm) {
      placed = true;
      finite = ReadTransform(child, desc.matrix) && finite;
    }
  }
  if (!finite) {
    WarnNotFinite("region", name, "size (\"SIZE\") or place (\"XFRM\")");
    return 0;
  }
  // Said once, the first piece missing.
  if (!typed) {
    WarnMissing("region", name, "a type (\"TYPE\")");
  } else if (!named) {
    WarnMissing("region", name, "a name (\"NAME\")");
  } else if (!sized) {
    WarnMissing("region", name, "a size (\"SIZE\")");
  } else if (!placed) {
    WarnMissing("region", name, "a place (\"XFRM\")");
  }
  return GetWorldBuilder().CreateRegion(desc, type);
}

void LoadUtil::ProcessHint(VekFileChunk& chunk) {
  WorldBuilder& builder = GetWorldBuilder();
  BaseHint* hint = nullptr;
  bool described = false;
  while (chunk.HasNextChild()) {
    VekFileChunk child = chunk.ReadNextChild();
    if (!child.IsValid()) break;
    if (child.GetId() == kTagInfo) {
      described = true;
      if (hint) {
        // A second description: the first hint is complete.
        FinishHint(builder, hint);
      }
      hint = ProcessHintInfo(child);
      if (!hint) return;  // no room or no such kind: skipped with its properties
    } else if (child.GetId() == kTagProp && hint) {
      uint32_t nameHash = 0;
      char value[kMaxText];
      if (ReadProperty(child, nameHash, value)) builder.SetHintProperty(hint, nameHash, value);
    }
  }
  if (!described) WarnUndescribed("hint");
  if (hint) FinishHint(builder, hint);
}

BaseHint* LoadUtil::ProcessHintInfo(VekFileChunk& chunk) {
  WorldBuilder& builder = GetWorldBuilder();
  VekMatrix matrix;
  matrix.Reset();
  uint32_t nameHash = 0;
  int kind = -1;
  bool typeMet = false;   // a "TYPE" child was met
  bool typeRead = false;  // and it was readable
  char type[kMaxText] = "";
  char name[kMaxText] = "";
  bool named = false, placed = false;
  bool finite = true;  // the place was finite numbers
  while (chunk.HasNextChild()) {
    VekFileChunk child = chunk.ReadNextChild();
    if (!child.IsValid()) break;
    if (child.GetId() == kTagType) {
      typeMet = true;
      typeRead = ReadText(child, type, sizeof type, "hint type");
      kind = typeRead ? HintKindOf(type) : -1;
    } else if (child.GetId() == kTagName) {
      named = true;
      nameHash = ReadText(child, name, sizeof name, "hint name") ? VekHash(name).Get() : 0;
    } else if (child.GetId() == kTagXfrm) {
      placed = true;
      finite = ReadTransform(child, matrix) && finite;
    }
  }
  if (kind >= 0 && !finite) {
    WarnNotFinite("hint", name, "place (\"XFRM\")");
    return nullptr;
  }
  if (kind >= 0 && !named) {
    WarnMissing("hint", name, "a name (\"NAME\")");
  } else if (kind >= 0 && !placed) {
    WarnMissing("hint", name, "a place (\"XFRM\")");
  }
  if (kind < 0 && typeRead) {
    VEK_WARN("\"wrld\" \"%s\": hint \"%s\" of the unknown type \"%s\" is dropped",
             sWorldFileName, name, type);
  } else if (!typeMet) {
    VEK_WARN("\"wrld\" \"%s\": hint \"%s\" without a type (\"TYPE\") is dropped",
             sWorldFileName, name);
  }
  if (kind < 0 || builder.HintBlocksFree() <= 0) return nullptr;
  return builder.CreateHint(kind, matrix, nameHash);
}

void LoadUtil::ProcessBarrierInfo(VekFileChunk& chunk) {
  VekMatrix matrix;
  matrix.Reset();
  VekVector4 size(0.0f, 0.0f, 0.0f, 0.0f);
  uint32_t flags = 0;  // a barrier without flags prohibits nothing
  char name[kMaxText] = "";
  bool named = false, placed = false, sized = false, flagged = false;
  bool finite = true;  // the place and the size were finite numbers
  while (chunk.HasNextChild()) {
    VekFileChunk child = chunk.ReadNextChild();
    if (!child.IsValid()) break;
    if (child.GetId() == kTagName) {
      // Barriers are not found by name: it is read for the warnings alone.
      named = ReadText(child, name, sizeof name, "barrier name");
      if (!named) name[0] = 0;
      named = true;
    } else if (child.GetId() == kTagXfrm) {
      placed = true;
      finite = ReadTransform(child, matrix) && finite;
    } else if (child.GetId() == kTagSize) {
      sized = true;
      finite = ReadSize(child, size) && finite;
    } else if (child.GetId() == kTagFlag) {
      flagged = true;
      const uint32_t value = child.Read32();
      if (child.Failed()) {
        VEK_WARN("barrier flag record of %u bytes is too short", child.GetSize());
      } else {
        flags = value;
      }
    }
  }
  if (!finite) {
    WarnNotFinite("barrier", name, "place (\"XFRM\") or size (\"SIZE\")");
    return;
  }
  if (!named) {
    WarnMissing("barrier", name, "a name (\"NAME\")");
  } else if (!placed) {
    WarnMissing("barrier", name, "a place (\"XFRM\")");
  } else if (!sized) {
    WarnMissing("barrier", name, "a size (\"SIZE\")");
  } else if (!flagged) {
    WarnMissing("barrier", name, "its flags (\"FLAG\"): it bars nothing");
  }
  // Barriers are written with the depth axis the other way round.
  VekVector3 translation = matrix.GetTranslation();
  translation.z = -translation.z;
  matrix.SetTranslation(translation);
  GetWorldBuilder().AddObstacle(matrix, size, flags);
}
