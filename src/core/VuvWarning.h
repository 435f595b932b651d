#pragma once
// VuvWarning: the engine's diagnostic channel. A report states a severity and its source
// position (SetLogData), then passes a printf-style message (LogMessage); the message is
// formatted into one line per enabled destination: the on-screen console, the trace
// channel (standard error here, with the last text kept), a numbered log file
// ("log0.log", "log1.log", ... in the log folder), and an external sink slot that tests and
// tools attach to. Each destination takes the messages at or above its own threshold.
//
// All state is static. Main thread only: nothing here is locked.
// Use the VEK_WARNING family of macros (core/VekError.h) rather than calling SetLogData.

#include <cstddef>
#include <cstdint>

class VuvWarning {
 public:
  enum Severity : uint32_t {
    kVerbose = 0,
    kInform = 1,
    kWarning = 2,
    kError = 3,
    kBug = 4,
    kFatal = 5,
  };
  static constexpr uint32_t kSeverityCount = 6;

  // Destination bits; each has its own slot (0-3) in the format and threshold tables.
  enum Destination : uint32_t {
    kDestConsole = 1,
    kDestTrace = 2,
    kDestLogFile = 4,
    kDestExternal = 8,
  };

  // Format word bits, written in the order: file, line, short, long, time, date, message.
  enum FormatFlag : uint32_t {
    kFormatShortSeverity = 1,
    kFormatLongSeverity = 2,
    kFormatFile = 4,
    kFormatLine = 8,
    kFormatTime = 16,
    kFormatDate = 32,
    kFormatMessage = 64,
  };

  static constexpr size_t kLineSize = 512;     // a formatted line holds 511 characters
  static constexpr size_t kMessageSize = 1024; // a message holds 1,023 characters
  static constexpr size_t kLogPathSize = 4096;  // log folder and "logN.log"

  static const char* const kapcSERVERITYLONG[kSeverityCount];
  static const char* const kapcSERVERITYSHORT[kSeverityCount];

  // Defaults: minimum severity 1, destinations console and trace, every format word 78
  // (file, line, long severity, message), every threshold 1; picks the log file name.
  static void Init();

  // Stores severity and source position for the next message. A null file stores "[NULL]"
  // for file, date and time and line 0.
  static void SetLogData(uint32_t severity, const char* file, int line, const char* date,
                         const char* time);
  static void LogMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

  // Replaces the destination mask; with the log-file bit set, opens the log file once.
  static void SetDestination(uint32_t mask);
  static uint32_t GetDestination();
  // Lowers the minimum severity to `severity` when it is lower, and makes it the threshold
  // of each destination in the mask: a destination receives the messages of its threshold
  // and above.
  static void SetSeverityToDestination(uint32_t severity, uint32_t mask);

  // Writes the line for one destination into out (at most outSize - 1 characters and a NUL);
  // returns its length.
  static int Format(char* out, size_t outSize, const char* message, uint32_t format,
                    char separator);

  // Formats the message; this platform shows no dialog.
  static void DialogBoxMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

  // The on-screen console and the external slot are plain callbacks here: the console
  // installs itself when it exists; tests attach the external slot to capture reports.
  // `line` is the formatted line without a line end; valid only during the call.
  using Sink = void (*)(void* user, uint32_t severity, const char* line);
  static void SetConsoleSink(Sink sink, void* user);
  static void SetExternalSink(Sink sink, void* user);
  static bool HasConsoleSink();
  static bool HasExternalSink();

  // The folder the numbered log files go to (the application passes its state folder);
  // null or empty means the current folder. Read by the next Init.
  static void SetLogFolder(const char* folder);
  // The chosen log file's path; empty when the folder and name do not fit the buffer.
  static const char* GetLogFileName();
  // True while the log file is open and every line so far reached it.
  static bool IsLogFileWritten();
  // What is being read while a report comes, such as a level file and one of its chunks:
  // while set (non-null, not empty), a warning or worse reads "<context>: <message>", unless
  // the message already begins with the context's first `named` characters (a reader that
  // names its file itself). The text is copied. ContextScope sets it for a block and puts
  // back the one before.
  static void SetContext(const char* context, size_t named = 0);
  static const char* GetContext();
  class ContextScope {
   public:
    ContextScope(const char* context, size_t named);
    ~ContextScope();
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;

   private:
    char mPrevious[256];
    size_t mPreviousNamed;
  };

  // How many warnings or worse have been reported since the program started, whatever their
  // destinations: a caller compares two counts to learn whether something in between warned.
  static uint32_t GetWarningCount();

  // Closes the log file and returns every setting to its state before Init (all zero).
  static void Shutdown();

  // Compile stamp of the engine, passed with every report for the time and date flags.
  static const char* BuildDate();
  static const char* BuildTime();
};

// The trace channel: formats into a 1,024-byte buffer that keeps the last text, and writes
// it to standard error.
void VekTraceP(const char* format, ...) __attribute__((format(printf, 1, 2)));
const char* VekTraceLast();
