#pragma once
// CommandLineTokenizer: splits one command-line text into an argument vector.
//
// Tokens are separated by blanks and commas. A token that starts with a double quote runs to
// the next double quote that does not follow a backslash; each backslash-quote pair inside
// it becomes two underscores. argv[0] is the program name (at most kProgramNameMax
// characters); the tokens follow, and the entry after the last one is null.
//
// The line is read up to kLineMax characters and at most kTokenMax tokens are kept. A token
// that crosses the length limit is dropped whole rather than cut, so that no option or value
// is shortened into another one; dropped tokens are reported by count only (their text may
// be a password).
//
// The vector points into the tokenizer's own copies: valid until the next Split or the
// tokenizer's destruction.

#include <cstddef>
#include <string>
#include <vector>

class CommandLineTokenizer {
 public:
  static constexpr size_t kProgramNameMax = 254;
  static constexpr size_t kLineMax = 2046;
  static constexpr int kTokenMax = 255;

  // Null program name or line are taken as empty.
  void Split(const char* programName, const char* line);

  // Number of entries, argv[0] included (at least 1 after Split).
  int Count() const { return static_cast<int>(mArgv.size()) - 1; }
  const char* const* Argv() const { return mArgv.data(); }

 private:
  std::string mProgramName;
  std::vector<char> mLine;
  std::vector<const char*> mArgv{nullptr};
};
