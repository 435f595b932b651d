/*
 * Works through a queue of loads, saves and deletions on the save device, one state at a time, and
 * shows progress and questions in a popup. EnterState does a state's opening work, such as
 * starting a device operation; UpdateState polls that operation or waits for an answer, and both
 * pick the next state with SetNextState. StartPreOp begins a separate check of device, space and
 * file count. kStateNextEntry sends each queued entry down its own chain, which ends in
 * FinishEntry or in an error prompt. mWriteFailed and mReadFailed carry an error across the
 * closing of the file.
 */
#include "app/SaveFsm.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/VekError.h"
#include "core/VekHash.h"
#include "core/VekNotBuilt.h"
#include "core/VekUnicode.h"
#include "core/VekValues.h"
#include "script/LuaHelper.h"
#include "ui/elements/LocalizeDB.h"
#include "ui/elements/VuvTextElement.h"

namespace {

// Handler and user pointer are shared by every SaveFsm; a null handler brings back the interface
// popup.
SaveFsm::PopupHandler sPopupHandler = nullptr;
void* sPopupUser = nullptr;

const uint16_t* Localize(const char* key) { return LocalizeDB::Find(VekHash(key), false); }

// The localized text of key formatted with the arguments into out (size units); `given` lists
// the arguments' conversion letters. A text that asks for other arguments (a language file's
// "%s" where none is passed) is shown as it stands: formatting it would read what was never
// passed.
void SafeLocalizeVSPrintf(uint16_t* out, unsigned size, const char* key, const char* given, va_list args) {
  const uint16_t* format = Localize(key);
  if (!format) {
    // A key without a text gives an empty message rather than an error.
    out[0] = 0;
    return;
  }
  if (!VekUnicode::FormatFits(format, given)) {
    VEK_WARN("save: the text \"%s\" asks for values other than its message's; shown unformatted", key);
    VekUnicode::ustrncpy(out, format, size - 1);
    return;
  }
  VekUnicode::uvsnprintf(out, size, format, args);
}

// A text element of the interface by its full name; null when missing or of another kind.
VuvTextElement* FindText(const char* name) {
  VuvInterfaceElement* element = VuvInterfaceElement::Find(name);
  // The cast is valid only for these two kinds, so the test has to come before it.
  return element && (element->IsText() || element->IsFlashyText())
             ? static_cast<VuvTextElement*>(element)
             : nullptr;
}

// The interface popup "Popup_LoadSave2": on showing, its title and button labels take the
// texts, the title and the buttons of the mask are made visible; the screen's script sizes its
// buttons and selects the default one on showing and on hiding alike; then the popup's group
// is shown or hidden. Missing elements are skipped.
void InterfacePopup(const SaveFsm& fsm, bool show) {
  static constexpr const char* kButtons[3] = {"Popup_LoadSave2.buttons.A",
                                              "Popup_LoadSave2.buttons.B",
                                              "Popup_LoadSave2.buttons.C"};
  if (show) {
    if (VuvTextElement* title = FindText("Popup_LoadSave2.title")) {
      title->SetText(fsm.GetMessage());
      title->mVisible = true;
    }
    for (int i = 0; i < 3; ++i) {
      char label[64];
      std::snprintf(label, sizeof label, "%s.label", kButtons[i]);
      if (VuvTextElement* text = FindText(label)) text->SetText(fsm.GetButtonLabel(i));
      if (VuvInterfaceElement* button = VuvInterfaceElement::Find(kButtons[i])) {
        // Button i follows bit i of the mask: a mask of 6 shows B and C and hides A.
        button->mVisible = (fsm.GetButtonMask() >> i) & 1;
      }
    }
  }
  if (lua_State* L = LuaHelper::GetLuaState()) {
    LuaHelper::CallGlobalProc(L, "Popup_LoadSave2_ResizeButtons");
    LuaHelper::CallGlobalProc(L, "Popup_LoadSave2_SelectButton",
                              static_cast<float>(fsm.GetDefaultButton()));
  }
  if (VuvInterfaceElement* popup = VuvInterfaceElement::Find("Popup_LoadSave2")) {
    popup->mVisible = show;
  }
}

}  // namespace

bool SaveFsm::HasPopupHandler() { return sPopupHandler != nullptr; }

void SaveFsm::SetPopupHandler(PopupHandler handler, void* user) {
  sPopupHandler = handler;
  sPopupUser = user;
}

SaveFsm::SaveFsm() {
  mCurrentState = kStateStart;
  SetNextState(kStateIdle);
}

void SaveFsm::StartPreOp(bool allowFormat, unsigned bytesNeeded, unsigned filesNeeded,
                         const uint16_t* name, bool quiet, bool skipFileCheck,
                         bool offerFreeSpace) {
  // Nothing is checked yet: these values are read when kStatePreOp is entered, and again each time
  // an answer sends the machine back there. Zero bytes or zero files switch off the check
  // concerned.
  mAllowFormat = allowFormat;
  mBytesNeeded = bytesNeeded;
  mFilesNeeded = filesNeeded;
  mPreOpName[0] = 0;
  if (name) VekUnicode::ustrncpy(mPreOpName, name, kQueueNameUnits - 1);
  mQuiet = quiet;
  mSkipFileCheck = skipFileCheck;
  mOfferFreeSpace = offerFreeSpace;
  SetNextState(kStatePreOp);
}

void SaveFsm::QueueFile(const uint16_t* name, void* data, unsigned size, int type,
                        SaveFsmQueueOp op) {
  if (mQueueCount >= kQueueSize) return;
  // Refused instead of cut, because a shortened name would denote another save.
  VEK_FAIL_COND(!name || VekUnicode::ustrlen(name) >= kQueueNameUnits,
                "save name too long for the save queue: refused");
  QueueEntry& entry = mQueue[mQueueCount++];
  VekUnicode::ustrncpy(entry.name, name, kQueueNameUnits - 1);
  // Only the pointer is kept: the buffer must stay alive until the entry is finished, and a load
  // writes into it.
  entry.data = data;
  entry.size = size;
  entry.type = type;
  entry.op = op;
}

bool SaveFsm::InputAccept(int answer) {
  mAnswer = answer;
  return true;
}

bool SaveFsm::IsDone() const {
  // Relies on the order of the enum: a working state placed between kStateStart and kStateFailed
  // would count as done.
  return (mCurrentState >= kStateStart && mCurrentState <= kStateFailed) || mCurrentState == kDone;
}

void SaveFsm::SetMessage(const char* key, const char* given, ...) {
  va_list args;
  va_start(args, given);
  // The letters in given must match the arguments one by one, as "sd" does for a name and a
  // number; "" stands for none.
  SafeLocalizeVSPrintf(mMessage, kMessageUnits, key, given, args);
  va_end(args);
  mMessageKey = key;
}

void SaveFsm::SetButtons(const char* labelA, const char* labelB, const char* labelC,
                         uint8_t mask, uint8_t defaultButton) {
  const char* keys[3] = {labelA, labelB, labelC};
  // A null key leaves an empty label. The mask alone decides which buttons show, so labels and
  // mask have to agree.
  for (int i = 0; i < 3; ++i) {
    mLabels[i][0] = 0;
    if (const uint16_t* text = keys[i] ? Localize(keys[i]) : nullptr) {
      VekUnicode::ustrncpy(mLabels[i], text, kLabelUnits - 1);
    }
  }
  mButtonMask = mask;
  mDefaultButton = defaultButton;
}

void SaveFsm::SetNotice(const char* key) {
  SetMessage(key, "");
  SetButtons(nullptr, "common.ok", nullptr, kButtonB, kButtonB);
}

void SaveFsm::ShowProgress(const char* key) {
  SetMessage(key, "");
  SetButtons(nullptr, nullptr, nullptr, 0, 0);
  mQuestionOpen = false;
  ShowPopup(true);
}

void SaveFsm::Ask() {
  // Reset before the popup is shown: an older answer must not count for this question, and a
  // handler that answers at once from inside ShowPopup must not have its answer wiped.
  mAnswer = -1;
  mQuestionOpen = true;
  ShowPopup(true);
}

void SaveFsm::ShowPopup(bool show) {
  mPopupShown = show;
  // Hiding ends the question but leaves mAnswer alone, which UpdateState still reads after
  // ShowPopup(false).
  if (!show) mQuestionOpen = false;
  if (sPopupHandler) {
    sPopupHandler(sPopupUser, *this, show);
  } else {
    InterfacePopup(*this, show);
  }
}

void SaveFsm::FinishEntry() {
  QueueEntry& entry = Entry();
  entry.name[0] = 0;
  entry.data = nullptr;
  --mQueueCount;
  SetNextState(kStateNextEntry);
}

void SaveFsm::FailAndEmpty() {
  // One failed entry drops all that are still queued.
  mQueueCount = 0;
  SetNextState(kStateFailed);
}

void SaveFsm::SetFormatFailure() {
  SetMessage("ifs.loadsave_pc.save13", "");
  // The prefix has to go in front of text that already lies in mMessage, so the two are joined
  // aside and copied back. Without a prefix text the message stays as it was.
  uint16_t joined[kMessageUnits] = {};
  if (const uint16_t* prefix = Localize("ifs.loadsave_ps2.errPrefixFormat")) {
    VekUnicode::ustrncpy(joined, prefix, kMessageUnits - 1);
  }
  VekUnicode::ustrncat(joined, mMessage, kMessageUnits - 1);
  std::memcpy(mMessage, joined, sizeof mMessage);
  SetButtons(nullptr, "common.ok", nullptr, kButtonB, kButtonB);
}

// A state that needs no waiting, or whose operation fails to start, sets its successor right here;
// the others leave that to UpdateState.
void SaveFsm::EnterState() {
  VekValues::Check(0, mCurrentState);
  switch (mCurrentState) {
    case kStateSucceeded:
    case kStateFailed:
      if (mPopupShown) ShowPopup(false);
      break;

    case kStateInitialCheck: {
      mSpaceWarning = false;
      int status = mDevice.GetStatus();
      if (status == SaveDevice::kStatusNoDevice || status == SaveDevice::kStatusUnformatted) {
        // A missing or unformatted device is no failure at this point: the check succeeds without
        // a prompt.
        SetNextState(kStateSucceeded);
        break;
      }
      // A block is one byte on this device, so need is 6144 and the message number becomes 6.
      unsigned need = std::max(mDevice.BytesToBlocks(6144), 35u);
      if (mDevice.GetFreeSpace() < need) {
        mMessageNumber = need / 1024;
        SetNextState(kStateCheckForSaves);
      } else {
        SetNextState(kStateSucceeded);
      }
      break;
    }

    case kStateCheckForSaves:
      if (mDevice.StartRefreshFileList() >= 0) {
        ShowProgress("ifs.loadsave_pc.save19");
      } else {
        SetNotice("ifs.loadsave_pc.save08");
        SetNextState(kStateInitialPrompt);
      }
      break;

    case kStateInitialPrompt:
    case kStateWriteError:
    case kStateDeviceFull:
    case kStateReadError:
    case kStateDeleteError:
    case kStateFormatQuestion:
      // kStateInitialPrompt has no branch here: it shows the message and buttons set by the state
      // that led to it.
      if (mCurrentState == kStateWriteError) {
        SetMessage("ifs.loadsave_pc.save16", "");
        SetButtons(nullptr, "ifs.loadsave_pc.ok", nullptr, kButtonB, kButtonB);
      } else if (mCurrentState == kStateDeviceFull) {
        SetNotice("ifs.loadsave_pc.save03");
      } else if (mCurrentState == kStateReadError || mCurrentState == kStateDeleteError) {
        SetMessage(mCurrentState == kStateReadError ? "ifs.loadsave_pc.save17"
                                                    : "ifs.loadsave_pc.save23",
                   "");
        SetButtons("ifs.loadsave_pc.ok", nullptr, nullptr, kButtonA, kButtonA);
      } else if (mCurrentState == kStateFormatQuestion) {
        SetMessage("ifs.loadsave_pc.save10", "s", mPreOpName);
        SetButtons(nullptr, "common.no", "common.yes", kButtonB | kButtonC, kButtonB);
      }
      Ask();
      break;

    case kStatePreOp: {
      // The checks go device, formatting, space, then file list, and the first that fails ends the
      // pass. Messages are set before kStatePreOpPrompt, which only shows them.
      if (!mQuiet) ShowProgress("ifs.loadsave_pc.save19");
      int status = mDevice.GetStatus();
      if (status == SaveDevice::kStatusNoDevice) {
        SetNotice("ifs.loadsave_pc.save04");
        SetNextState(kStatePreOpPrompt);
        break;
      }
      if (status == SaveDevice::kStatusUnformatted) {
        if (mAllowFormat) {
          SetNextState(kStateFormatQuestion);
        } else {
          SetNotice("ifs.loadsave_pc.save05");
          SetNextState(kStatePreOpPrompt);
        }
        break;
      }
      if (mBytesNeeded != 0) {
        unsigned need = std::max(mDevice.BytesToBlocks(mBytesNeeded), 3u);
        if (mDevice.GetFreeSpace() < need) {
          // The division comes first: a need of 5000 gives 3 * 4 = 12.
          mMessageNumber = 3 * (need / 1024);
          if (mOfferFreeSpace) {
            SetMessage("ifs.loadsave_pc.save02", "d", static_cast<int>(mMessageNumber));
            // Answer 1 leads back to kStatePreOp, which measures the space again; any other ends
            // in kStateFailed.
            SetButtons("ifs.loadsave_pc.freemoreblocks", "ifs.loadsave_pc.continue", nullptr,
                       kButtonA | kButtonB, kButtonB);
          } else {
            SetMessage("ifs.loadsave_pc.save06", "sd", mPreOpName, static_cast<int>(mMessageNumber));
            SetButtons(nullptr, "common.ok", nullptr, kButtonB, kButtonB);
          }
          SetNextState(kStatePreOpPrompt);
          break;
        }
      }
      if (mSkipFileCheck) {
        SetNextState(kStateSucceeded);
      } else if (mDevice.StartRefreshFileList() >= 0) {
        SetNextState(kStateFileCheck);
      } else {
        SetNotice("ifs.loadsave_pc.save08");
        SetNextState(kStatePreOpPrompt);
      }
      break;
    }

    case kStatePreOpPrompt:
      // A quiet check cannot ask, so it fails at once; the message set before stays in mMessage.
      if (mQuiet) {
        if (mPopupShown) ShowPopup(false);
        SetNextState(kStateFailed);
      } else {
        Ask();
      }
      break;

    case kStateFormat:
      ShowProgress("ifs.loadsave_pc.save11");
      if (mDevice.GetStatus() != SaveDevice::kStatusUnformatted || mDevice.StartFormat() < 0) {
        SetFormatFailure();
        SetNextState(kStatePreOpPrompt);
      }
      break;

    case kStateSaveEntry: {
      // Cleared here because a retry from kStateWriteError comes back through this state.
      mWriteFailed = false;
      QueueEntry& entry = Entry();
      if (entry.type == kSaveFileNone) {
        // An untyped save is not created on this path: kStateOpenForWriting reports an error if it
        // is not listed.
        SetNextState(kStateOpenForWriting);
        break;
      }
      // By name and type: a file of the same name and another type is another save.
      mCurrentFile = mDevice.FindFileInList(entry.name, entry.type);
      SetNextState(mCurrentFile ? kStateOpenForWriting : kStateCreate);
      break;
    }

    case kStateCreate: {
      ShowProgress("ifs.loadsave_pc.save15");
      int result = mDevice.StartCreateFile(Entry().name, Entry().type);
      // kResultDeviceFull is negative too, so it has to be tested before the general failure.
      if (result == SaveDevice::kResultDeviceFull) {
        SetNextState(kStateDeviceFull);
      } else if (result < 0) {
        SetNextState(kStateWriteError);
      }
      break;
    }

    case kStateOpenForWriting:
      ShowProgress("ifs.loadsave_pc.save15");
      // Looked up again because a creation rebuilds the listing, which can move entries. A failure
      // here goes straight to the error: no file is open that would need closing.
      mCurrentFile = mDevice.FindFileInList(Entry().name, Entry().type);
      if (!mCurrentFile || mDevice.StartOpenFile(*mCurrentFile, true) < 0) {
        SetNextState(kStateWriteError);
      }
      break;

    case kStateWriteCheckWord: {
      QueueEntry& entry = Entry();
      if (entry.type == kSaveFileNone) {
        SetNextState(kStateWriteData);
        break;
      }
      uint32_t crc = CalcCRC(entry.data, entry.size, 0);
      // Lowest byte first: 0x12345678 is stored as 78 56 34 12, the order kStateReadData and
      // SaveDevice::IsWholeSave expect.
      for (int b = 0; b < 4; ++b) mCheckWord[b] = static_cast<uint8_t>(crc >> (8 * b));
      if (mDevice.StartWriteFile(*mCurrentFile, mCheckWord, 4) < 0) {
        // Goes through the close, not straight to the error, so that the temporary file is
        // discarded.
        mWriteFailed = true;
        SetNextState(kStateCloseWritten);
      }
      break;
    }

    case kStateWriteData:
      if (mDevice.StartWriteFile(*mCurrentFile, Entry().data, Entry().size) < 0) {
        mWriteFailed = true;
        SetNextState(kStateCloseWritten);
      }
      break;

    case kStateCloseWritten:
      // The commit flag is false after a failed write, so the old save stays in place.
      if (mDevice.StartCloseFile(*mCurrentFile, !mWriteFailed) < 0) {
        SetNextState(kStateWriteError);
      }
      break;

    case kStateLoadEntry:
      mReadFailed = false;
      ShowProgress("ifs.loadsave_pc.save18");
      mCurrentFile = mDevice.FindFileInList(Entry().name, Entry().type);
      SetNextState(mCurrentFile ? kStateOpenForReading : kStateReadError);
      break;

    case kStateOpenForReading:
      if (mDevice.StartOpenFile(*mCurrentFile, false) < 0) SetNextState(kStateReadError);
      break;

    case kStateReadCheckWord:
      if (mDevice.StartReadFile(*mCurrentFile, mCheckWord, 4) < 0) {
        mReadFailed = true;  // a check word never read is no success
        SetNextState(kStateCloseRead);
      }
      break;

    case kStateReadData:
      // Sized by the entry, not by the file: a file with fewer bytes fails as a short read.
      mScratch.assign(Entry().size, 0);
      if (mDevice.StartReadFile(*mCurrentFile, mScratch.data(), Entry().size) < 0) {
        mReadFailed = true;
        SetNextState(kStateCloseRead);
      }
      break;

    case kStateCloseRead:
      if (mDevice.StartCloseFile(*mCurrentFile, false) < 0) SetNextState(kStateReadError);
      break;

    case kStateDeleteEntry:
      ShowProgress("ifs.loadsave_pc.save22");
      // An unlisted save is an error here, although SaveDevice would count a missing file as
      // deleted.
      if (!mDevice.FindFileInList(Entry().name, Entry().type) ||
          mDevice.StartDeleteFile(Entry().name, Entry().type) < 0) {
        SetNextState(kStateDeleteError);
      }
      break;

    case kStateNextEntry:
      // For queued work this is the way to success: FinishEntry has counted the queue down to
      // zero. FailAndEmpty zeroes it as well, but goes to kStateFailed.
      if (mQueueCount == 0) {
        SetNextState(kStateSucceeded);
        break;
      }
      switch (Entry().op) {
        case kSaveFsmLoad: SetNextState(kStateLoadEntry); break;
        case kSaveFsmSave: SetNextState(kStateSaveEntry); break;
        case kSaveFsmDelete: SetNextState(kStateDeleteEntry); break;
      }
      break;

    default:
      break;
  }
}

void SaveFsm::UpdateState(float) {
  switch (mCurrentState) {
    case kStateCheckForSaves: {
      int result = mDevice.CycleRefreshFileList();
      // A result of 1 means still busy: the state stays and is polled again on the next update.
      // The same holds for every Cycle call below.
      if (result == 1) break;
      if (result == 0) {
        bool listed[SaveFile::kTypeCount] = {};
        mDevice.ResetFileIterator();
        while (SaveFile* file = mDevice.GetNextFile()) {
          if (file->GetType() >= 0 && file->GetType() < SaveFile::kTypeCount) listed[file->GetType()] = true;
        }
        // Too little space matters only if one of the three kinds is missing: with all of them
        // listed, the check succeeds without a prompt.
        if (listed[kSaveFileProfile] && listed[kSaveFileMetagame] && listed[kSaveFileMetagameS]) {
          SetNextState(kStateSucceeded);
          break;
        }
        SetMessage("ifs.loadsave_pc.save02", "d", static_cast<int>(mMessageNumber));
        SetButtons("ifs.loadsave_pc.freemoreblocks", "ifs.loadsave_pc.continue", nullptr,
                   kButtonA | kButtonB, kButtonA);
        mSpaceWarning = true;
      } else {
        SetNotice("ifs.loadsave_pc.save09");
      }
      SetNextState(kStateInitialPrompt);
      break;
    }

    case kStateInitialPrompt:
      if (!Answered()) break;
      ShowPopup(false);
      if (mAnswer == 1) {
        // Starts over, so space freed meanwhile is measured again.
        SetNextState(kStateInitialCheck);
      } else {
        // Going on after the space warning counts as success; after a failed listing it does not.
        SetNextState(mSpaceWarning ? kStateSucceeded : kStateFailed);
      }
      break;

    case kStatePreOpPrompt:
      if (!Answered()) break;
      ShowPopup(false);
      SetNextState(mAnswer == 1 ? kStatePreOp : kStateFailed);
      break;

    case kStateFileCheck: {
      int result = mDevice.CycleRefreshFileList();
      if (result == 1) break;
      if (result == 0) {
        unsigned freeFiles = static_cast<unsigned>(mDevice.GetFreeFiles());
        if (mFilesNeeded == 0 || mFilesNeeded <= freeFiles) {
          SetNextState(kStateSucceeded);
          break;
        }
        // With 100 free files, a need of 120 gives 20.
        mMessageNumber = mFilesNeeded - freeFiles;
        SetNotice("ifs.loadsave_pc.save07");
      } else {
        SetNotice("ifs.loadsave_pc.save09");
      }
      SetNextState(kStatePreOpPrompt);
      break;
    }

    case kStateFormatQuestion:
      if (!Answered()) break;
      ShowPopup(false);
      // The question offers B for no and C for yes: 2 refuses, and an answer other than 1 or 2
      // formats.
      SetNextState(mAnswer == 1 ? kStatePreOp : mAnswer == 2 ? kStateFailed : kStateFormat);
      break;

    case kStateFormat: {
      int result = mDevice.CycleFormat();
      if (result == 0) {
        // After formatting, the checks run again from the start.
        SetNextState(kStatePreOp);
      } else if (result < 0) {
        SetFormatFailure();
        SetNextState(kStatePreOpPrompt);
      }
      break;
    }

    case kStateCreate: {
      int result = mDevice.CycleCreateFile();
      if (result == 0) {
        SetNextState(kStateOpenForWriting);
      } else if (result == SaveDevice::kResultDeviceFull) {
        SetNextState(kStateDeviceFull);
      } else if (result < 0) {
        SetNextState(kStateWriteError);
      }
      break;
    }

    case kStateOpenForWriting:
    case kStateWriteCheckWord:
    case kStateWriteData: {
      int result = mCurrentState == kStateOpenForWriting ? mDevice.CycleOpenFile()
                                                          : mDevice.CycleWriteFile();
      if (result == 1) break;
      if (result < 0) {
        mWriteFailed = true;
        SetNextState(kStateCloseWritten);
      } else {
        SetNextState(mCurrentState == kStateOpenForWriting   ? kStateWriteCheckWord
                     : mCurrentState == kStateWriteCheckWord ? kStateWriteData
                                                             : kStateCloseWritten);
      }
      break;
    }

    case kStateCloseWritten: {
      int result = mDevice.CycleCloseFile();
      if (result == 1) break;
      // Discarding a failed write is a successful close, so the result alone would hide the error;
      // mWriteFailed has to be tested too.
      if (result < 0 || mWriteFailed) {
        SetNextState(kStateWriteError);
      } else {
        ShowPopup(false);
        FinishEntry();
      }
      break;
    }

    case kStateWriteError:
      if (!Answered()) break;
      ShowPopup(false);
      if (mAnswer == 1) {
        // The entry is still queued, so the whole save starts again from the caller's buffer.
        SetNextState(kStateSaveEntry);
      } else {
        FailAndEmpty();
      }
      break;

    case kStateDeviceFull:
      if (!Answered()) break;
      ShowPopup(false);
      // Both answers end in failure; answer 1 keeps the queued entries, any other drops them.
      if (mAnswer != 1) mQueueCount = 0;
      SetNextState(kStateFailed);
      break;

    case kStateOpenForReading:
    case kStateReadCheckWord: {
      int result = mCurrentState == kStateOpenForReading ? mDevice.CycleOpenFile()
                                                          : mDevice.CycleReadFile();
      if (result == 1) break;
      if (mCurrentState == kStateOpenForReading) {
        // A failed open leaves nothing to close, while a failed read has to pass through
        // kStateCloseRead first.
        SetNextState(result == 0 ? kStateReadCheckWord : kStateReadError);
      } else {
        if (result < 0) mReadFailed = true;
        SetNextState(result == 0 ? kStateReadData : kStateCloseRead);
      }
      break;
    }

    case kStateReadData: {
      int result = mDevice.CycleReadFile();
      if (result == 1) break;
      if (result == 0) {
        uint32_t stored = uint32_t(mCheckWord[0]) | uint32_t(mCheckWord[1]) << 8 |
                          uint32_t(mCheckWord[2]) << 16 | uint32_t(mCheckWord[3]) << 24;
        // The CRC covers the entry's data without the check word and starts from 0, as when it was
        // written.
        if (CalcCRC(mScratch.data(), Entry().size, 0) != stored) mReadFailed = true;
      } else {
        mReadFailed = true;
      }
      SetNextState(kStateCloseRead);
      break;
    }

    case kStateCloseRead: {
      int result = mDevice.CycleCloseFile();
      if (result == 1) break;
      // An earlier read error is reported only now, once the file is closed.
      if (result < 0 || mReadFailed) {
        SetNextState(kStateReadError);
        break;
      }
      // Only a verified file reaches the caller's data.
      if (Entry().size) std::memcpy(Entry().data, mScratch.data(), Entry().size);
      ShowPopup(false);
      FinishEntry();
      break;
    }

    case kStateReadError:
    case kStateDeleteError:
      if (!Answered()) break;
      ShowPopup(false);
      // Unlike a failed write there is no retry: any answer ends the queue.
      FailAndEmpty();
      break;

    case kStateDeleteEntry: {
      int result = mDevice.CycleDeleteFile();
      if (result == 1) break;
      if (result == 0) {
        ShowPopup(false);
        FinishEntry();
      } else {
        SetNextState(kStateDeleteError);
      }
      break;
    }

    default:
      break;
  }
}
