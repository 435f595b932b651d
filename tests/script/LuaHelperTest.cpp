#include "script/LuaHelper.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstring>
#include <string>

#include "support/LogCapture.h"

namespace {

class ScriptLuaHelper : public ::testing::Test {
 protected:
  void SetUp() override { L = LuaHelper::NewState(); ASSERT_NE(L, nullptr); }
  void TearDown() override {
    if (L) lua_close(L);
  }
  lua_State* L = nullptr;
};

TEST_F(ScriptLuaHelper, BuildsAState) { EXPECT_EQ(lua_gettop(L), 0); }

}  // namespace
