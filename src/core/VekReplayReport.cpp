/*
 * Collects replay problems in one process-wide list and words each as a sentence. Add stamps an
 * entry with the state name current at that moment, so SetState must come before the entries it is
 * to label. Describe works from the entry alone, and Reset empties both the list and the name.
 */
#include "core/VekReplayReport.h"

#include <cstdio>

namespace {

std::vector<VekReplayReport::Entry> sEntries;
std::string sState;

// "values_f_3.dat" of a path: the stream's letter is the one after the first '_'.
std::string FileName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void VekReplayReport::SetState(const char* name) { sState = name ? name : ""; }
const std::string& VekReplayReport::State() { return sState; }

void VekReplayReport::Add(Kind kind, const std::string& file, int record) {
  // The name is copied, so a later SetState leaves earlier entries as they were.
  sEntries.push_back({kind, file, sState, record});
}

// This is the live list: an Add can reallocate it and invalidate references to its entries.
const std::vector<VekReplayReport::Entry>& VekReplayReport::Entries() { return sEntries; }

std::string VekReplayReport::Describe(const Entry& entry) {
  const std::string name = FileName(entry.file);
  const std::string where = entry.state.empty() ? "" : " (in the " + entry.state + ")";
  // Holds just the fixed wording and the number; the path, whose length is not bounded, is joined
  // as a string.
  char text[256];
  switch (entry.kind) {
    case Kind::kMismatch: {
      const size_t underscore = name.find('_');
      // In "values_f_3.dat" the underscore is at 6, so name[7] gives 'f'; a name that ends at its
      // first '_' gives '?'.
      const char letter = underscore + 1 < name.size() ? name[underscore + 1] : '?';
      std::snprintf(text, sizeof text, "value check %c: first mismatch at record %d of ", letter,
                    entry.record);
      return text + entry.file + where;
    }
    case Kind::kMissing:
      return "the recording " + entry.file + " is missing: nothing to compare" + where;
    case Kind::kOtherFormat:
      return "the recording " + entry.file +
             " was written by another build of the program, in another layout: it is not replayed" + where;
    case Kind::kBadFlag:
      std::snprintf(text, sizeof text,
                    " holds a flag at record %d that is neither 0 nor 1: it is damaged and not replayed further",
                    entry.record);
      return "the recording " + entry.file + text + where;
    case Kind::kBadNumber:
      std::snprintf(text, sizeof text,
                    " holds a number at record %d that is not finite: it is damaged and not replayed further",
                    entry.record);
      return "the recording " + entry.file + text + where;
    case Kind::kCut:
      std::snprintf(text, sizeof text, " ends at record %d, before the replay does: it is cut short",
                    entry.record);
      return "the recording " + entry.file + text + where;
  }
  // Reached when the kind matches no case; the entry still names its file.
  return entry.file;
}

void VekReplayReport::Reset() {
  sEntries.clear();
  sState.clear();
}
