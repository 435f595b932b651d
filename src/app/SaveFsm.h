#pragma once
// SaveFsm: every save-device operation of the game as one state machine: the device check at
// start-up, the checks before an operation (device present, formatted, enough space and
// files), and a queue of up to five file operations (load, save, delete), each a chain of
// states that opens, writes or reads, and closes one file through the save device. Every
// question or failure is shown in one popup whose answer comes back through InputAccept.
//
// A file is a 4-byte check word (CRC-32 of the data, start value 0, least significant byte
// first) followed by the data. A load reads into scratch memory and copies into the
// caller's buffer only when the check word matches, so a damaged file never reaches the
// caller's data.
//
// The queue is worked from its last entry to its first. There is one instance, owned by the
// save manager. Main thread only.

#include <cstdint>
#include <vector>

#include "ai/Fsm.h"
#include "app/SaveDevice.h"

enum SaveFsmQueueOp : int32_t { kSaveFsmLoad = 0, kSaveFsmSave = 1, kSaveFsmDelete = 2 };

class SaveFsm : public Fsm {
 public:
  enum State : int32_t {
    kStateStart = 1,
    kStateIdle = 2,
    kStateSucceeded = 3,
    kStateFailed = 4,
    kStateInitialCheck = 5,
    kStateCheckForSaves = 6,
    kStateInitialPrompt = 7,
    kStatePreOp = 8,
    kStatePreOpPrompt = 9,
    kStateFileCheck = 11,
    kStateFormatQuestion = 12,
    kStateFormat = 13,
    kStateSaveEntry = 14,
    kStateCreate = 16,
    kStateOpenForWriting = 17,
    kStateWriteCheckWord = 18,
    kStateWriteData = 19,
    kStateCloseWritten = 20,
    kStateWriteError = 21,
    kStateDeviceFull = 22,
    kStateLoadEntry = 23,
    kStateOpenForReading = 24,
    kStateReadCheckWord = 25,
    kStateReadData = 26,
    kStateCloseRead = 27,
    kStateReadError = 28,
    kStateDeleteEntry = 29,
    kStateDeleteError = 30,
    kStateNextEntry = 31,
  };

  static constexpr int kQueueSize = 5;
  static constexpr int kQueueNameUnits = 66;
  static constexpr int kMessageUnits = 400;
  static constexpr int kLabelUnits = 100;
  static constexpr uint8_t kButtonA = 1, kButtonB = 2, kButtonC = 4;

  // Shows (show true) or hides the popup; the texts, mask and default button are read from
  // the machine. The default handler drives the interface popup.
  using PopupHandler = void (*)(void* user, const SaveFsm& fsm, bool show);
  static void SetPopupHandler(PopupHandler handler, void* user);
  static bool HasPopupHandler();

  SaveFsm();

  void Init() { mDevice.InitSaveSystem(); }
  void StartInitialMemcardCheck() { SetNextState(kStateInitialCheck); }
  void StartPreOp(bool allowFormat, unsigned bytesNeeded, unsigned filesNeeded,
                  const uint16_t* name, bool quiet, bool skipFileCheck, bool offerFreeSpace);
  // Appends an entry; a full queue, or a name longer than an entry holds, is refused.
  // data must stay valid (size bytes) until the machine is done.
  void QueueFile(const uint16_t* name, void* data, unsigned size, int type, SaveFsmQueueOp op);
  void EmptyQueue() { mQueueCount = 0; }
  void ProcessQueuedFiles() { SetNextState(kStateNextEntry); }
  bool InputAccept(int answer);

  SaveFile* GetNextFile() { return mDevice.GetNextFile(); }
  void ResetFileIterator() { mDevice.ResetFileIterator(); }
  bool IsDeviceInsertted() const { return mDevice.GetStatus() != SaveDevice::kStatusNoDevice; }
  bool CheckMemoryCardMark() const { return mDevice.CheckMemoryCardMark(); }
  void MarkMemoryCard() { mDevice.MarkMemoryCard(); }

  bool IsDone() const override;
  bool GetSuccess() const { return mCurrentState == kStateSucceeded; }
  // A question is on screen and has no answer yet.
  bool IsWaitingForAnswer() const { return mQuestionOpen && mAnswer == -1; }

  int GetQueueCount() const { return mQueueCount; }
  SaveDevice& GetDevice() { return mDevice; }
  // The popup as it stands: message, its text key, button labels, mask, default button.
  const uint16_t* GetMessage() const { return mMessage; }
  const char* GetMessageKey() const { return mMessageKey; }
  const uint16_t* GetButtonLabel(int i) const { return mLabels[i]; }
  uint8_t GetButtonMask() const { return mButtonMask; }
  uint8_t GetDefaultButton() const { return mDefaultButton; }
  bool IsPopupShown() const { return mPopupShown; }

 protected:
  void EnterState() override;
  void ExitState() override {}
  void UpdateState(float dt) override;

 private:
  struct QueueEntry {
    uint16_t name[kQueueNameUnits];
    void* data;
    uint32_t size;
    int32_t type;
    SaveFsmQueueOp op;
  };

  QueueEntry& Entry() { return mQueue[mQueueCount - 1]; }
  // The message: the localized text of key, formatted with the arguments whose conversion
  // letters `given` lists in order ("sd": a wide string, then an int).
  void SetMessage(const char* key, const char* given, ...);
  // Button labels (text keys, null for none), the mask and the default button.
  void SetButtons(const char* labelA, const char* labelB, const char* labelC, uint8_t mask,
                  uint8_t defaultButton);
  // A message with one "OK" button B, the default.
  void SetNotice(const char* key);
  // Progress text without buttons, shown at once.
  void ShowProgress(const char* key);
  // Answer -1 and show: the popup waits for InputAccept.
  void Ask();
  bool Answered() const { return mAnswer != -1; }
  void ShowPopup(bool show);
  void FinishEntry();
  void FailAndEmpty();
  void SetFormatFailure();

  SaveDevice mDevice;
  uint8_t mCheckWord[4] = {};
  SaveFile* mCurrentFile = nullptr;
  int32_t mQueueCount = 0;
  QueueEntry mQueue[kQueueSize] = {};
  uint16_t mMessage[kMessageUnits] = {};
  uint16_t mLabels[3][kLabelUnits] = {};
  const char* mMessageKey = "";
  uint8_t mButtonMask = 0;
  uint8_t mDefaultButton = 0;
  int32_t mAnswer = -1;
  uint32_t mMessageNumber = 0;
  bool mSpaceWarning = false;
  bool mAllowFormat = false;
  uint32_t mBytesNeeded = 0;
  uint32_t mFilesNeeded = 0;
  uint16_t mPreOpName[kQueueNameUnits] = {};
  bool mQuiet = false;
  bool mSkipFileCheck = false;
  bool mOfferFreeSpace = false;
  bool mWriteFailed = false;
  bool mReadFailed = false;

  bool mQuestionOpen = false;
  bool mPopupShown = false;
  std::vector<uint8_t> mScratch;  // a loaded file's data until its check word matched
};
