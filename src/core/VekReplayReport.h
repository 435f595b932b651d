#pragma once
// VekReplayReport: what a playback found wrong with its recording. The journal and the value
// checks add an entry when a value check parts from the recording, when a recording file a
// playback asks for is missing or written in another layout, and when one ends before the
// replay does (cut short: a played-back run reads exactly what its recording wrote, so running
// out is never the ordinary end). The program reads the entries when the replay ends and says each, naming
// the file and the game state it happened in; a replay with any entry has failed.
//
// The game state's name ("shell", "mission demo") is set by the program at each state's
// set-up. Main thread only.

#include <string>
#include <vector>

class VekReplayReport {
 public:
  enum class Kind {
    kMismatch,  // a value check differed from the recorded value
    kMissing,   // the recording file could not be opened
    kCut,       // the recording file ended before the replay
    kOtherFormat,  // the recording file was written in another layout (another build's)
    kBadFlag,      // the recording file holds a flag's byte that is neither 0 nor 1
    kBadNumber,    // the recording file holds a number that is not finite
  };
  struct Entry {
    Kind kind;
    std::string file;   // the recording file's path
    std::string state;  // the game state's name when it happened
    int record;         // the record where it happened (the mismatch, the first one missing)
  };

  static void SetState(const char* name);
  static const std::string& State();

  static void Add(Kind kind, const std::string& file, int record);
  static const std::vector<Entry>& Entries();
  // The entry as one line: "value check f: first mismatch at record 12 of <file> (in the
  // shell)", "<file> is missing: nothing to compare (in the shell)", ...
  static std::string Describe(const Entry& entry);

  // Program start: no entry, no state name. For tests and tools.
  static void Reset();
};
