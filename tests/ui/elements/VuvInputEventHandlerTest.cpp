// The input event chain: order of delivery, re-adding, and handlers that leave the chain while an event is being posted.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "ui/elements/VuvInputEventHandler.h"

namespace {

// Notes its name in a shared log for every key event; may run an action on the event.
class Named : public VuvInputEventHandler {
 public:
  Named(std::vector<int>& log, int name) : mLog(log), mName(name) {}
  void KeyboardEvent(VuvInputEventType, VuvKeyboard*, uint8_t, uint8_t, uint16_t) override {
    mLog.push_back(mName);
    if (onEvent) onEvent();
  }
  std::vector<int>& mLog;
  int mName;
  std::function<void()> onEvent;
};

void PostKey(uint8_t key = 30) {
  VuvInputEventHandler::PostKeyboardEvent(kVuvInputKeyPress, nullptr, key, 'a', 0);
}

TEST(UiInputChain, AddingALinkedHandlerMovesItToTheEnd) {
  std::vector<int> log;
  Named a(log, 1), b(log, 2), c(log, 3);
  const int before = VuvInputEventHandler::HandlerCount();
  VuvInputEventHandler::AddEventHandler(&a);
  VuvInputEventHandler::AddEventHandler(&b);
  VuvInputEventHandler::AddEventHandler(&c);
  VuvInputEventHandler::AddEventHandler(&a);
  EXPECT_EQ(VuvInputEventHandler::HandlerCount(), before + 3);
  PostKey();
  EXPECT_EQ(log, (std::vector<int>{2, 3, 1}));
}

TEST(UiInputChain, HandlersLeavingDuringAPostAreSkippedSafely) {
  std::vector<int> log;
  auto first = std::make_unique<Named>(log, 1);
  auto second = std::make_unique<Named>(log, 2);
  auto third = std::make_unique<Named>(log, 3);
  auto fourth = std::make_unique<Named>(log, 4);
  for (auto* h : {first.get(), second.get(), third.get(), fourth.get()}) {
    VuvInputEventHandler::AddEventHandler(h);
  }
  // The first destroys the one after it; the third destroys itself.
  first->onEvent = [&] { second.reset(); };
  third->onEvent = [&] { third.reset(); };
  const int before = VuvInputEventHandler::HandlerCount();
  PostKey();
  EXPECT_EQ(log, (std::vector<int>{1, 3, 4}));
  EXPECT_EQ(VuvInputEventHandler::HandlerCount(), before - 2);
  log.clear();
  PostKey();
  EXPECT_EQ(log, (std::vector<int>{1, 4}));  // later events no longer reach them
}

}  // namespace
