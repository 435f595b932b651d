/*
 * Cuts a private copy of the line into tokens in place by writing terminators over separators and
 * closing quotes, then collects pointers to the pieces.
 */
#include "app/detail/CommandLineTokenizer.h"

#include <cstring>

#include "core/VekError.h"

namespace {

bool IsSeparator(char c) { return c == ' ' || c == ','; }

}  // namespace

void CommandLineTokenizer::Split(const char* programName, const char* line) {
  mProgramName.assign(programName ? programName : "");
  if (mProgramName.size() > kProgramNameMax) mProgramName.resize(kProgramNameMax);

  const size_t n = line ? std::strlen(line) : 0;
  mLine.assign(line, line + n);
  // This extra byte gives a token that ends at n a place for its terminator. The buffer must not
  // grow after this, because argv points into it.
  mLine.push_back('\0');
  char* p = mLine.data();

  mArgv.clear();
  mArgv.push_back(mProgramName.c_str());

  size_t i = 0;
  while (i < n && IsSeparator(p[i])) ++i;

  int tooLong = 0;  // tokens that end past kLineMax
  int tooMany = 0;  // tokens past kTokenMax
  while (i < n) {
    size_t start;
    size_t end;
    // Only a leading quote groups words: "b c" is one token, while x="b c" splits at the blank
    // into two.
    if (p[i] == '"') {
      start = i + 1;
      size_t j = start;
      while (j < n && p[j] != '"') {
        if (p[j] == '\\' && j + 1 < n && p[j + 1] == '"') {
          // Overwriting both characters keeps the length, so later offsets still hold.
          p[j] = '_';
          p[j + 1] = '_';
          j += 2;
        } else {
          ++j;
        }
      }
      end = j;
    } else {
      start = i;
      size_t j = i;
      while (j < n && !IsSeparator(p[j])) ++j;
      end = j;
    }
    p[end] = '\0';  // the closing quote, the separator, or the terminator already there
    i = end < n ? end + 1 : n;
    while (i < n && IsSeparator(p[i])) ++i;

    if (end > kLineMax || tooLong > 0) {
      // Later tokens end further on still, so they are dropped too.
      ++tooLong;
    } else if (static_cast<int>(mArgv.size()) - 1 >= kTokenMax) {
      ++tooMany;
    } else {
      mArgv.push_back(p + start);
    }
  }
  mArgv.push_back(nullptr);

  if (tooLong > 0) {
    VEK_WARN("command line is longer than %zu characters: the last %d argument(s) are dropped",
             kLineMax, tooLong);
  }
  if (tooMany > 0) {
    VEK_WARN("command line has more than %d arguments: %d argument(s) are dropped", kTokenMax,
             tooMany);
  }
}
