#pragma once
// VuvCommandConsole: the developer console's tree of named directories holding commands (a
// callback) and variables (a MultiVar onto a game variable), addressed by dot-separated,
// lower-case paths such as "ai.renderdist" or "debugmenu.invincible".
//
// Entries register themselves from static declarations next to their use (VuvConsoleVar,
// VuvConsoleString, or a VuvCommandConsole object for a command); the tree is created by
// whichever registration comes first, so nothing here may depend on a dynamic initialiser.
// A line typed into the on-screen console, bound to a key or passed from a script reaches
// Process, which runs a command, sets or shows a variable, or lists a directory.
//
// Limits: registration paths and typed first words are at most 31 characters; a directory
// holds at most 127 entries (its key table has 128 slots and keeps one empty); a line is at
// most 255 characters. Nothing is ever removed: the tree, the entries and the key bindings
// live for the whole run. Main thread only (static initialisers run before the main loop).

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/MultiVar.h"
#include "core/VekHashTable.h"
#include "core/VuvConsoleOutput.h"

class VuvCommandConsole {
 public:
  // A command: the console, the entry's name hash and the argument text (null when none);
  // the result is not used.
  using Callback = int (*)(VuvConsoleOutput* console, uint32_t hash, const char* args);

  // Where a line comes from. Scripts and network peers cannot change protected entries.
  enum Source : uint32_t { kLocal = 0, kScript = 1, kPeer = 2 };

  static constexpr int kPathSize = 32;       // registration paths and typed words: 31 chars
  static constexpr int kNameSize = 36;       // an entry's name, NUL included
  static constexpr int kKeySlots = 128;      // a directory's key table
  static constexpr int kMaxEntries = kKeySlots - 1;
  static constexpr int kLineSize = 256;      // a console line: 255 characters
  static constexpr int kMaxKeys = 128;       // key bindings
  static constexpr int kListPage = 10;       // root listing: items per page

  // One command or variable.
  struct Storage {
    uint8_t kind = 0;  // 1 command, 0 variable
    char name[kNameSize] = {};
    uint32_t hash = 0;
    uint8_t tab = 0;
    uint32_t flags = 0;  // MultiVar::Flag bits
    Callback callback = nullptr;
    MultiVar var;

    bool IsCommand() const { return kind == 1; }
  };

  // One directory: sub-directories in order of creation, entries in order of registration.
  class Group {
   public:
    explicit Group(const char* name);
    ~Group();
    Group(const Group&) = delete;
    Group& operator=(const Group&) = delete;

    const char* Name() const { return mName; }
    int EntryCount() const { return mEntryCount; }
    const Storage& Entry(int i) const { return mStorage[i]; }
    int SubCount() const { return mSubCount; }
    int ChildCount() const { return mChildCount; }
    const Group* FirstSub() const { return mFirstSub; }
    const Group* Next() const { return mNext; }
    const Group* Parent() const { return mParent; }
    uint8_t Tab() const { return mTab; }

    // Clears the tab marks of this directory, its entries and everything below.
    void Clear();
    void ClearDirTabs();
    void ClearCmdTabs();

   private:
    friend class VuvCommandConsole;
    using KeyTable = VekHashTable<kKeySlots>;

    Group* FindSub(const char* name) const;
    Group* AddSub(const char* name);
    Storage* FindEntry(const char* name) const;

    char mName[kPathSize] = {};  // a path component: at most 31 characters
    uint8_t mTab = 0;
    int mChildCount = 0;
    int mEntryCount = 0;
    Storage mStorage[kKeySlots];
    std::unique_ptr<KeyTable> mKeys;  // created with the first entry
    Group* mFirstSub = nullptr;
    Group* mLastSub = nullptr;
    int mSubCount = 0;
    Group* mNext = nullptr;  // next sibling in the parent's list
    Group* mParent = nullptr;
  };

  // A key binding: a key code and a command line.
  struct KeyBinding {
    uint8_t key = 0;
    char line[kLineSize] = {};  // at most 255 characters
  };

  // What "hardware" prints; the program installs the query that fills it (null: all 0).
  struct HardwareInfo {
    uint32_t vendorId = 0;
    uint32_t deviceId = 0;
    int processorMhz = 0;
    bool athlon = false;
    int athlonMhz = 0;  // effective speed of an Athlon
  };
  using HardwareQuery = void (*)(HardwareInfo* info);

  // Static registration of a command.
  VuvCommandConsole(const char* path, Callback callback, uint32_t flags = 0);
  // Static key binding: the first binding of a key wins; at most 128 bindings.
  VuvCommandConsole(uint8_t key, const char* commandLine);

  // 1 when added, or when an entry of that name already exists in the directory (the old
  // entry stays); 0 for a null, empty, over-long or dot-only path, a full directory (with a
  // warning) or a name whose key is taken by another name.
  static int AddCommand(const char* path, Callback callback, uint32_t flags = 0);
  static int AddVariable(const char* path, const MultiVar& var);
  // Re-points an existing variable to a new type and storage: 0 when it changed an entry,
  // 1 when no variable has that name (nothing is added; missing directories are created).
  static int ChangeVariable(const char* path, const MultiVar& var);

  // Interprets one line (the caller's text is never changed). A null or empty line lists
  // the root ten items at a time. 1 when an entry ran or a directory was listed or the path
  // named a missing directory; 0 for an ignored or refused line.
  static int Process(VuvConsoleOutput* console, const char* text, Source source = kLocal);

  // The directory reached by the path's components (exact, case-sensitive); the root for
  // an empty path; null when a component is missing, the path is too long or no root exists.
  static const Group* FindGroup(const char* path);
  static const Group* Root() { return sRootNode; }

  // Clears the tab marks of the whole tree; called when the on-screen console opens.
  static void ClearTabs();

  // The command line bound to the key, or null.
  static const char* FindKeyBinding(uint8_t key);
  static int KeyCount() { return sKeyCount; }

  static void SetHardwareQuery(HardwareQuery query);
  static HardwareQuery GetHardwareQuery() { return sHardwareQuery; }
  static bool HasHardwareQuery();
  friend int DumpHardware(VuvConsoleOutput* console, uint32_t hash, const char* args);

  // Swaps in an empty tree, key table and listing position for the object's lifetime and
  // restores the run's own afterwards (tests, tools).
  class ScopedTree {
   public:
    ScopedTree();
    ~ScopedTree();
    ScopedTree(const ScopedTree&) = delete;
    ScopedTree& operator=(const ScopedTree&) = delete;

   private:
    Group* mSavedRoot;
    int mSavedPosition;
    int mSavedKeyCount;
    std::unique_ptr<KeyBinding[]> mSavedKeys;
    std::unique_ptr<KeyBinding*[]> mSavedKeyTable;
  };

 private:
  static int Register(const char* path, uint8_t kind, Callback callback, const MultiVar& var,
                      uint32_t flags);
  static Group* WalkCreate(const char* path, char* copy, const char** last);
  static int Run(VuvConsoleOutput* console, Storage& entry, const char* args, Source source);
  static void ListGroup(VuvConsoleOutput* console, const Group& group);
  static void ListRoot(VuvConsoleOutput* console);

  // Constant-initialised, so registrations from any static initialiser see a valid state.
  static Group* sRootNode;
  static int sListPosition;
  static KeyBinding sKeys[kMaxKeys];
  static int sKeyCount;
  static KeyBinding* sKeyTable[256];
  static void (*sHardwareQuery)(HardwareInfo* info);
};

// The command "hardware": the display adapter's vendor and device ids and the processor
// speed. Returns 1.
int DumpHardware(VuvConsoleOutput* console, uint32_t hash, const char* args);

// The text terminal buffer: width x height cells, a line feed in the first cell of each
// row, text colour white. False (nothing allocated) for sizes outside 1..1024.
struct TTYCell {
  uint32_t character;
  uint32_t color;
};
static_assert(sizeof(TTYCell) == 8, "a terminal cell is 8 bytes");
bool TTYInit(int width, int height);
const TTYCell* TTYBuffer();
uint32_t TTYColor();
