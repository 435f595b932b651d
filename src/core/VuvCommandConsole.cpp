/*
 * Keeps one process-wide tree of named commands and variables and interprets typed lines against
 * it. Registration lower-cases a dotted path, creates the directories on the way and stores the
 * entry in the last one, found later by the hash of its name. Process takes the first word of a
 * line as such a path and hands the entry and the remaining text to Run, which calls the callback
 * or reads, sets or toggles the variable through its pointer. Tree, listing position and key
 * bindings are static and changed without locks, and ScopedTree swaps them out for a while. A
 * separate cell buffer for a text terminal closes the code.
 */
#include "core/VuvCommandConsole.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/VekError.h"
#include "core/VekHash.h"

// Null until the first registration. The null is a constant initialiser, so registration objects
// constructed during static initialisation in other source files find it already set.
VuvCommandConsole::Group* VuvCommandConsole::sRootNode = nullptr;
// How many root items successive empty lines have listed so far; a non-empty line sets it back to
// 0.
int VuvCommandConsole::sListPosition = 0;
VuvCommandConsole::KeyBinding VuvCommandConsole::sKeys[kMaxKeys] = {};
int VuvCommandConsole::sKeyCount = 0;
// Indexed directly by the key byte. The pointers lead into sKeys, so bindings must keep their
// slots.
VuvCommandConsole::KeyBinding* VuvCommandConsole::sKeyTable[256] = {};
VuvCommandConsole::HardwareQuery VuvCommandConsole::sHardwareQuery = nullptr;

namespace {

// Each component but the last needs a character and a dot: 31 characters hold at most 16
// one-letter names and 15 dots.
constexpr int kMaxComponents = VuvCommandConsole::kPathSize / 2;

// The dot-separated components of a path, cut up in a private copy; consecutive dots count
// as one, so "a..b" is "a" then "b".
struct Components {
  // The pointers in part lead into this buffer, so a copied Components would still refer to the
  // text of its source.
  char text[VuvCommandConsole::kPathSize];
  const char* part[kMaxComponents];
  int count = 0;

  // False when the path has 32 characters or more.
  bool Split(const char* path, size_t length) {
    // An equal length is refused too, because the terminator needs the last byte. On refusal count
    // keeps its former value, 0 in a fresh object.
    if (length >= sizeof text) return false;
    std::memcpy(text, path, length);
    text[length] = 0;
    count = 0;
    char* p = text;
    while (*p) {
      while (*p == '.') *p++ = 0;
      // Trailing dots end here, so "a." gives the one component "a" and no empty one.
      if (!*p) break;
      part[count++] = p;  // at most 16 components fit in 31 characters
      while (*p && *p != '.') ++p;
    }
    return true;
  }
};

// Changes only A to Z, whatever the locale; other bytes stay as they are.
void LowerAscii(char* text) {
  for (char* p = text; *p; ++p) {
    if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p - 'A' + 'a');
  }
}

// The cast matters: isspace is undefined for negative values, which a signed char gives for bytes
// above 127.
bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

void Print(VuvConsoleOutput* console, const char* text) {
  if (console) console->Print(text);
}

// Numbers typed for a variable: at least one digit must be read (trailing text is ignored).
bool ParseInteger(const char* text, long long* out) {
  errno = 0;
  char* end = nullptr;
  // Base 10 only: "12abc" reads as 12 and "0x10" as 0, because reading stops at the x.
  long long v = std::strtoll(text, &end, 10);
  if (end == text) return false;
  *out = v;  // an overflow saturates, then the range clamps it
  return true;
}

bool ParseReal(const char* text, double* out) {
  char* end = nullptr;
  double v = std::strtod(text, &end);
  // NaN is refused here because it would pass through both comparisons in ClampReal unchanged. An
  // infinity is accepted and ends at a bound.
  if (end == text || std::isnan(v)) return false;
  *out = v;
  return true;
}

// The range bounds come from the registrant; a bound outside the storage's type (or NaN)
// falls back to the type's own limit, so no conversion here can overflow.
long long ClampInteger(long long v, double lo, double hi, long long typeLo, long long typeHi) {
  // Rounding the bounds inwards keeps the result inside a fractional range: 0.5 to 3.7 allows 1 to
  // 3.
  long long a = lo >= double(typeLo) && lo <= double(typeHi)
                    ? static_cast<long long>(std::ceil(lo)) : typeLo;
  long long b = hi >= double(typeLo) && hi <= double(typeHi)
                    ? static_cast<long long>(std::floor(hi)) : typeHi;
  // The upper bound is applied last, so it wins when the two contradict each other.
  if (v < a) v = a;
  if (v > b) v = b;
  return v;
}

double ClampReal(double v, double lo, double hi, double typeMax) {
  // Written as a negated range test so that a NaN bound, for which each comparison is false, also
  // falls back to the limit.
  if (!(lo >= -typeMax && lo <= typeMax)) lo = -typeMax;
  if (!(hi >= -typeMax && hi <= typeMax)) hi = typeMax;
  if (v < lo) v = lo;
  if (v > hi) v = hi;
  return v;
}

}  // namespace

// ---- Group

VuvCommandConsole::Group::Group(const char* name) {
  std::strncpy(mName, name, sizeof mName - 1);
}

VuvCommandConsole::Group::~Group() {
  Group* sub = mFirstSub;
  while (sub) {
    // The link is read before the delete that destroys it. Deleting a sub-directory runs this
    // destructor again, which frees the whole subtree.
    Group* next = sub->mNext;
    delete sub;
    sub = next;
  }
}

VuvCommandConsole::Group* VuvCommandConsole::Group::FindSub(const char* name) const {
  for (Group* sub = mFirstSub; sub; sub = sub->mNext) {
    if (std::strcmp(sub->mName, name) == 0) return sub;
  }
  return nullptr;
}

// Appends at the tail, so listings keep the order of registration. Duplicates are not looked for;
// WalkCreate calls FindSub first.
VuvCommandConsole::Group* VuvCommandConsole::Group::AddSub(const char* name) {
  Group* sub = new Group(name);
  if (mLastSub) {
    mLastSub->mNext = sub;
  } else {
    mFirstSub = sub;
  }
  mLastSub = sub;
  ++mSubCount;
  ++mChildCount;
  sub->mParent = this;
  return sub;
}

VuvCommandConsole::Storage* VuvCommandConsole::Group::FindEntry(const char* name) const {
  // The key table exists only once a path has ended in this directory; one that merely leads to
  // sub-directories has none.
  if (!mKeys) return nullptr;
  auto* entry = mKeys->FindAs<Storage>(VekHash(name));
  // Keys fold case and some punctuation: a different name with the same key is absent.
  if (!entry || std::strcmp(entry->name, name) != 0) return nullptr;
  return entry;
}

void VuvCommandConsole::Group::Clear() {
  ClearDirTabs();
  ClearCmdTabs();
  for (Group* sub = mFirstSub; sub; sub = sub->mNext) sub->Clear();
}

void VuvCommandConsole::Group::ClearDirTabs() {
  mTab = 0;
  for (Group* sub = mFirstSub; sub; sub = sub->mNext) sub->mTab = 0;
}

void VuvCommandConsole::Group::ClearCmdTabs() {
  for (int i = 0; i < mEntryCount; ++i) mStorage[i].tab = 0;
}

// ---- Registration

VuvCommandConsole::VuvCommandConsole(const char* path, Callback callback, uint32_t flags) {
  AddCommand(path, callback, flags);
}

VuvCommandConsole::VuvCommandConsole(uint8_t key, const char* commandLine) {
  // The first binding of a key stays. A null line, a full table or a key already bound is ignored
  // without a report.
  if (!commandLine || sKeyCount >= kMaxKeys || sKeyTable[key]) return;
  KeyBinding& binding = sKeys[sKeyCount++];
  binding.key = key;
  std::strncpy(binding.line, commandLine, sizeof binding.line - 1);
  binding.line[sizeof binding.line - 1] = 0;
  sKeyTable[key] = &binding;
}

const char* VuvCommandConsole::FindKeyBinding(uint8_t key) {
  // The returned text lies in the static binding table; opening or closing a ScopedTree overwrites
  // it.
  return sKeyTable[key] ? sKeyTable[key]->line : nullptr;
}

int VuvCommandConsole::AddCommand(const char* path, Callback callback, uint32_t flags) {
  // Kind 1 marks a command, 0 a variable.
  return Register(path, 1, callback, MultiVar{}, flags);
}

int VuvCommandConsole::AddVariable(const char* path, const MultiVar& var) {
  // The flags are stored a second time on the entry itself, and that copy is the one Run tests.
  return Register(path, 0, nullptr, var, var.flags);
}

// Lower-cases the path into `copy`, creates the root and every missing directory but the
// last component's, and returns that directory with the last component; null for a path
// that names nothing (null, empty, 32 characters or more, only dots).
VuvCommandConsole::Group* VuvCommandConsole::WalkCreate(const char* path, char* copy,
                                                        const char** last) {
  if (!path || !*path) return nullptr;
  // The bounded length reads at most kPathSize bytes, even of a text without a terminator.
  size_t length = strnlen(path, kPathSize);
  VEK_FAIL_COND_V(length >= size_t(kPathSize), nullptr,
                  "console path '%.31s...' is longer than %d characters", path,
                  kPathSize - 1);
  char lowered[kPathSize];
  std::memcpy(lowered, path, length);
  lowered[length] = 0;
  LowerAscii(lowered);
  Components parts;
  parts.Split(lowered, length);
  // A path of dots alone leaves before the root is created, so the tree stays untouched.
  if (parts.count == 0) return nullptr;
  // Copies the whole buffer, with zeros where the dots were, so offsets stay valid in the caller's
  // copy: in "debug.grid" the last component starts at offset 6.
  std::memcpy(copy, parts.text, sizeof parts.text);

  if (!sRootNode) sRootNode = new Group("");
  Group* group = sRootNode;
  // Stops before the last component: "Debug.Draw.Grid" creates debug and draw, and grid is left as
  // the entry's name.
  for (int i = 0; i + 1 < parts.count; ++i) {
    Group* sub = group->FindSub(parts.part[i]);
    group = sub ? sub : group->AddSub(parts.part[i]);
  }
  if (!group->mKeys) group->mKeys = std::make_unique<Group::KeyTable>();
  *last = copy + (parts.part[parts.count - 1] - parts.text);
  return group;
}

// Returns 1 when the name is registered, also when it already was and the old entry stays; 0 when
// the path or name is refused.
int VuvCommandConsole::Register(const char* path, uint8_t kind, Callback callback,
                                const MultiVar& var, uint32_t flags) {
  char copy[kPathSize];
  const char* name = nullptr;
  Group* group = WalkCreate(path, copy, &name);
  if (!group) return 0;

  uint32_t hash = VekHash(name);
  // The table is searched by hash alone, so a hit may be another name. Two names with one key
  // cannot share a directory.
  if (auto* old = group->mKeys->FindAs<Storage>(hash)) {
    // The first registration of a name wins.
    VEK_FAIL_COND_V(std::strcmp(old->name, name) != 0, 0,
                    "console entry '%s' has the key of '%s' in directory '%s', refused", name,
                    old->name, group->mName);
    return 1;
  }
  VEK_FAIL_COND_V(group->mKeys->Full(), 0,
                  "console directory '%s' is full (%d entries), '%s' refused", group->mName,
                  kMaxEntries, path);

  // Takes the next slot without counting it yet. The key table keeps a pointer to it, so entries
  // must not move afterwards.
  Storage& entry = group->mStorage[group->mEntryCount];
  entry = Storage{};
  entry.kind = kind;
  std::strncpy(entry.name, name, sizeof entry.name - 1);
  entry.hash = hash;
  entry.flags = flags;
  entry.callback = callback;
  entry.var = var;
  // The count rises only after the key is accepted; on a refusal the slot stays uncounted and the
  // next registration overwrites it.
  if (!group->mKeys->Add(hash, &entry)) return 0;  // a name whose key is 0
  ++group->mEntryCount;
  ++group->mChildCount;
  return 1;
}

// Returns 0 on success and 1 on failure, the reverse of Register. The path is walked by
// WalkCreate, so missing directories are created even when the entry is not found.
int VuvCommandConsole::ChangeVariable(const char* path, const MultiVar& var) {
  char copy[kPathSize];
  const char* name = nullptr;
  Group* group = WalkCreate(path, copy, &name);
  if (!group) return 1;
  Storage* entry = group->FindEntry(name);
  if (!entry) return 1;
  VEK_FAIL_COND_V(entry->IsCommand(), 1, "console entry '%s' is a command, not re-pointed",
                  path);
  // Pointer, type and range change together, and the flags must follow because Run reads the
  // entry's own copy.
  entry->var = var;
  entry->flags = var.flags;
  return 0;
}

// ---- Lookup and listing

const VuvCommandConsole::Group* VuvCommandConsole::FindGroup(const char* path) {
  if (!sRootNode) return nullptr;
  if (!path) return sRootNode;
  Components parts;
  // The path is compared as given, while stored names are lower-case, so callers must pass lower
  // case. An empty path or one of dots has no components and gives the root.
  if (!parts.Split(path, strnlen(path, kPathSize))) return nullptr;
  const Group* group = sRootNode;
  for (int i = 0; i < parts.count && group; ++i) group = group->FindSub(parts.part[i]);
  return group;
}

void VuvCommandConsole::ClearTabs() {
  if (sRootNode) sRootNode->Clear();
}

void VuvCommandConsole::ListGroup(VuvConsoleOutput* console, const Group& group) {
  if (!console) return;
  for (const Group* sub = group.mFirstSub; sub; sub = sub->mNext) {
    console->Printf("/%s/", sub->mName);
  }
  if (group.mEntryCount > 0) {
    console->Printf("Commands for %s Directory", group.mName);
    console->Print("--------------");
    for (int i = 0; i < group.mEntryCount; ++i) console->Print(group.mStorage[i].name);
  }
}

void VuvCommandConsole::ListRoot(VuvConsoleOutput* console) {
  if (!sRootNode) return;
  const Group& root = *sRootNode;
  const int total = root.mSubCount + root.mEntryCount;
  // Sub-directories and then entries share one numbering, which sListPosition refers to. With 25
  // items and a page of, say, 10, successive calls print 10, 10 and 5, then the position returns
  // to 0.
  int item = 0;
  int printed = 0;
  for (const Group* sub = root.mFirstSub; sub && printed < kListPage; sub = sub->mNext, ++item) {
    if (item < sListPosition) continue;
    if (console) console->Printf("/%s/", sub->mName);
    ++printed;
  }
  for (int i = 0; i < root.mEntryCount && printed < kListPage; ++i, ++item) {
    if (item < sListPosition) continue;
    Print(console, root.mStorage[i].name);
    ++printed;
  }
  // Advances without a console too, since skipped output still counts as printed.
  sListPosition += printed;
  if (sListPosition < total) {
    Print(console, "Press Enter to show more Commands");
  } else {
    sListPosition = 0;
  }
}

// ---- Interpretation

int VuvCommandConsole::Process(VuvConsoleOutput* console, const char* text, Source source) {
  // Only a truly empty line pages through the root. A line of blanks goes on, resets the listing
  // and returns 0.
  if (!text || !*text) {
    ListRoot(console);
    return 1;
  }
  sListPosition = 0;

  // Work on a bounded copy: the caller's text may be a script's string or a constant.
  size_t length = strnlen(text, kLineSize);
  VEK_FAIL_COND_V(length >= size_t(kLineSize), 0,
                  "console line longer than %d characters refused", kLineSize - 1);
  char line[kLineSize];
  std::memcpy(line, text, length);
  line[length] = 0;
  // Lower-cases the arguments as well as the path, so a string variable set to "Hello" receives
  // "hello".
  LowerAscii(line);

  const char* word = line;
  while (IsBlank(*word)) ++word;
  const char* args = word;
  while (*args && !IsBlank(*args)) ++args;
  size_t wordLength = size_t(args - word);
  // A word this long cannot match, as registration refuses such paths; it also guarantees that the
  // Split below succeeds.
  if (wordLength == 0 || wordLength >= size_t(kPathSize)) return 0;

  Components parts;
  // Split cuts up its own copy, so args still points into an intact line.
  parts.Split(word, wordLength);
  if (parts.count == 0 || !sRootNode) return 0;

  Group* group = sRootNode;
  for (int i = 0; i + 1 < parts.count; ++i) {
    group = group->FindSub(parts.part[i]);
    if (!group) {
      Print(console, "Invalid Directory Path");
      return 1;
    }
  }
  // A directory without entries answers every name alike, even one of its sub-directories.
  if (!group->mKeys) {
    Print(console, "Invalid Command/Directory");
    return 0;
  }
  const char* name = parts.part[parts.count - 1];
  // Entries are tried before sub-directories, so an entry hides a directory of the same name.
  if (Storage* entry = group->FindEntry(name)) return Run(console, *entry, args, source);
  if (const Group* sub = group->FindSub(name)) {
    ListGroup(console, *sub);
    return 1;
  }
  return 0;
}

int VuvCommandConsole::Run(VuvConsoleOutput* console, Storage& entry, const char* args,
                           Source source) {
  while (IsBlank(*args)) ++args;
  const bool hasArgs = *args != 0;
  // Protection matters only for lines from a script or a peer; local input passes regardless of
  // the flag.
  const bool trusted = source == kLocal || !(entry.flags & MultiVar::kProtected);

  if (entry.IsCommand()) {
    VEK_FAIL_COND_V(!trusted, 0, "console command '%s' is protected, refused from %s",
                    entry.name, source == kScript ? "a script" : "a peer");
    // The hash tells a callback shared by several commands which one was typed. Missing arguments
    // arrive as null, not as an empty string.
    if (entry.callback) entry.callback(console, entry.hash, hasArgs ? args : nullptr);
    return 1;
  }

  MultiVar& v = entry.var;
  if (!v.pointer) return 1;
  if (v.type > MultiVar::kString) {
    Print(console, "Unknown Var Type");
    return 1;
  }
  // A bare name toggles a bool, so that counts as a change. For other types it only prints, which
  // a protected variable allows from any source.
  const bool changes = hasArgs || v.type == MultiVar::kBool;
  VEK_FAIL_COND_V(changes && !trusted, 0, "console variable '%s' is protected, refused from %s",
                  entry.name, source == kScript ? "a script" : "a peer");

  if (hasArgs) {
    long long i = 0;
    double d = 0.0;
    switch (v.type) {
      case MultiVar::kString: {
        // Must come before the subtraction below, which would wrap for a capacity of 0.
        VEK_FAIL_COND_V(v.capacity == 0, 0, "console string '%s' has no storage", entry.name);
        // Leaves one byte for the terminator: a capacity of 8 stores at most 7 characters.
        size_t n = strnlen(args, v.capacity - 1);
        if (args[n] != 0) {
          VEK_WARN("console string '%s' cut to %u characters", entry.name, v.capacity - 1);
        }
        std::memcpy(v.pointer, args, n);
        static_cast<char*>(v.pointer)[n] = 0;
        return 1;
      }
      case MultiVar::kFloat:
      case MultiVar::kDouble:
        VEK_FAIL_COND_V(!ParseReal(args, &d), 0, "console variable '%s': '%s' is not a number",
                        entry.name, args);
        break;
      // Chars and bools are typed as numbers too: "65" sets a char to 'A' (in ASCII), while "true"
      // is refused for a bool.
      default:
        VEK_FAIL_COND_V(!ParseInteger(args, &i), 0,
                        "console variable '%s': '%s' is not a number", entry.name, args);
        break;
    }
    // Numbers are clamped before the narrowing cast. A short with the range 0 to 100 given "500"
    // becomes 100; with bounds beyond its type, "70000" becomes 32767.
    switch (v.type) {
      case MultiVar::kChar:
        *static_cast<char*>(v.pointer) =
            static_cast<char>(ClampInteger(i, v.minimum, v.maximum, CHAR_MIN, CHAR_MAX));
        break;
      case MultiVar::kBool:
        *static_cast<bool*>(v.pointer) = i != 0;
        break;
      case MultiVar::kShort:
        *static_cast<int16_t*>(v.pointer) =
            static_cast<int16_t>(ClampInteger(i, v.minimum, v.maximum, INT16_MIN, INT16_MAX));
        break;
      case MultiVar::kInt:
        *static_cast<int32_t*>(v.pointer) =
            static_cast<int32_t>(ClampInteger(i, v.minimum, v.maximum, INT32_MIN, INT32_MAX));
        break;
      case MultiVar::kFloat:
        *static_cast<float*>(v.pointer) =
            static_cast<float>(ClampReal(d, v.minimum, v.maximum, FLT_MAX));
        break;
      case MultiVar::kDouble:
        *static_cast<double*>(v.pointer) = ClampReal(d, v.minimum, v.maximum, DBL_MAX);
        break;
    }
    return 1;
  }

  // Without a console there is nothing to print, but a bool must still go on to be toggled. The
  // other cases below may therefore use console unchecked.
  if (!console && v.type != MultiVar::kBool) return 1;
  switch (v.type) {
    case MultiVar::kChar:
      console->Printf("%s = %c", entry.name, *static_cast<char*>(v.pointer));
      break;
    case MultiVar::kBool: {
      bool* b = static_cast<bool*>(v.pointer);
      *b = !*b;
      if (console) console->Printf("%s = %i", entry.name, int(*b));
      break;
    }
    case MultiVar::kShort:
      console->Printf("%s = %i", entry.name, int(*static_cast<int16_t*>(v.pointer)));
      break;
    case MultiVar::kInt:
      console->Printf("%s = %i", entry.name, *static_cast<int32_t*>(v.pointer));
      break;
    case MultiVar::kFloat:
      console->Printf("%s = %f", entry.name, double(*static_cast<float*>(v.pointer)));
      break;
    case MultiVar::kDouble:
      console->Printf("%s = %f", entry.name, *static_cast<double*>(v.pointer));
      break;
    case MultiVar::kString: {
      // Shown within its capacity even if the game left it unterminated.
      const char* s = static_cast<const char*>(v.pointer);
      console->Printf("%s = %.*s", entry.name, int(strnlen(s, v.capacity)), s);
      break;
    }
  }
  return 1;
}

// ---- Test scoping

VuvCommandConsole::ScopedTree::ScopedTree()
    : mSavedRoot(sRootNode),
      mSavedPosition(sListPosition),
      mSavedKeyCount(sKeyCount),
      mSavedKeys(new KeyBinding[kMaxKeys]),
      mSavedKeyTable(new KeyBinding*[256]) {
  std::copy(sKeys, sKeys + kMaxKeys, mSavedKeys.get());
  std::copy(sKeyTable, sKeyTable + 256, mSavedKeyTable.get());
  // The previous tree is only detached, not deleted; the destructor puts it back. Scopes must
  // close in the reverse order of opening. The hardware query is not part of the saved state.
  sRootNode = nullptr;
  sListPosition = 0;
  sKeyCount = 0;
  std::fill(sKeys, sKeys + kMaxKeys, KeyBinding{});
  std::fill(sKeyTable, sKeyTable + 256, nullptr);
}

VuvCommandConsole::ScopedTree::~ScopedTree() {
  // Frees what was registered inside the scope, so pointers to those directories and entries end
  // here.
  delete sRootNode;
  sRootNode = mSavedRoot;
  sListPosition = mSavedPosition;
  sKeyCount = mSavedKeyCount;
  // The bindings return to their old slots, which makes the restored table's pointers into sKeys
  // correct again.
  std::copy(mSavedKeys.get(), mSavedKeys.get() + kMaxKeys, sKeys);
  std::copy(mSavedKeyTable.get(), mSavedKeyTable.get() + 256, sKeyTable);
}

// ---- Hardware

void VuvCommandConsole::SetHardwareQuery(HardwareQuery query) { sHardwareQuery = query; }
bool VuvCommandConsole::HasHardwareQuery() { return sHardwareQuery != nullptr; }

int DumpHardware(VuvConsoleOutput* console, uint32_t, const char*) {
  VuvCommandConsole::HardwareInfo info;
  // Without a query the lines below print the values info was constructed with.
  if (VuvCommandConsole::sHardwareQuery) VuvCommandConsole::sHardwareQuery(&info);
  if (!console) return 1;
  console->Printf("Vendor Id 0x%X\n", info.vendorId);
  console->Printf("Device Id 0x%X\n", info.deviceId);
  if (info.athlon) {
    console->Printf("Processor Speed %d Mhz (Athlon ~%d Mhz)\n", info.processorMhz,
                    info.athlonMhz);
  } else {
    console->Printf("Processor Speed %d Mhz\n", info.processorMhz);
  }
  return 1;
}

namespace {
// Registers during static initialisation; the path is lower-cased, so the entry is "hardware" in
// the root directory.
VuvCommandConsole sHardwareCommand("Hardware", &DumpHardware);
}  // namespace

// ---- Text terminal

namespace {
std::unique_ptr<TTYCell[]> sTTY;
uint32_t sTTYColor = 0;
}  // namespace

bool TTYInit(int width, int height) {
  // A refused size leaves the present buffer and colour as they were.
  VEK_FAIL_COND_V(width < 1 || height < 1 || width > 1024 || height > 1024, false,
                  "text terminal of %d x %d cells refused", width, height);
  // Replaces and frees the earlier buffer, so pointers obtained from TTYBuffer before this call
  // become invalid.
  sTTY.reset(new TTYCell[size_t(width) * size_t(height)]());
  // Puts a line feed (10) in the first cell of each row: with 80 x 25 cells, at indexes 0, 80 and
  // so on up to 1920.
  for (int row = 0; row < height; ++row) sTTY[size_t(row) * size_t(width)].character = 10;
  sTTYColor = 0xFFFFFFFFu;
  return true;
}

// Null until a TTYInit has succeeded; the buffer stays owned here.
const TTYCell* TTYBuffer() { return sTTY.get(); }
uint32_t TTYColor() { return sTTYColor; }
