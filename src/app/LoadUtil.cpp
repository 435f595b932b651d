/*
 * Reads level files: it turns a level name into a path, opens the file, walks its tree of chunks
 * and hands each wanted chunk to the reader listed for its tag. A name goes through LevelPath and
 * FileScope into ReadChildren, which filters by tag and sub-level, descends into "lvl_" chunks and
 * calls ReadChunk for the rest. Two file-wide variables are shared by these steps: the current
 * table of readers and the refusal flag that a reader sets through Taken. Damage stops a walk with
 * a warning, and ReadDataFileResult tells it apart from a missing sub-level or a file that did not
 * open.
 */
#include "app/LoadUtil.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "ai/path/ConnectivityGraphManager.h"
#include "app/DownloadableContent.h"
#include "app/SaveGameManager.h"
#include "app/detail/LevelScriptReader.h"
#include "collision/CollisionBodyPrimitive.h"
#include "collision/CollisionMesh.h"
#include "core/VekChunkFormat.h"
#include "core/VekError.h"
#include "core/VekFile.h"
#include "core/VekFileChunk.h"
#include "core/VekHash.h"
#include "core/VekMemChunk.h"
#include "core/VekNotBuilt.h"
#include "core/VekPath.h"
#include "core/VuvWarning.h"
#include "core/VuvMemory.h"
#include "effects/SKEffect.h"
#include "entity/EntityClass.h"
#include "entity/GameModel.h"
#include "render/VuvAnimation.h"
#include "render/VuvModel.h"
#include "render/VuvPath.h"
#include "render/VuvRenderer.h"
#include "render/VuvSkeleton.h"
#include "render/VuvTexture.h"
#include "rules/BoundaryManager.h"
#include "sound/FoleyFX.h"
#include "sound/GameSoundEngine.h"
#include "sound/Music.h"
#include "sound/snd/SndSampleBankBase.h"
#include "sound/TriggerSoundRegion.h"
#include "ui/LoadDisplay.h"
#include "ui/VuvMovie.h"
#include "ui/elements/LocalizeDB.h"
#include "ui/elements/VuvFont.h"
#include "weapon/ExplosionClass.h"
#include "weapon/OrdnanceClass.h"
#include "weapon/WeaponClass.h"
#include "world/PropGenerator.h"
#include "world/SkyManager.h"
#include "world/VuvTerrain.h"

namespace {

using vek::chunk::MakeTag;

constexpr uint32_t kTagSubLevels = MakeTag("lvl_");
constexpr uint32_t kShaderWord = 0x464C4E54u;     // shader definitions given as a word
constexpr uint32_t kSoundBankWord = 0x5E262256u;  // sound data with sample banks
constexpr uint32_t kSoundBankChild = 0x9A644D15u;
constexpr const char* kMemoryFileName = "Memory File";
constexpr const char* kCommonBankPath = "data/_lvl_pc/sound/common.bnk";

// "zaf_" and "zaa_" are read from one in-memory copy of the chunk on the "Temp" heap rather
// than through the file.
template <void (*Read)(VekMemChunk&)>
void ReadAnimationCopy(VekFileChunk& chunk, const LoadUtil::ChunkContext& context) {
  // The copy holds the chunk's header as well as its data, because VekMemChunk is built on the
  // start of the copy.
  const size_t size = size_t(chunk.GetSize()) + vek::chunk::kHeaderSize;
  const uint32_t heap = VuvGetTempHeap();
  void* copy = VuvAllocFromHeap(heap, size);
  VEK_FAIL_COND(!copy, "%s: no room for a %zu-byte animation chunk", context.fileName, size);
  if (chunk.GetChunkData(copy, size)) {
    VekMemChunk image(copy, size);
    Read(image);
  }
  // The copy is freed as soon as the reader returns, so Read must not keep pointers into the
  // image. This line also runs when the data could not be copied and Read was skipped.
  VuvFreeToHeap(heap, copy);
}

// Passes no file name and no overrides, so the sound engine handles the children with its own
// callbacks; ReadSoundWithBanks is the variant that needs both.
void ReadSoundConfiguration(VekFileChunk& chunk, const LoadUtil::ChunkContext&) {
  Snd::EngineBase::LoadConfiguration(chunk, nullptr, true, nullptr, 0);
}

void ReadSoundWithBanks(VekFileChunk& chunk, const LoadUtil::ChunkContext& context) {
  // Children with either of these two words go to LoadSoundBank. The count passed below must match
  // the number of rows here.
  static const Snd::EngineBase::CallbackOverride kBankOverrides[2] = {
      {kSoundBankWord, &LoadUtil::LoadSoundBank, nullptr},
      {kSoundBankChild, &LoadUtil::LoadSoundBank, nullptr},
  };
  Snd::EngineBase::LoadConfiguration(chunk, context.fileName, true, kBankOverrides, 2);
}

// The game's reader of each top-level tag, in the order of the table of kinds. A reader that
// tells whether it took its chunk passes that to LoadUtil::Taken.
const LoadUtil::ChunkReader kDefaultReaders[] = {
    {MakeTag("tex_"),
     [](VekFileChunk& c, const LoadUtil::ChunkContext&) {
       // This reader signals a refusal by returning null; the comparison turns that into the yes
       // or no that Taken expects.
       LoadUtil::Taken(VuvTexture::Read(c) != nullptr);
     }},
    {MakeTag("skel"),
     [](VekFileChunk& c, const LoadUtil::ChunkContext&) {
       LoadUtil::Taken(VuvSkeleton::Read(c) != nullptr);
     }},
    {MakeTag("modl"),
     [](VekFileChunk& c, const LoadUtil::ChunkContext&) {
       LoadUtil::Taken(VuvModel::Read(c) != nullptr);
     }},
    {MakeTag("SHDR"), [](VekFileChunk& c, const LoadUtil::ChunkContext&) { VuvRenderer::Read(c); }},
    {kShaderWord,
     [](VekFileChunk& c, const LoadUtil::ChunkContext&) {
       // The renderer reads only "SHDR" chunks: this word's chunk is routed to it and never
       // read, so its contents are lost.
       VuvRenderer::Read(c);
       // GetDataStart lies just past the header, so subtracting the header size gives the byte
       // where the chunk itself begins. Because this raises the warning count, ReadChunk adds no
       // second message when the chunk is also empty.
       VEK_WARN("the chunk at byte %u (tag word 0x%08X) holds no shader definitions the renderer "
                "reads; skipped",
                c.GetDataStart() - vek::chunk::kHeaderSize, kShaderWord);
     }},
    {MakeTag("PATH"), [](VekFileChunk& c, const LoadUtil::ChunkContext&) { VuvPath::ReadData(c); }},
    {MakeTag("gmod"), [](VekFileChunk& c, const LoadUtil::ChunkContext&) { GameModel::Read(c); }},
    {MakeTag("coll"),
     [](VekFileChunk& c, const LoadUtil::ChunkContext&) {
       LoadUtil::Taken(CollisionMesh::Read(c));
     }},
    {MakeTag("prim"),
     [](VekFileChunk& c, const LoadUtil::ChunkContext&) {
       LoadUtil::Taken(CollisionBodyPrimitive::Read(c));
     }},
    {MakeTag("entc"), [](VekFileChunk& c, const LoadUtil::ChunkContext&) { EntityClass::Read(c); }},
    {MakeTag("wpnc"), [](VekFileChunk& c, const LoadUtil::ChunkContext&) { WeaponClass::Read(c); }},
    {MakeTag("ordc"),
     [](VekFileChunk& c, const LoadUtil::ChunkContext&) { OrdnanceClass::Read(c); }},
    {MakeTag("expc"),
     [](VekFileChunk& c, const LoadUtil::ChunkContext&) { ExplosionClass::Read(c); }},
    {MakeTag("wrld"),
     [](VekFileChunk& c, const LoadUtil::ChunkContext& context) {
       // The file name is passed on because the chunk alone does not carry it.
       LoadUtil::ProcessWorld(c, context.fileName);
     }},
    {MakeTag("zaf_"), &ReadAnimationCopy<&VuvAnimation::ReadZaf>},
    {MakeTag("zaa_"), &ReadAnimationCopy<&VuvAnimation::ReadZaa>},
    {MakeTag("tern"), [](VekFileChunk& c, const LoadUtil::ChunkContext&) { VuvTerrain::Read(c); }},
    {MakeTag("sky_"), [](VekFileChunk& c, const LoadUtil::ChunkContext&) { SkyManager::Read(c); }},
    {MakeTag("prp_"),
     [](VekFileChunk& c, const LoadUtil::ChunkContext&) { PropGenerator::Read(c); }},
    {MakeTag("fx__"), [](VekFileChunk& c, const LoadUtil::ChunkContext&) { SKEffect::Read(c); }},
    {MakeTag("font"), [](VekFileChunk& c, const LoadUtil::ChunkContext&) { VuvFont::Read(c); }},
    {MakeTag("Locl"), [](VekFileChunk& c, const LoadUtil::ChunkContext&) { LocalizeDB::Read(c); }},
    {MakeTag("mcfg"),
     [](VekFileChunk& c, const LoadUtil::ChunkContext&) { VuvMovie::Properties::Load(c, false); }},
    {MakeTag("plan"),
     [](VekFileChunk& c, const LoadUtil::ChunkContext&) {
       LoadUtil::Taken(ConnectivityGraphManager::ReadWorldGraph(c));
     }},
    {MakeTag("bnd_"),
     [](VekFileChunk& c, const LoadUtil::ChunkContext&) { BoundaryManager::Read(c); }},
    {MakeTag("snd_"), &ReadSoundConfiguration},
    {kSoundBankWord, &ReadSoundWithBanks},
    {MakeTag("tsr_"),
     [](VekFileChunk& c, const LoadUtil::ChunkContext&) {
       TriggerSoundRegion::Properties::Load(c);
     }},
    {MakeTag("mus_"), [](VekFileChunk& c, const LoadUtil::ChunkContext&) { Music::Load(c); }},
    {MakeTag("ffx_"), [](VekFileChunk& c, const LoadUtil::ChunkContext&) { FoleyFX::Load(c); }},
    {MakeTag("scr_"), &LevelScriptReader::Read},
    {MakeTag("BIN_"),
     [](VekFileChunk& c, const LoadUtil::ChunkContext&) { LoadUtil::ProcessBin(c); }},
    // "emo_" and the word 0x5BB97F21 are skipped, as is every tag not listed.
};

// A view, not a copy: a table installed with SetReaders must outlive its use here.
std::span<const LoadUtil::ChunkReader> sReaders{kDefaultReaders};
// One flag serves nested reads too, and ReadChunk clears it when it ends. A reader that walks
// further chunks through LoadUtil must therefore call Taken after that walk, or its own refusal is
// cleared.
bool sRefused = false;  // the chunk being read was refused (see LoadUtil::Taken)

// The first row with the tag wins, so a later duplicate is never reached. Null means the chunk is
// to be skipped.
LoadUtil::ChunkReadFn FindReader(uint32_t tag) {
  for (const LoadUtil::ChunkReader& row : sReaders) {
    if (row.tag == tag) return row.read;
  }
  return nullptr;
}

// With a count of 0 the list is not touched and may be null.
bool Contains(const uint32_t* list, uint32_t count, uint32_t value) {
  for (uint32_t i = 0; i < count; ++i) {
    if (list[i] == value) return true;
  }
  return false;
}

// Does nothing while no load display exists, so files can be read without one.
void UpdateLoadDisplay() {
  if (LoadDisplay* display = LoadDisplay::GetInstance()) display->Update();
}

// The chunk layer warned about a chunk that cannot be read; this says which file it is in.
void WarnDamaged(const char* fileName, bool* damaged) {
  VEK_WARN("%s: a damaged chunk; the rest of the file is not read", fileName);
  // The flag is only ever set here, never cleared, so damage found in a nested sub-level is still
  // known to the outermost caller.
  if (damaged) *damaged = true;
}

// One chunk through its reader. What the reader warns about names the file and the chunk:
// most readers know neither (those that name the file themselves are left as they are).
void ReadChunk(LoadUtil::ChunkReadFn read, VekFileChunk& chunk,
               const LoadUtil::ChunkContext& context) {
  // A tag of four printable characters reads as them, a hashed word as its number.
  const uint32_t tag = chunk.GetId();
  // Zero-filled, so four characters are already terminated. The longest text, "0x" and eight
  // digits, takes 11 bytes with its terminator.
  char tagText[16] = {};
  for (int i = 0; i < 4; ++i) {
    // The lowest byte comes first. For 0x5BB97F21 the first byte, 0x21, is stored as a character,
    // then 0x7F fails the test and the number is written over it from the start.
    const unsigned char c = (tag >> (8 * i)) & 0xFF;
    if (c < 0x20 || c > 0x7E) {
      std::snprintf(tagText, sizeof tagText, "0x%08X", tag);
      break;
    }
    tagText[i] = char(c);
  }
  char where[256];
  std::snprintf(where, sizeof where, "%s, chunk \"%s\"", context.fileName, tagText);
  // The scope lasts until this function returns, so the refusal warning below gets the same
  // context as the reader's own warnings.
  VuvWarning::ContextScope scope(where, std::strlen(context.fileName));
  // A refusal is heard once: from the reader when it said why, else from here. A chunk with no
  // data is refused whatever its reader makes of it: nothing of its kind can be in it.
  const uint32_t warnings = VuvWarning::GetWarningCount();
  // Set before the reader runs. Taken(true) does not clear the flag, so an empty chunk stays
  // refused even if its reader reports success.
  sRefused = chunk.GetSize() == 0;
  read(chunk, context);
  // An unchanged warning count means the reader refused without saying why.
  if (sRefused && VuvWarning::GetWarningCount() == warnings) {
    VEK_WARN("the chunk at byte %u is %s", chunk.GetDataStart() - vek::chunk::kHeaderSize,
             chunk.GetSize() == 0 ? "empty; nothing is read from it" : "refused");
  }
  sRefused = false;
}

// The walk of one parent; depth counts the "lvl_" levels above it. A chunk that cannot be
// read ends the walk and sets *damaged (when given).
bool ReadChildren(const char* fileName, VekFileChunk& parent, const uint32_t* tags,
                  uint32_t tagCount, const uint32_t* subLevels, uint32_t subLevelCount,
                  bool trusted, int depth, bool* damaged = nullptr) {
  // Without a list the count must be 0 too; otherwise Contains would read through null and the
  // final comparison would ask for sub-levels nobody named.
  if (!subLevels) subLevelCount = 0;
  const LoadUtil::ChunkContext context{fileName, trusted};
  // Counts the sub-levels that pass the filter at this level; nested ones are counted by their own
  // call.
  uint32_t count = 0;
  while (parent.HasNextChild()) {
    UpdateLoadDisplay();
    VekFileChunk child = parent.ReadNextChild();
    if (!child.IsValid()) {  // nothing after it can be trusted
      WarnDamaged(fileName, damaged);
      break;
    }
    const uint32_t tag = child.GetId();
    // The tag filter applies to "lvl_" as well. A caller that gives tags and wants sub-levels must
    // list "lvl_" among them, or no sub-level is entered and any requested ones count as missing.
    if (tags && !Contains(tags, tagCount, tag)) continue;
    if (tag == kTagSubLevels) {
      while (child.HasNextChild()) {
        VekFileChunk subLevel = child.ReadNextChild();
        if (!subLevel.IsValid()) {
          WarnDamaged(fileName, damaged);
          break;
        }
        // A count of 0 lets all sub-levels through.
        if (subLevelCount != 0 && !Contains(subLevels, subLevelCount, subLevel.GetId())) continue;
        // Counted before the depth check, so a sub-level that is present but nested too deep is
        // not reported as missing. The file's top level has depth 0, so its sub-levels are checked
        // as depth 1.
        ++count;
        if (depth + 1 > LoadUtil::kMaxSubLevelDepth) {
          VEK_WARN("%s: sub-levels nested deeper than %d are not read", fileName,
                   LoadUtil::kMaxSubLevelDepth);
          continue;
        }
        // A sub-level is read whole: its own sub-levels too.
        if (!ReadChildren(fileName, subLevel, tags, tagCount, nullptr, 0, trusted, depth + 1,
                          damaged)) {
          return false;
        }
      }
      // The "lvl_" chunk is only a container and is never looked up in the table of readers.
      continue;
    }
    // A tag without a reader is passed over without a warning.
    if (LoadUtil::ChunkReadFn read = FindReader(tag)) ReadChunk(read, child, context);
  }
  // With no sub-levels requested this is true whatever was read. With two requested and one
  // matched, 1 >= 2 is false and the caller learns that something is missing.
  return count >= subLevelCount;
}

// The path a level file name opens, by the path rules; empty when the name is refused.
std::string LevelPath(const std::string& fileName) {
  // A "dc:" prefix, in upper or lower case, selects the current add-on, and "mission.lvl" comes
  // from the add-on whenever one is current. With the content directory "addon/x", "dc:a.lvl"
  // becomes "addon/x/Data/_lvl_pc/a.lvl"; a plain "a.lvl" becomes "data/_lvl_pc/a.lvl".
  const char* contentDir = DownloadableContent::GetContentDirectory();
  std::string name = fileName;
  bool fromAddOn = false;
  if (name.size() >= 3 && ::strncasecmp(name.c_str(), "dc:", 3) == 0) {
    name.erase(0, 3);
    if (!contentDir || !contentDir[0]) {
      VEK_WARN("add-on level \"%s\" asked for without a current add-on", name.c_str());
      return {};
    }
    fromAddOn = true;
  } else if (contentDir && contentDir[0] && ::strcasecmp(name.c_str(), "mission.lvl") == 0) {
    fromAddOn = true;
  }
  // Checked after the prefix is removed, so the test sees exactly the text that is appended to the
  // directory.
  if (!VekPath::IsContained(name.c_str(), "level file name")) return {};
  std::string path = fromAddOn ? std::string(contentDir) + "/Data/_lvl_pc/" + name
                               : std::string(LoadUtil::GetDataDirectory()) + name;
  // The limit leaves room for a terminator: the longest accepted path has kPathSize - 1
  // characters. A longer one is refused rather than cut, since a cut path could name another file.
  if (path.size() >= LoadUtil::kPathSize) {
    VEK_WARN("level path of %zu characters is too long", path.size());
    return {};
  }
  return path;
}

// Expects the name as the caller gave it, with any "dc:" still in front. Its conditions must match
// those in LevelPath: a new add-on case added only there would reach the readers with the trusted
// flag set.
bool FromAddOn(const std::string& fileName) {
  const char* contentDir = DownloadableContent::GetContentDirectory();
  return contentDir && contentDir[0] &&
         ((fileName.size() >= 3 && ::strncasecmp(fileName.c_str(), "dc:", 3) == 0) ||
          ::strcasecmp(fileName.c_str(), "mission.lvl") == 0);
}

// Restores the current heap and removes the block callback on every way out.
class FileScope {
 public:
  // The callback is installed before the file is opened and stays until the scope ends, so it also
  // covers the reads made by the chunk readers.
  explicit FileScope(int heap) : mHeap(heap) {
    VekFile::SetBlockCallback(&LoadUtil::FileBlockCallback);
  }
  ~FileScope() { VekFile::SetBlockCallback(nullptr); }
  FileScope(const FileScope&) = delete;
  FileScope& operator=(const FileScope&) = delete;

  template <class Fn>
  void OnHeap(Fn fn) {
    // A negative heap, such as -1, means the current heap is left as it is.
    if (mHeap < 0) {
      fn();
      return;
    }
    const uint32_t previous = VuvSetCurrentHeap(uint32_t(mHeap));
    fn();
    VuvSetCurrentHeap(previous);
  }

 private:
  int mHeap;
};

}  // namespace

LoadUtil::ReadResult LoadUtil::ReadDataFileResult(const char* name, int heap, const uint32_t* tags,
                                                  uint32_t tagCount, const uint32_t* subLevels,
                                                  uint32_t subLevelCount) {
  VEK_FAIL_COND_V(!name, ReadResult::kNotOpened, "no level file name");
  // The file name and the sub-level name after the first ";".
  const char* semicolon = std::strchr(name, ';');
  // Only the first ";" splits: "a.lvl;b;c" gives the file "a.lvl" and the sub-level name "b;c".
  const std::string fileName = semicolon ? std::string(name, semicolon) : std::string(name);
  const std::string subLevelName = semicolon ? std::string(semicolon + 1) : std::string();

  const std::string path = LevelPath(fileName);
  if (path.empty()) return ReadResult::kNotOpened;
  const bool trusted = !FromAddOn(fileName);

  FileScope scope(heap);
  VekFile file;
  bool opened = false;
  // Only opening and closing switch heaps. The chunk readers in between run on whatever heap the
  // caller had current, so what they load does not land on the file's heap by way of this scope.
  scope.OnHeap([&] { opened = file.Open(path.c_str(), true); });
  if (!opened) return ReadResult::kNotOpened;

  // Declared outside the block below because subLevels may point at it until the walk is over. A
  // non-zero value later also shows that the filter came from the name.
  uint32_t ownFilter = 0;
  // Sub-levels passed by the caller take precedence; the one in the name is used only when none
  // were passed.
  if ((subLevelCount == 0 || !subLevels) && semicolon) {
    ownFilter = VekHash(subLevelName.c_str()).Get();
    subLevels = &ownFilter;
    subLevelCount = 1;
  }
  if (!subLevels) subLevelCount = 0;
  VekFileChunk top(&file);
  bool damaged = !top.IsValid();
  if (damaged) WarnDamaged(path.c_str(), nullptr);  // empty, cut short or not a level file
  // A damaged top chunk is not walked at all. That leaves complete false, which does no harm
  // because damage is tested first below.
  const bool complete = !damaged && ReadChildren(path.c_str(), top, tags, tagCount, subLevels,
                                                 subLevelCount, trusted, 0, &damaged);
  // A chunk reader's own walk met a child that runs past its chunk: the chunks after it were
  // taken as that chunk's children and never read as what they are.
  if (!damaged && file.HasDamagedChunk()) WarnDamaged(path.c_str(), &damaged);
  // Closed under the same heap it was opened under.
  scope.OnHeap([&] { file.Close(); });
  // Damage is reported ahead of a missing sub-level, because a walk that stopped early may simply
  // not have reached it.
  if (damaged) return ReadResult::kDamaged;
  if (!complete) {
    if (ownFilter != 0) {
      VEK_WARN("%s: sub-level \"%s\" is not in the file", path.c_str(), subLevelName.c_str());
    } else {
      VEK_WARN("%s: a requested sub-level is not in the file", path.c_str());
    }
    return ReadResult::kSubLevelMissing;
  }
  return ReadResult::kRead;
}

bool LoadUtil::ReadDataFileOnHeap(const char* name, int heap, const uint32_t* tags,
                                  uint32_t tagCount, const uint32_t* subLevels,
                                  uint32_t subLevelCount) {
  // False covers three cases: not opened, damaged, and sub-level missing. In the last two, chunks
  // read before the problem was found stay loaded.
  return ReadDataFileResult(name, heap, tags, tagCount, subLevels, subLevelCount) ==
         ReadResult::kRead;
}

bool LoadUtil::ReadDataFile(const char* name, const uint32_t* tags, uint32_t tagCount,
                            const uint32_t* subLevels, uint32_t subLevelCount) {
  // The temporary heap serves the opening and closing of the file, not the data the readers
  // create.
  return ReadDataFileOnHeap(name, int(VuvGetTempHeap()), tags, tagCount, subLevels, subLevelCount);
}

bool LoadUtil::HasLevel(const char* name, uint32_t subLevel) {
  // With "lvl_" as the only tag let through, the walk finds sub-levels but calls no reader, so the
  // question loads nothing. A subLevel of 0 adds no filter of its own and asks only whether the
  // file opens and is undamaged.
  static constexpr uint32_t kOnlySubLevels[] = {kTagSubLevels};
  return ReadDataFileResult(name, int(VuvGetTempHeap()), kOnlySubLevels, 1,
                            subLevel != 0 ? &subLevel : nullptr, subLevel != 0 ? 1 : 0) ==
         ReadResult::kRead;
}

bool LoadUtil::ReadDataFile(VekFile& file, const uint32_t* tags, uint32_t tagCount,
                            const uint32_t* subLevels, uint32_t subLevelCount, bool trusted) {
  // Rewinds first, so a file that was already read from can be passed again. The caller keeps the
  // file open and closes it.
  file.Seek(0, VekFile::kSeekStart);
  VekFileChunk top(&file);
  if (top.IsValid()) {
    ReadChildren(kMemoryFileName, top, tags, tagCount, subLevels, subLevelCount, trusted, 0);
  }
  // True even for an invalid top chunk or a missing sub-level; such a problem shows only in the
  // warnings, if at all.
  return true;
}

bool LoadUtil::ReadDataFileChunk(const char* fileName, VekFileChunk& parent, const uint32_t* tags,
                                 uint32_t tagCount, const uint32_t* subLevels,
                                 uint32_t subLevelCount, bool trusted) {
  // The walk starts at the parent's next unread child. Damage is only warned about; the result
  // tells just whether enough requested sub-levels were matched.
  return ReadChildren(fileName ? fileName : kMemoryFileName, parent, tags, tagCount, subLevels,
                      subLevelCount, trusted, 0);
}

bool LoadUtil::MakeFullName(const char* name, int fileType, char* out, size_t size, bool addOn) {
  if (!out || size == 0) return false;
  if (fileType < kFileLevel || fileType > kFilePlain) return false;
  // From here on a failure leaves an empty string in out; the two checks above leave the buffer
  // untouched.
  out[0] = 0;
  if (!VekPath::IsContained(name, "data file name")) return false;
  std::string prefix = "data/";
  if (addOn) {
    const char* contentDir = DownloadableContent::GetContentDirectory();
    VEK_FAIL_COND_V(!contentDir || !contentDir[0], false,
                    "add-on file \"%s\" asked for without a current add-on", name);
    // The prefix stops at "Data/" because the cases below add "_lvl_pc/" themselves.
    prefix = std::string(contentDir) + "/Data/";
  }
  switch (fileType) {
    case kFileLevel:
      // For the name "a" without an add-on this gives "data/_lvl_pc/a.lvl"; the movie case gives
      // "data/_lvl_pc/movies/a.bik" and the plain case "data/_lvl_pc/a".
      std::snprintf(out, size, "%s%s%s.%s", prefix.c_str(), "_lvl_pc/", name, "lvl");
      break;
    case kFileMovie:
      std::snprintf(out, size, "%s%s%s.%s", prefix.c_str(), "_lvl_pc/movies/", name, "bik");
      break;
    default:
      std::snprintf(out, size, "%s%s%s", prefix.c_str(), "_lvl_pc/", name);
      break;
  }
  return true;
}

// The trailing slash is needed: LevelPath appends the file name directly.
const char* LoadUtil::GetDataDirectory() { return "data/_lvl_pc/"; }

std::span<const LoadUtil::ChunkReader> LoadUtil::DefaultReaders() { return kDefaultReaders; }

void LoadUtil::SetReaders(std::span<const ChunkReader> readers) {
  // An empty span restores the default table. The rows are not copied, so the caller must keep its
  // table alive until another one is installed.
  sReaders = readers.empty() ? std::span<const ChunkReader>(kDefaultReaders) : readers;
}

std::span<const LoadUtil::ChunkReader> LoadUtil::GetReaders() { return sReaders; }

void LoadUtil::Taken(bool taken) {
  // Success leaves the flag alone, so one refusal among several calls for the same chunk stands.
  if (!taken) sRefused = true;
}

// The order of children matters: a name applies to the bodies after it, until the next "NAME"
// replaces it.
void LoadUtil::ProcessBin(VekFileChunk& chunk) {
  uint32_t nameHash = 0;
  bool named = false;  // a "NAME" child was met, readable or not
  while (chunk.HasNextChild()) {
    VekFileChunk child = chunk.ReadNextChild();
    if (!child.IsValid()) break;
    const uint32_t tag = child.GetId();
    if (tag == MakeTag("NAME")) {
      named = true;
      char name[kPathSize];
      if (child.ReadString(name, sizeof name)) {
        nameHash = VekHash(name).Get();
      } else {
        VEK_WARN("save-data name is unterminated or longer than %zu bytes", sizeof name - 1);
        // Forgets the earlier name, so the next body is not filed under it. The named flag stays
        // set, so that body does not cause a second warning about a missing name.
        nameHash = 0;
      }
    } else if (tag == MakeTag("BODY") || tag == MakeTag("BIN_")) {
      if (!named) VEK_WARN("save data without a name before it; skipped");
      // Only these two names are passed on; a body under another name is skipped without a
      // warning.
      if (nameHash == kSaveBlobNameA || nameHash == kSaveBlobNameB) {
        SaveGameManager::LoadFile(nameHash, child);
      }
    }
  }
}

void LoadUtil::LoadSoundBank(VekFileChunk& chunk, const char* fileName, void*) {
  Snd::SampleBankBase* bank = Snd::SampleBankBase::LoadBank(chunk, fileName, false, 0);
  // Without a bank, or with a flag other than 1, there is nothing to fetch from the common bank.
  if (!bank || bank->GetCommonBankFlag() != 1) return;
  // The bank's samples come from the shared common bank.
  VekFile common;
  // If the common bank does not open, the bank loaded above is still kept.
  if (!common.Open(kCommonBankPath, true)) return;
  VekFileChunk commonChunk(&common);
  if (commonChunk.IsValid()) {
    // The first bank's id is passed where the first call passed 0, which ties the common samples
    // to that bank.
    Snd::SampleBankBase::LoadBank(commonChunk, fileName, false, bank->GetId());
  }
  common.Close();
}

// FileScope installs this on VekFile, so the load display can also advance during a long chunk,
// between the updates ReadChildren makes for each child.
void LoadUtil::FileBlockCallback() { UpdateLoadDisplay(); }
