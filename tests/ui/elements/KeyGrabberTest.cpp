// The screen manager's key grabber: the last key posted in a frame, taken once.

#include <gtest/gtest.h>

#include "ui/elements/KeyGrabber.h"

namespace {

void Post(uint8_t key = 30) {
  VuvInputEventHandler::PostKeyboardEvent(kVuvInputKeyPress, nullptr, key, 'a', 0);
}

TEST(UiKeyGrabber, KeepsTheLastKeyOfAFrame) {
  KeyGrabber grabber;
  EXPECT_EQ(grabber.Take(), 0u);  // joins the chain, empty
  EXPECT_TRUE(grabber.IsInChain());
  VuvInputEventHandler::PostKeyboardEvent(kVuvInputKeyPress, nullptr, 30, 'a', 0);
  VuvInputEventHandler::PostKeyboardEvent(kVuvInputKeyPress, nullptr, 48, 'B', 2);
  EXPECT_EQ(grabber.Take(), (48u << 24) | ('B' << 16) | 2u);
  EXPECT_EQ(grabber.Take(), 0u);  // cleared as it was read
  grabber.Reset();
  Post();
  EXPECT_FALSE(grabber.IsInChain());
  EXPECT_EQ(grabber.mKey, 0);
}

}  // namespace
