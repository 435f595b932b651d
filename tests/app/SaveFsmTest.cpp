#include "app/SaveFsm.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "SaveTestFolder.h"
#include "core/VekHash.h"
#include "script/LuaHelper.h"
#include "core/VekMemChunk.h"
#include "core/VekUnicode.h"
#include "support/LogCapture.h"
#include "tools/chunk/ChunkWriter.h"
#include "tools/text/LocalizeWriter.h"
#include "ui/elements/LocalizeDB.h"

namespace {

namespace fs = std::filesystem;

struct PopupEvent {
  bool show;
  std::string key;
  uint8_t mask;
};

class AppSaveFsm : public ::testing::Test {
 protected:
  void SetUp() override {
    SaveFsm::SetPopupHandler(
        [](void* user, const SaveFsm& fsm, bool show) {
          static_cast<AppSaveFsm*>(user)->popups.push_back(
              {show, show ? fsm.GetMessageKey() : "", fsm.GetButtonMask()});
        },
        this);
    fsm->FSMUpdate(0.01f, false);  // 1 -> idle
  }
  void TearDown() override {
    SaveFsm::SetPopupHandler(nullptr, nullptr);
    SaveDevice::SetFreeSpaceOverride(std::nullopt);
  }

  // Runs the machine until it is done or waits for an answer.
  void Run() {
    for (int i = 0; i < 20; ++i) {
      fsm->FSMUpdate(0.01f, false);
      if (fsm->IsDone() || fsm->IsWaitingForAnswer()) return;
    }
  }
  std::vector<std::string> ShownKeys() const {
    std::vector<std::string> keys;
    for (const PopupEvent& e : popups) {
      if (e.show) keys.push_back(e.key);
    }
    return keys;
  }
  void Save(const char* name, std::vector<uint8_t>& data, int type) {
    fsm->QueueFile(W(name).data(), data.data(), unsigned(data.size()), type, kSaveFsmSave);
    fsm->ProcessQueuedFiles();
    Run();
  }

  SaveTestFolder folder;
  LogCapture log;
  std::unique_ptr<SaveFsm> fsm = std::make_unique<SaveFsm>();
  std::vector<PopupEvent> popups;
};

TEST_F(AppSaveFsm, SaveWritesCheckWordThenDataAndLoadReadsItBack) {
  EXPECT_EQ(fsm->GetCurrentState(), SaveFsm::kStateIdle);
  std::vector<uint8_t> data = {10, 20, 30, 40, 50};
  Save("game", data, kSaveFileMetagame);
  ASSERT_TRUE(fsm->GetSuccess());
  EXPECT_FALSE(fsm->IsPopupShown());

  std::vector<uint8_t> file = SaveTestFolder::Read(folder.Saves() + "game.gc");
  uint32_t crc = CalcCRC(data.data(), 5, 0);
  std::vector<uint8_t> expected = {uint8_t(crc), uint8_t(crc >> 8), uint8_t(crc >> 16),
                                   uint8_t(crc >> 24), 10, 20, 30, 40, 50};
  EXPECT_EQ(file, expected);

  // Saving again over the existing file replaces it whole.
  std::vector<uint8_t> shorter = {7};
  Save("game", shorter, kSaveFileMetagame);
  ASSERT_TRUE(fsm->GetSuccess());
  EXPECT_EQ(SaveTestFolder::Read(folder.Saves() + "game.gc").size(), 5u);

  std::vector<uint8_t> loaded(1, 0);
  fsm->QueueFile(W("game").data(), loaded.data(), 1, kSaveFileMetagame, kSaveFsmLoad);
  fsm->ProcessQueuedFiles();
  Run();
  ASSERT_TRUE(fsm->GetSuccess());
  EXPECT_EQ(loaded, shorter);
}

TEST_F(AppSaveFsm, DamagedFileFailsTheLoadAndLeavesTheDataAlone) {
  std::vector<uint8_t> data = {1, 2, 3, 4};
  Save("bad", data, kSaveFileMetagameS);
  ASSERT_TRUE(fsm->GetSuccess());
  std::vector<uint8_t> bytes = SaveTestFolder::Read(folder.Saves() + "bad.gcs");
  bytes[0] ^= 0x01;  // flip a bit of the check word
  SaveTestFolder::Write(folder.Saves() + "bad.gcs", bytes);

  std::vector<uint8_t> live = {9, 9, 9, 9};
  fsm->QueueFile(W("bad").data(), live.data(), 4, kSaveFileMetagameS, kSaveFsmLoad);
  fsm->ProcessQueuedFiles();
  Run();
  EXPECT_EQ(fsm->GetCurrentState(), SaveFsm::kStateReadError);
  EXPECT_TRUE(fsm->IsWaitingForAnswer());
  EXPECT_EQ(std::string(fsm->GetMessageKey()), "ifs.loadsave_pc.save17");
  EXPECT_EQ(fsm->GetButtonMask(), SaveFsm::kButtonA);
  fsm->InputAccept(1);
  Run();
  EXPECT_EQ(fsm->GetCurrentState(), SaveFsm::kStateFailed);
  EXPECT_EQ(fsm->GetQueueCount(), 0);
  EXPECT_EQ(live, std::vector<uint8_t>({9, 9, 9, 9}));
}

// The popup's texts come from the language files: one that asks for a value its message does not
// pass (a "%s" in the damaged-file notice, a "%d" where the name goes) is shown as it stands with
// a warning, never formatted with arguments that were not passed; a fitting one is formatted.
TEST_F(AppSaveFsm, ALocalizedTextAskingForOtherValuesIsShownUnformatted) {
  struct Case {
    const char* text;
    const char* shown;
    bool warned;
  };
  const Case cases[] = {
      {"%s", "%s", true},
      {"%s%s%s%s%s%s%s%s", "%s%s%s%s%s%s%s%s", true},
      {"File damaged", "File damaged", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    LocalizeDB::Reset();
    ChunkWriter w;
    WriteLocalize(w, {{"english", {MakeLocalizeRecord("ifs.loadsave_pc.save17", c.text)}}});
    const std::vector<uint8_t> bytes = w.Data();
    VekMemChunk chunk(bytes.data(), bytes.size());
    LocalizeDB::ForceLanguageID(0);
    LocalizeDB::Read(chunk);
    log.Clear();
    std::vector<uint8_t> data = {1, 2, 3, 4};
    Save("bad", data, kSaveFileMetagameS);
    std::vector<uint8_t> file = SaveTestFolder::Read(folder.Saves() + "bad.gcs");
    file[0] ^= 0x01;
    SaveTestFolder::Write(folder.Saves() + "bad.gcs", file);
    fsm->QueueFile(W("bad").data(), data.data(), 4, kSaveFileMetagameS, kSaveFsmLoad);
    fsm->ProcessQueuedFiles();
    Run();
    ASSERT_EQ(fsm->GetCurrentState(), SaveFsm::kStateReadError);
    EXPECT_EQ(std::string(VekUnicode::ustrcnv(fsm->GetMessage())), c.shown);
    EXPECT_EQ(log.Contains("asks for values other than"), c.warned);
    fsm->InputAccept(1);
    Run();
  }
  LocalizeDB::Reset();
  LocalizeDB::ResetLanguage();
}

TEST_F(AppSaveFsm, TruncatedAndMissingFilesFailTheLoad) {
  fs::create_directories(folder.Saves());
  SaveTestFolder::Write(folder.Saves() + "short.gc", {1, 2});  // not even a check word
  for (const char* name : {"short", "absent"}) {
    fsm->GetDevice().StartRefreshFileList();
    uint8_t live[4] = {5, 5, 5, 5};
    fsm->QueueFile(W(name).data(), live, 4, kSaveFileMetagame, kSaveFsmLoad);
    fsm->ProcessQueuedFiles();
    Run();
    EXPECT_EQ(fsm->GetCurrentState(), SaveFsm::kStateReadError) << name;
    fsm->InputAccept(1);
    Run();
    EXPECT_EQ(fsm->GetCurrentState(), SaveFsm::kStateFailed) << name;
    EXPECT_EQ(live[0], 5) << name;
  }
}

TEST_F(AppSaveFsm, QueueHoldsFiveAndRunsFromTheLastEntry) {
  std::vector<uint8_t> data = {1};
  Save("old", data, kSaveFileMetagame);
  popups.clear();

  for (int i = 0; i < 6; ++i) {
    fsm->QueueFile(W("n" + std::to_string(i)).data(), data.data(), 1, kSaveFileMetagame, kSaveFsmSave);
  }
  EXPECT_EQ(fsm->GetQueueCount(), SaveFsm::kQueueSize);
  fsm->EmptyQueue();

  // A save then a delete: the delete (queued last) runs first.
  fsm->QueueFile(W("new").data(), data.data(), 1, kSaveFileMetagame, kSaveFsmSave);
  fsm->QueueFile(W("old").data(), nullptr, 0, kSaveFileMetagame, kSaveFsmDelete);
  fsm->ProcessQueuedFiles();
  Run();
  ASSERT_TRUE(fsm->GetSuccess());
  std::vector<std::string> keys = ShownKeys();
  ASSERT_GE(keys.size(), 2u);
  EXPECT_EQ(keys.front(), "ifs.loadsave_pc.save22");
  EXPECT_EQ(keys.back(), "ifs.loadsave_pc.save15");
  EXPECT_FALSE(fs::exists(folder.Saves() + "old.gc"));
  EXPECT_TRUE(fs::exists(folder.Saves() + "new.gc"));
}

TEST_F(AppSaveFsm, FailedCreateAsksAndMayBeRetried) {
  // The save folder is a plain file: nothing can be created in it.
  SaveTestFolder::Write(folder.Root() + "Korvalen", {0});
  std::vector<uint8_t> data = {1, 2};
  Save("x", data, kSaveFileProfile);
  EXPECT_EQ(fsm->GetCurrentState(), SaveFsm::kStateWriteError);
  EXPECT_EQ(std::string(fsm->GetMessageKey()), "ifs.loadsave_pc.save16");
  fsm->InputAccept(1);  // retry: the same entry again, failing again
  Run();
  EXPECT_EQ(fsm->GetCurrentState(), SaveFsm::kStateWriteError);
  fsm->InputAccept(2);
  Run();
  EXPECT_EQ(fsm->GetCurrentState(), SaveFsm::kStateFailed);
  EXPECT_EQ(fsm->GetQueueCount(), 0);
}

TEST_F(AppSaveFsm, NotEnoughSpaceBeforeAnOperation) {
  SaveDevice::SetFreeSpaceOverride(100);
  // Quiet: failure without a question.
  fsm->StartPreOp(false, 5000, 1, W("slot").data(), true, false, false);
  Run();
  EXPECT_EQ(fsm->GetCurrentState(), SaveFsm::kStateFailed);
  EXPECT_TRUE(popups.empty());

  // Asked: the message names the save; "try again" checks again.
  fsm->StartPreOp(false, 5000, 1, W("slot").data(), false, false, false);
  Run();
  EXPECT_EQ(fsm->GetCurrentState(), SaveFsm::kStatePreOpPrompt);
  EXPECT_EQ(std::string(fsm->GetMessageKey()), "ifs.loadsave_pc.save06");
  SaveDevice::SetFreeSpaceOverride(1u << 20);
  fsm->InputAccept(1);
  Run();
  EXPECT_TRUE(fsm->GetSuccess());
  EXPECT_FALSE(fsm->IsPopupShown());

  // With enough space and a file check, success.
  fsm->StartPreOp(false, 5000, 1, W("slot").data(), false, false, false);
  Run();
  EXPECT_TRUE(fsm->GetSuccess());
}

TEST_F(AppSaveFsm, InitialCheckWarnsAboutSpaceOnlyWithoutSaves) {
  SaveDevice::SetFreeSpaceOverride(10);
  fsm->StartInitialMemcardCheck();
  Run();
  EXPECT_EQ(fsm->GetCurrentState(), SaveFsm::kStateInitialPrompt);
  EXPECT_EQ(std::string(fsm->GetMessageKey()), "ifs.loadsave_pc.save02");
  EXPECT_EQ(fsm->GetButtonMask(), SaveFsm::kButtonA | SaveFsm::kButtonB);
  fsm->InputAccept(2);  // continue
  Run();
  EXPECT_TRUE(fsm->GetSuccess()) << "the space warning is not a failure";

  fs::create_directories(folder.Saves());
  for (const char* name : {"a.profile", "b.gc", "c.gcs"}) SaveTestFolder::Write(folder.Saves() + name, {});
  fsm->StartInitialMemcardCheck();
  Run();
  EXPECT_TRUE(fsm->GetSuccess());
}

// Without a handler the popup goes to the interface: the screen's script sizes the buttons
// and selects the default one whenever the popup is shown or hidden.
TEST_F(AppSaveFsm, DefaultPopupCallsTheScreenScript) {
  SaveFsm::SetPopupHandler(nullptr, nullptr);
  lua_State* L = LuaHelper::NewState();
  ASSERT_NE(L, nullptr);
  ASSERT_EQ(LuaHelper::DoString(L,
                                "calls = ''\n"
                                "function Popup_LoadSave2_ResizeButtons() calls = calls .. 'R' end\n"
                                "function Popup_LoadSave2_SelectButton(b) calls = calls .. 'S' .. b end\n"),
            0);
  LuaHelper::SetLuaState(L);

  fsm->QueueFile(W("gone").data(), nullptr, 0, kSaveFileMetagame, kSaveFsmDelete);
  fsm->ProcessQueuedFiles();
  Run();  // progress shown, then the delete error asks with default button A
  fsm->InputAccept(1);
  Run();
  EXPECT_EQ(fsm->GetCurrentState(), SaveFsm::kStateFailed);

  lua_getglobal(L, "calls");
  std::string calls = lua_tostring(L, -1);
  lua_pop(L, 1);
  LuaHelper::SetLuaState(nullptr);
  lua_close(L);
  // Shown without buttons (default 0), shown as a question (default A = 1), hidden.
  EXPECT_EQ(calls, "RS0RS1RS1");
}

}  // namespace
