#pragma once
// LoadUtil: the loader of level files. A level file (".lvl") is one chunk tree whose top-level
// chunks each carry one kind of asset; the loader resolves the file's path under the data
// folder (or the current add-on's folder), walks the top-level chunks in file order and hands
// each to the reader its tag names in the reader table. "lvl_" chunks bundle sub-levels (each
// child's tag is the VekHash of its name) that a caller, or the file name after a ";", picks.
// The loading screen is kept alive between chunks and between file blocks.
//
// The reader table is data: a list of {tag, reader}. Tags are the little-endian words of the
// four tag characters (the first character in the lowest byte). A tag that no row names is
// skipped. "lvl_" is read by the loader itself.
//
// The "wrld" reader (ProcessWorld) places world instances, regions, AI hints and barriers
// through a WorldBuilder.
//
// Every reader creates its objects on the heap that is current when a read starts; only the
// file's own buffers come from the heap given to ReadDataFileOnHeap. Names joined to a folder
// must stay inside it (VekPath::IsContained): absolute paths, ".." and control characters
// are refused with a warning.
//
// All state is static. Main thread only; the asynchronous file reads run on the file thread,
// while the block callback keeps the loading screen moving on the main thread.

#include <cstddef>
#include <cstdint>
#include <span>

class VekChunk;
class VekFile;
class VekFileChunk;
class WorldBuilder;
class BaseHint;
class Entity;

class LoadUtil {
 public:
  LoadUtil() = delete;

  // What a reader knows of the file its chunk comes from.
  struct ChunkContext {
    const char* fileName;  // for messages; "Memory File" for a file the caller opened
    bool trusted;          // the game's own data (false: an add-on's files)
  };
  using ChunkReadFn = void (*)(VekFileChunk& chunk, const ChunkContext& context);
  struct ChunkReader {
    uint32_t tag;
    ChunkReadFn read;
  };

  // Outcome of a level file read.
  enum class ReadResult {
    kRead,             // opened and read whole
    kNotOpened,        // missing, unreadable, or its name was refused
    kSubLevelMissing,  // opened and read, but a requested sub-level was not in it
    kDamaged,          // opened, but its chunks cannot be read whole (empty, cut, not a level)
  };

  enum FileType : int { kFileLevel = 0, kFileMovie = 1, kFilePlain = 2 };

  static constexpr size_t kPathSize = 256;       // paths and names, terminator included
  static constexpr size_t kWorldNameSize = 32;   // 31 characters and the terminator
  static constexpr int kMaxSubLevelDepth = 16;   // "lvl_" inside "lvl_"
  static constexpr uint32_t kSaveBlobNameA = 0xC566B482u;  // "BIN_" blobs the save manager takes
  static constexpr uint32_t kSaveBlobNameB = 0xA288422Eu;

  // --- Reading level files ---------------------------------------------------------------
  // Reads a level file with the "Temp" heap for the file's buffers. Filters: tags (null: all;
  // non-null: only the first tagCount tags, so a count of 0 reads nothing), sub-levels (the
  // VekHash of each wanted sub-level's name; null or count 0: all, unless the name carries a
  // ";" and a sub-level name). True when the file was read and every requested sub-level was
  // found; a missing requested sub-level is warned about and gives false.
  static bool ReadDataFile(const char* name, const uint32_t* tags = nullptr, uint32_t tagCount = 0,
                           const uint32_t* subLevels = nullptr, uint32_t subLevelCount = 0);
  // The same with heap (-1: none) current while the file is opened and closed.
  static bool ReadDataFileOnHeap(const char* name, int heap, const uint32_t* tags,
                                 uint32_t tagCount, const uint32_t* subLevels,
                                 uint32_t subLevelCount);
  // The same, telling a file that did not open from a requested sub-level that was missing.
  static ReadResult ReadDataFileResult(const char* name, int heap, const uint32_t* tags,
                                       uint32_t tagCount, const uint32_t* subLevels,
                                       uint32_t subLevelCount);
  // Whether the level file name opens and, with a sub-level (its VekHash; 0: none), holds it.
  // Only the file's "lvl_" chunks are walked: no asset is read. A missing sub-level is warned
  // about as by a read.
  static bool HasLevel(const char* name, uint32_t subLevel);
  // Reads a file the caller opened (messages name it "Memory File"). trusted: the file is the
  // game's own (add-on files are not). Always true.
  static bool ReadDataFile(VekFile& file, const uint32_t* tags, uint32_t tagCount,
                           const uint32_t* subLevels, uint32_t subLevelCount, bool trusted = true);
  // Dispatches the children of parent. False when a sub-level filter was given and fewer
  // sub-levels were read than it names, or when a sub-level's own walk failed (the rest of the
  // parent is then not read).
  static bool ReadDataFileChunk(const char* fileName, VekFileChunk& parent, const uint32_t* tags,
                                uint32_t tagCount, const uint32_t* subLevels,
                                uint32_t subLevelCount, bool trusted = true);

  // --- Names -------------------------------------------------------------------------------
  // Formats the path of name by file type into out (size bytes): "data/" (or, with addOn, the
  // current add-on's folder and "/Data/") then "_lvl_pc/" name ".lvl", "_lvl_pc/movies/" name
  // ".bik", or "_lvl_pc/" name. A text that does not fit is cut, its last byte the
  // terminator. False, out untouched, for another file type, or when out is null or size 0.
  // False with out empty when name is refused or addOn is asked without a current add-on.
  static bool MakeFullName(const char* name, int fileType, char* out, size_t size, bool addOn);
  // "data/_lvl_pc/".
  static const char* GetDataDirectory();

  // --- The reader table ----------------------------------------------------------------------
  static std::span<const ChunkReader> DefaultReaders();
  // Replaces the table the loader dispatches with; an empty span restores the default. The
  // rows must outlive their use.
  static void SetReaders(std::span<const ChunkReader> readers);
  static std::span<const ChunkReader> GetReaders();

  // A reader that knows whether it took its chunk tells the loader here (taken false: the
  // chunk was refused). A refused chunk whose reader gave no warning is warned about once by
  // the loader, naming the file, the chunk and its place in the file.
  static void Taken(bool taken);

  // --- Readers of this class -----------------------------------------------------------------
  // "BIN_": save-data blobs. Each "NAME" child sets the name key; a following "BODY" or "BIN_"
  // goes to the save manager when that key is one of the two it takes.
  static void ProcessBin(VekFileChunk& chunk);
  // Handler of the sound configuration for sample-bank children: loads the bank and, when it
  // draws on the shared bank, "common.bnk" with it.
  static void LoadSoundBank(VekFileChunk& chunk, const char* fileName, void* user);
  // Called by the file layer between blocks: one frame of the loading screen.
  static void FileBlockCallback();

  // --- World instances ("wrld") --------------------------------------------------------------
  // fileName names the level file in warnings (null: none). An instance of a class that no
  // definition gives is dropped with one warning per class and world. An instance, region, hint
  // or barrier whose place ("XFRM") or size ("SIZE") holds a value that is not a finite number
  // is dropped with one warning naming it.
  static void ProcessWorld(VekFileChunk& chunk, const char* fileName = nullptr);
  // An "inst": builds the instance, sets its properties, runs its Init; false when nothing
  // was built or Init failed.
  static bool ProcessEntity(VekFileChunk& chunk);
  static Entity* ProcessEntityInfo(VekFileChunk& chunk);
  // A "regn"'s "INFO": the region factory's result (the default factory's cut to 0 or 1).
  static int ProcessRegionInfo(VekFileChunk& chunk);
  static void ProcessHint(VekFileChunk& chunk);
  static BaseHint* ProcessHintInfo(VekFileChunk& chunk);
  static void ProcessBarrierInfo(VekFileChunk& chunk);

  // The world's file name from the last "wrld" read ("" before one), at most 31 characters.
  static const char* GetWorldFileName();
  static void ClearWorldFileName();
  // The builder that "wrld" places things with; null restores the default, which hands them
  // to the subsystems.
  static void SetWorldBuilder(WorldBuilder* builder);
  static WorldBuilder& GetWorldBuilder();
};
