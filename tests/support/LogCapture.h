#pragma once
// Captures the warnings a test expects instead of printing them: while a LogCapture lives,
// VuvWarning reports go only to its list (the other destinations are switched off).

#include <string>
#include <vector>

#include "core/VuvWarning.h"

class LogCapture {
 public:
  struct Entry {
    uint32_t severity;
    std::string line;
  };

  LogCapture() {
    VuvWarning::Init();
    mSavedMask = VuvWarning::GetDestination();
    VuvWarning::SetExternalSink(&LogCapture::Record, this);
    VuvWarning::SetDestination(VuvWarning::kDestExternal);
  }
  ~LogCapture() {
    VuvWarning::SetExternalSink(nullptr, nullptr);
    VuvWarning::SetDestination(mSavedMask);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<Entry>& Entries() const { return mEntries; }
  size_t Count() const { return mEntries.size(); }
  void Clear() { mEntries.clear(); }

  // True when some captured line contains the text.
  bool Contains(const std::string& text) const {
    for (const Entry& e : mEntries) {
      if (e.line.find(text) != std::string::npos) return true;
    }
    return false;
  }
  // The severity of the first captured line that contains the text; -1 when none does.
  int SeverityOf(const std::string& text) const {
    for (const Entry& e : mEntries) {
      if (e.line.find(text) != std::string::npos) return int(e.severity);
    }
    return -1;
  }
  // How many captured lines contain the text.
  int CountOf(const std::string& text) const {
    int n = 0;
    for (const Entry& e : mEntries) n += e.line.find(text) != std::string::npos ? 1 : 0;
    return n;
  }

 private:
  static void Record(void* user, uint32_t severity, const char* line) {
    static_cast<LogCapture*>(user)->mEntries.push_back({severity, line});
  }

  std::vector<Entry> mEntries;
  uint32_t mSavedMask = 0;
};
