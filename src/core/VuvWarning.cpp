/*
 * Filters reports by severity and writes each as a formatted line to up to four destinations: a
 * console callback, the trace on standard error, a numbered log file and an external callback. A
 * report takes two steps that share static state: SetLogData stores the severity and source
 * position, then LogMessage builds the text and offers it to each destination in turn.
 * SetLogFolder has to run before Init, which picks the log file name, and SetDestination opens
 * that file once its bit is asked for. Shutdown closes the file and clears most of the state.
 */
#include "core/VuvWarning.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/VekFile.h"

// Indexed directly by severity, so the order must follow the severity constants; SeverityName
// guards the range.
const char* const VuvWarning::kapcSERVERITYLONG[kSeverityCount] = {
    "VERBOSE", "INFORM ", "WARNING", "ERROR", "BUG", "FATAL"};
const char* const VuvWarning::kapcSERVERITYSHORT[kSeverityCount] = {"*", "?", "#", "$", "%", "!"};

namespace {

constexpr const char* kNull = "[NULL]";
constexpr int kDestinationCount = 4;

// The state one report shares between SetLogData, LogMessage and Format. Entry n of formats and
// thresholds belongs to the destination whose mask bit is 1 << n. The file, date and time pointers
// are borrowed, so the strings must outlive every line that is formatted from them.
struct WarningState {
  uint32_t severity = 0;
  const char* file = nullptr;
  int line = 0;
  const char* date = nullptr;
  const char* time = nullptr;
  uint32_t minimumSeverity = 0;
  uint32_t destinations = 0;
  uint32_t formats[kDestinationCount] = {};
  uint32_t thresholds[kDestinationCount] = {};
  char logFileName[VuvWarning::kLogPathSize] = {};
  VuvWarning::Sink consoleSink = nullptr;
  void* consoleUser = nullptr;
  VuvWarning::Sink externalSink = nullptr;
  void* externalUser = nullptr;
};

WarningState s;
VekFile sLogFile;
bool sLogFileFailed = false;  // said once on standard error
// A run's log file takes lines up to this many bytes; one line then says the bound was met and
// later lines reach the other destinations only.
constexpr uint64_t kLogFileBound = 32ull << 20;
uint64_t sLogFileBytes = 0;   // written to this run's log file
bool sLogFileFull = false;    // the bound is met: nothing more is written
char sLogFolder[VuvWarning::kLogPathSize];
char sLastTrace[1024];
char sContext[256];       // see SetContext; empty when none
// How many leading characters of sContext identify it; SetContext keeps this within the string's
// length.
size_t sContextNamed = 0;
uint32_t sWarningCount = 0;  // see GetWarningCount; never reset

// Appends text to a bounded line buffer; returns the new length.
size_t Append(char* out, size_t size, size_t len, const char* text) {
  while (*text && len + 1 < size) out[len++] = *text++;
  // Callers pass len below size; the loops stop at size - 1, so the terminator fits even when the
  // text is cut.
  out[len] = 0;
  return len;
}

size_t AppendChar(char* out, size_t size, size_t len, char c, int count = 1) {
  for (int i = 0; i < count && len + 1 < size; ++i) out[len++] = c;
  out[len] = 0;
  return len;
}

const char* SeverityName(const char* const* table, uint32_t severity) {
  return severity < VuvWarning::kSeverityCount ? table[severity] : "?";
}

// The report's text, after the context (see SetContext) when it is a warning or worse.
void FormatMessage(char (&message)[VuvWarning::kMessageSize], const char* format,
                   va_list args) {
  std::vsnprintf(message, sizeof message, format, args);
  // A message that already starts with the named part of the context is left as it is. With
  // context "a.txt" and named 5, "a.txt missing" stays unchanged while "missing" becomes "a.txt:
  // missing". A named length of 0 turns the comparison off, so the prefix is always added.
  if (sContext[0] && s.severity >= VuvWarning::kWarning &&
      (sContextNamed == 0 || std::strncmp(message, sContext, sContextNamed) != 0)) {
    // The prefix shifts the text, so the result is built in a second buffer; a message that no
    // longer fits loses its end.
    char prefixed[VuvWarning::kMessageSize];
    size_t length = Append(prefixed, sizeof prefixed, 0, sContext);
    length = Append(prefixed, sizeof prefixed, length, ": ");
    Append(prefixed, sizeof prefixed, length, message);
    std::memcpy(message, prefixed, sizeof message);
  }
}

}  // namespace

void VuvWarning::Init() {
  s.minimumSeverity = kInform;
  s.severity = kBug;
  s.file = s.date = s.time = kNull;
  s.line = 0;
  s.destinations = kDestConsole | kDestTrace;
  for (int i = 0; i < kDestinationCount; ++i) {
    s.formats[i] = kFormatFile | kFormatLine | kFormatLongSeverity | kFormatMessage;
    s.thresholds[i] = kInform;
  }
  // The first free numbered log name; 99 is taken whether or not it exists.
  const char* slash = sLogFolder[0] && sLogFolder[std::strlen(sLogFolder) - 1] != '/' ? "/" : "";
  for (int n = 0; n <= 99; ++n) {
    // With the folder "logs" and log0.log and log1.log already there, the loop stops at
    // logs/log2.log. The name is only chosen here; nothing is created until SetDestination.
    int length = std::snprintf(s.logFileName, sizeof s.logFileName, "%s%s%s%d.%s", sLogFolder,
                               slash, "log", n, "log");
    if (length < 0 || size_t(length) >= sizeof s.logFileName) {
      s.logFileName[0] = 0;  // a cut path would name another file: no log file
      break;
    }
    if (!VekFile::Exists(s.logFileName)) break;
  }
}

void VuvWarning::SetLogFolder(const char* folder) {
  // The search is bounded by the array, so a result equal to its size means no terminator was
  // found in time and the folder cannot be held.
  size_t length = folder ? strnlen(folder, sizeof sLogFolder) : 0;
  if (length >= sizeof sLogFolder) length = 0;  // too long to hold: the current folder
  std::memcpy(sLogFolder, folder ? folder : "", length);
  sLogFolder[length] = 0;
}

void VuvWarning::Shutdown() {
  sLogFile.Close();
  sLogFileFailed = false;
  sLogFileBytes = 0;
  sLogFileFull = false;
  // The console sink outlives the reset, while the external sink is dropped with the rest.
  // Destinations become 0, so later messages go nowhere until Init or SetDestination runs again.
  Sink consoleSink = s.consoleSink;
  void* consoleUser = s.consoleUser;
  s = WarningState{};
  sContext[0] = 0;
  sContextNamed = 0;
  s.consoleSink = consoleSink;
  s.consoleUser = consoleUser;
}

// The values stay in force for every following message until the next call. A null file also
// discards the line, date and time given with it.
void VuvWarning::SetLogData(uint32_t severity, const char* file, int line, const char* date,
                            const char* time) {
  s.severity = severity;
  if (!file) {
    s.file = s.date = s.time = kNull;
    s.line = 0;
    return;
  }
  s.file = file;
  s.line = line;
  s.date = date ? date : kNull;
  s.time = time ? time : kNull;
}

// Builds the fields in a fixed order, whatever the order of the format bits, and returns the
// length without the terminator. Text that does not fit is cut silently.
int VuvWarning::Format(char* out, size_t outSize, const char* message, uint32_t format,
                       char separator) {
  if (!out || outSize == 0) return 0;
  size_t len = 0;
  out[0] = 0;
  if (format & kFormatFile) {
    const char* file = s.file ? s.file : kNull;
    len = Append(out, outSize, len, file);
    // Pads names to 16 columns: an 8-character name gets 8 spaces, and a longer one is kept whole
    // and pushes the rest right.
    int pad = 16 - static_cast<int>(std::strlen(file));
    if (pad > 0) len = AppendChar(out, outSize, len, ' ', pad);
  }
  if (format & kFormatLine) {
    char number[16];
    int digits = std::snprintf(number, sizeof number, "%d", s.line);
    len = AppendChar(out, outSize, len, '(');
    len = Append(out, outSize, len, number);
    len = Append(out, outSize, len, ") :");
    if (digits < 5) len = AppendChar(out, outSize, len, ' ', 5 - digits);
  }
  if (format & kFormatShortSeverity) {
    len = AppendChar(out, outSize, len, '[');
    len = Append(out, outSize, len, SeverityName(kapcSERVERITYSHORT, s.severity));
    len = AppendChar(out, outSize, len, ']');
  }
  if (format & kFormatLongSeverity) {
    len = AppendChar(out, outSize, len, '[');
    len = Append(out, outSize, len, SeverityName(kapcSERVERITYLONG, s.severity));
    len = AppendChar(out, outSize, len, ']');
  }
  if (format & kFormatTime) {
    len = AppendChar(out, outSize, len, separator);
    len = Append(out, outSize, len, s.time ? s.time : kNull);
  }
  if (format & kFormatDate) {
    len = AppendChar(out, outSize, len, separator);
    len = Append(out, outSize, len, s.date ? s.date : kNull);
  }
  if ((format & kFormatMessage) && message) len = Append(out, outSize, len, message);
  return static_cast<int>(len);
}

void VuvWarning::LogMessage(const char* format, ...) {
  // Counted before any filtering, so a warning that no destination shows still raises the count.
  if (s.severity >= kWarning) ++sWarningCount;
  if (s.severity < s.minimumSeverity || !format) return;
  char message[kMessageSize] = {};
  va_list args;
  va_start(args, format);
  FormatMessage(message, format, args);
  va_end(args);

  char line[kLineSize];
  for (int slot = 0; slot < kDestinationCount; ++slot) {
    uint32_t bit = 1u << slot;
    if (!(s.destinations & bit) || s.severity < s.thresholds[slot]) continue;
    // Formatted anew for each slot, because every destination has its own set of fields.
    Format(line, sizeof line, message, s.formats[slot], '|');
    switch (bit) {
      case kDestConsole:
        if (s.consoleSink) s.consoleSink(s.consoleUser, s.severity, line);
        break;
      case kDestTrace:
        // The line is passed as an argument, not as the format, so percent signs in a message are
        // printed as they are.
        VekTraceP("%s\n", line);
        break;
      case kDestLogFile:
        // Each line reaches the file as it is logged: after a crash or a kill the log holds
        // everything up to it.
        if (sLogFile.IsOpen() && !sLogFileFull) {
          // A run that logs without end (a script that prints every frame) stops filling the
          // disk at the bound.
          const size_t length = std::strlen(line) + 2;
          // The length includes the two line-end bytes, so a 100-character line costs 102.
          // Checking before the write keeps counted lines within the bound; only the closing
          // notice may go past it.
          if (sLogFileBytes + length > kLogFileBound) {
            static_assert(kLogFileBound == 32ull << 20, "the line below names the bound");
            sLogFileFull = true;
            sLogFile.WriteString("The log file reached its bound of 32 MB: later lines are not written here");
            sLogFile.WriteString("\r\n");
            sLogFile.Flush();
            VekTraceP("The log file %s reached its bound of 32 MB: later lines are not written there\n",
                      s.logFileName);
            // Leaves only the switch, so the external destination still gets this line.
            break;
          }
          sLogFileBytes += length;
          sLogFile.WriteString(line);
          sLogFile.WriteString("\r\n");
          // The failure is traced once, but later lines are still attempted. IsLogFileWritten
          // reports false from then on.
          if (!sLogFile.Flush() && !sLogFileFailed) {
            sLogFileFailed = true;
            VekTraceP("The log file %s cannot be written (is the disk full?): later lines are "
                      "lost\n",
                      s.logFileName);
          }
        }
        break;
      case kDestExternal:
        if (s.externalSink) s.externalSink(s.externalUser, s.severity, line);
        break;
    }
  }
}

void VuvWarning::SetContext(const char* context, size_t named) {
  std::snprintf(sContext, sizeof sContext, "%s", context ? context : "");
  sContextNamed = std::min(named, std::strlen(sContext));
}

const char* VuvWarning::GetContext() { return sContext; }

uint32_t VuvWarning::GetWarningCount() { return sWarningCount; }

VuvWarning::ContextScope::ContextScope(const char* context, size_t named)
    : mPreviousNamed(sContextNamed) {
  // The text has to be copied because SetContext overwrites the shared buffer. Scopes must end in
  // reverse order of their creation, or the wrong context comes back.
  std::memcpy(mPrevious, sContext, sizeof mPrevious);
  SetContext(context, named);
}

VuvWarning::ContextScope::~ContextScope() { SetContext(mPrevious, mPreviousNamed); }

void VuvWarning::SetDestination(uint32_t mask) {
  s.destinations = mask;
  // The file is opened once and stays open when the bit is cleared, so setting the bit again
  // continues the same file and its byte count.
  if ((mask & kDestLogFile) && s.logFileName[0] && !sLogFile.IsOpen()) {
    sLogFileFailed = false;
    sLogFileBytes = 0;
    sLogFileFull = false;
    if (!sLogFile.OpenCreate(s.logFileName)) {
      VekTraceP("Cannot open log file name %s\n", s.logFileName);
    }
  }
}

uint32_t VuvWarning::GetDestination() { return s.destinations; }

void VuvWarning::SetSeverityToDestination(uint32_t severity, uint32_t mask) {
  // The overall minimum is only ever lowered here. LogMessage tests it before the slot thresholds,
  // so a higher minimum would hide messages this destination now accepts.
  if (severity < s.minimumSeverity) s.minimumSeverity = severity;
  for (int slot = 0; slot < kDestinationCount; ++slot) {
    if (mask & (1u << slot)) s.thresholds[slot] = severity;
  }
}

void VuvWarning::DialogBoxMessage(const char* format, ...) {
  char message[kMessageSize] = {};
  va_list args;
  va_start(args, format);
  FormatMessage(message, format, args);
  va_end(args);
}

void VuvWarning::SetConsoleSink(Sink sink, void* user) {
  s.consoleSink = sink;
  s.consoleUser = user;
}

bool VuvWarning::HasConsoleSink() { return s.consoleSink != nullptr; }
bool VuvWarning::HasExternalSink() { return s.externalSink != nullptr; }

void VuvWarning::SetExternalSink(Sink sink, void* user) {
  s.externalSink = sink;
  s.externalUser = user;
}

const char* VuvWarning::GetLogFileName() { return s.logFileName; }

bool VuvWarning::IsLogFileWritten() { return sLogFile.IsOpen() && !sLogFileFailed; }

const char* VuvWarning::BuildDate() { return __DATE__; }
const char* VuvWarning::BuildTime() { return __TIME__; }

// Keeps the last text for VekTraceLast, cut to 1023 characters, and prints that same cut text.
// Each call overwrites the buffer, so a pointer from VekTraceLast shows the newest trace.
void VekTraceP(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(sLastTrace, sizeof sLastTrace, format, args);
  va_end(args);
  std::fputs(sLastTrace, stderr);
}

const char* VekTraceLast() { return sLastTrace; }
