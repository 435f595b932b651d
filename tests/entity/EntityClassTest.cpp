/*
 * Checks how entity class definitions are read from level chunks, registered, looked up and
 * identified, and how the text of their properties is turned into numbers. Most tests describe
 * chunks as lists of children, which ReadChunks writes as a level file in memory and passes one by
 * one to EntityClass::Read; the results are then fetched by type name or index. The list of
 * definitions is shared by the whole process and numbers its entries in order of construction, so
 * tests empty it before they rely on indexes. The last tests cover type identity and number
 * parsing.
 */
#include "entity/EntityClass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/VekChunkFormat.h"
#include "core/VekHash.h"
#include "core/VekMemChunk.h"
#include "entity/Entity.h"
#include "support/EntityClassPlaceholder.h"
#include "entity/GameHooks.h"
#include "entity/GameObject.h"
#include "entity/GameObjectClass.h"
#include "entity/PropertyValue.h"
#include "tools/level/LevelWriter.h"
#include "support/ExactBuffer.h"
#include "support/LogCapture.h"
#include "support/TestGameObject.h"

namespace {

using vek::chunk::MakeTag;

// One child of a class chunk: BASE, TYPE and PROP as the level writer writes them, or raw
// bytes under a tag (for malformed children).
struct Child {
  enum Kind { kBase, kType, kProp, kRaw };
  Kind kind;
  std::string text;
  // The property key of a kProp child or the chunk tag of a kRaw child; the other kinds leave it
  // at 0.
  uint32_t key = 0;
  std::vector<uint8_t> bytes = {};
};
using Chunk = std::vector<Child>;

Child Base(const std::string& name) { return {Child::kBase, name}; }
Child Type(const std::string& name) { return {Child::kType, name}; }
Child Prop(uint32_t key, const std::string& value) { return {Child::kProp, value, key}; }
// The array reference takes only literals of four characters plus the closing NUL, so a tag of the
// wrong length does not compile.
Child Raw(const char (&tag)[5], std::vector<uint8_t> bytes) {
  return {Child::kRaw, "", MakeTag(tag), std::move(bytes)};
}

// Writes the chunks as "entc" chunks of a level file and reads each, from a buffer of exactly
// the file's size.
void ReadChunks(const std::vector<Chunk>& chunks) {
  LevelWriter w;
  for (const Chunk& chunk : chunks) {
    w.BeginClass("entc");
    for (const Child& child : chunk) {
      switch (child.kind) {
        case Child::kBase: w.ClassBase(child.text); break;
        case Child::kType: w.ClassType(child.text); break;
        case Child::kProp: w.ClassProperty(child.key, child.text); break;
        case Child::kRaw:
          // The bytes go out as given, with no key or terminator added, which is how a case can
          // hold half a key or an unterminated name.
          w.Raw().Begin(child.key);
          w.Raw().Bytes(child.bytes.data(), child.bytes.size());
          w.Raw().End();
          break;
      }
    }
    w.EndClass();
  }
  // Has to outlive the reading below, which works on its memory. The exact size leaves no spare
  // bytes behind the file that could hide a read past its end.
  const ExactBuffer bytes(w.Finish());
  VekMemChunk file(bytes.data(), bytes.size());
  ASSERT_TRUE(file.IsValid());
  while (file.HasNextChild()) {
    VekMemChunk entc = file.ReadNextChild();
    // A fatal assertion leaves only this helper. The calling test goes on and checks whatever was
    // read up to then.
    ASSERT_EQ(entc.GetId(), MakeTag("entc"));
    EntityClass::Read(entc);
  }
}

const std::string kLongName(200, 'n');    // beyond the 127 characters of a TYPE name
const std::string kLongValue(300, 'v');   // beyond the 255 characters of a value

// Two roots, as the spine makes them: a game-object kind and a kind that is not built yet.
class EntityClassRead : public ::testing::Test {
 protected:
  void SetUp() override {
    EntityClass::UnlinkAll();
    // Construction registers a definition at the end of the list, so the order here gives the
    // object root index 0 and the soldier root index 1.
    mObject = new TestObjectClass(VekHash("testobject").Get());
    mSoldier = new EntityClassPlaceholder("EntitySoldierClass", VekHash("soldier").Get());
  }
  void TearDown() override {
    EntityClass::UnlinkAll();
    GameHooks::Reset();
  }

  static const EntityClass* Find(const char* type) { return EntityClass::Find(VekHash(type)); }

  TestObjectClass* mObject = nullptr;
  EntityClassPlaceholder* mSoldier = nullptr;
};

// Each row is read into a list that holds just the two roots. The test then compares the number of
// definitions, their order, their bases and their fields, and finally the log, so a row also fails
// on a definition or a message it does not expect.
TEST_F(EntityClassRead, ClassChunksRegisterAndFillDefinitions) {
  struct Registration {
    // The two roots take 0 and 1, so the first definition that a chunk adds has index 2.
    int index;
    const char* type;
    const char* base;
  };
  struct Fields {
    const char* type;  // found by Find
    const char* label;
    float mapScale;
  };
  struct Case {
    const char* name;
    std::vector<Chunk> chunks;
    std::vector<Registration> registered;  // after the two roots
    std::vector<Fields> fields;
    const char* warning;  // null: no warning
  };
  // Names are matched without regard to case, as the base "FIRST" finds "first". Of the 20
  // characters of the long label the first 16 stay. When the BASE is unknown or the TYPE name is
  // rejected, the label that follows must not land on the base, so those rows check that
  // "testobject" still has none. The unterminated BASE in the last row spells a registered root,
  // and the definition must keep its first base all the same.
  const Case cases[] = {
      {"a derived type takes its properties",
       {{Base("testobject"), Type("trooper"), Prop(EntityClass::kLabel, "Hero"),
         Prop(EntityClass::kMapScale, "2.5"), Prop(0x12345678, "unknown key")}},
       {{2, "trooper", "testobject"}},
       {{"trooper", "Hero", 2.5f}, {"testobject", "", 1.0f}},
       nullptr},
      {"a chunk without TYPE changes its base in place",
       {{Base("testobject"), Prop(EntityClass::kMapScale, "3"), Prop(EntityClass::kLabel, "Box")}},
       {},
       {{"testobject", "Box", 3.0f}},
       nullptr},
      {"a chunk deriving from its own earlier type inherits it",
       {{Base("testobject"), Type("first"), Prop(EntityClass::kLabel, "One"),
         Prop(EntityClass::kMapScale, "4")},
        {Base("FIRST"), Type("second"), Prop(EntityClass::kMapScale, "5")}},
       {{2, "first", "testobject"}, {3, "second", "first"}},
       {{"second", "One", 5.0f}},
       nullptr},
      {"two chunks of one TYPE: Find gives the first",
       {{Base("testobject"), Type("twin"), Prop(EntityClass::kLabel, "early")},
        {Base("soldier"), Type("twin"), Prop(EntityClass::kLabel, "late")}},
       {{2, "twin", "testobject"}, {3, "twin", "soldier"}},
       {{"twin", "early", 1.0f}},
       nullptr},
      {"an unknown BASE defines nothing",
       {{Base("nosuchbase"), Type("orphan"), Prop(EntityClass::kLabel, "x")}},
       {},
       {{"testobject", "", 1.0f}},
       "not registered"},
      {"a 16-character label keeps 16 characters; a key given twice keeps the last",
       {{Base("testobject"), Type("long"), Prop(EntityClass::kLabel, "ABCDEFGHIJKLMNOPQRST"),
         Prop(EntityClass::kMapScale, "6"), Prop(EntityClass::kMapScale, "7")}},
       {{2, "long", "testobject"}},
       {{"long", "ABCDEFGHIJKLMNOP", 7.0f}},
       nullptr},
      {"an overrunning TYPE name is skipped with its chunk's later children",
       {{Base("testobject"), Type(kLongName), Prop(EntityClass::kLabel, "lost")}},
       {},
       {{"testobject", "", 1.0f}},
       "TYPE name without terminator"},
      {"an overrunning value is skipped, the next property is kept",
       {{Base("testobject"), Type("values"), Prop(EntityClass::kLabel, kLongValue),
         Prop(EntityClass::kMapScale, "8")}},
       {{2, "values", "testobject"}},
       {{"values", "", 8.0f}},
       "broken value"},
      {"truncated children are skipped without reading past them",
       {{Base("testobject"), Type("cut"),
         Raw("PROP", {0xfd, 0x17}),                          // half a key
         Raw("PROP", {0xfd, 0x17, 0x97, 0xf6, 'a', 'b'}),    // value without NUL
         Raw("BASE", {'s', 'o', 'l', 'd', 'i', 'e', 'r'}),    // name without NUL
         Prop(EntityClass::kMapScale, "9")}},
       {{2, "cut", "testobject"}},
       {{"cut", "", 9.0f}},
       "broken value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EntityClass::UnlinkAll();
    // Makes new roots for each row, because a chunk without TYPE changes a root itself and would
    // pass its label on to the rows after it.
    SetUp();
    LogCapture log;
    ReadChunks(c.chunks);
    ASSERT_EQ(EntityClass::GetCount(), 2 + static_cast<int>(c.registered.size()));
    EXPECT_EQ(EntityClass::FindByIndex(0), mObject);
    EXPECT_EQ(EntityClass::FindByIndex(1), mSoldier);
    for (const Registration& r : c.registered) {
      const EntityClass* d = EntityClass::FindByIndex(r.index);
      ASSERT_NE(d, nullptr) << r.type;
      EXPECT_EQ(d->GetTypeId(), VekHash(r.type).Get()) << r.type;
      ASSERT_NE(d->GetBase(), nullptr) << r.type;
      // Compares addresses: the base has to be the registered definition itself and not an equal
      // copy.
      EXPECT_EQ(d->GetBase(), Find(r.base)) << r.type;
    }
    for (const Fields& f : c.fields) {
      const EntityClass* d = Find(f.type);
      ASSERT_NE(d, nullptr) << f.type;
      EXPECT_STREQ(d->GetLabel(), f.label) << f.type;
      EXPECT_EQ(d->GetMapScale(), f.mapScale) << f.type;
    }
    if (c.warning) {
      EXPECT_TRUE(log.Contains(c.warning)) << c.warning;
    } else {
      // Rows without a warning allow no message at all, so the unknown property key in the first
      // row has to be skipped silently.
      EXPECT_EQ(log.Count(), 0u);
    }
  }
}

// The setup runs once per chunk: on the base if the chunk changes it in place, on the new
// definition alone if the chunk derives one, and on nothing if the BASE is unknown.
TEST_F(EntityClassRead, PostReadSetupRunsOnTheDefinitionTheChunkEndsWith) {
  ReadChunks({{Base("testobject"), Prop(EntityClass::kLabel, "in place")}});
  EXPECT_EQ(mObject->postReadSetups, 1);
  ReadChunks({{Base("testobject"), Type("child")}});
  EXPECT_EQ(mObject->postReadSetups, 1);
  // The cast holds because a definition derived from a TestObjectClass root is a TestObjectClass
  // again.
  const auto* child = static_cast<const TestObjectClass*>(Find("child"));
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->postReadSetups, 1);
  LogCapture log;
  ReadChunks({{Base("nosuch"), Type("x")}});
  EXPECT_EQ(mObject->postReadSetups, 1);
}

// Only the first underscore changes, so "a_b_c" gives "entity.a.b_c", and a leading one gives two
// dots in a row.
TEST_F(EntityClassRead, DisplayNameKeyTurnsTheFirstUnderscoreIntoADot) {
  struct Case {
    const char* type;
    const char* key;
  };
  const Case cases[] = {{"a_b_c", "entity.a.b_c"}, {"trooper", "entity.trooper"},
                        {"_x", "entity..x"}};
  for (const Case& c : cases) {
    char key[256];
    EntityClass::MakeDisplayNameKey(c.type, key, sizeof key);
    EXPECT_STREQ(key, c.key);
  }
  // The reader asks the localized texts for that key; a missing text leaves no name.
  static uint32_t asked = 0;
  static const uint16_t kName[] = {'A', 0};
  GameHooks::localize = [](uint32_t hash) -> const uint16_t* {
    asked = hash;
    return hash == VekHash("entity.a.b_c").Get() ? kName : nullptr;
  };
  ReadChunks({{Base("soldier"), Type("a_b_c")}, {Base("soldier"), Type("plain")}});
  // Compares pointers: the definition keeps the very text that the hook returned.
  EXPECT_EQ(Find("a_b_c")->GetDisplayName(), kName);
  EXPECT_EQ(asked, VekHash("entity.plain").Get());
  EXPECT_EQ(Find("plain")->GetDisplayName(), nullptr);
}

// A placeholder stands for a kind whose entities cannot be built. Its definitions can still be
// derived, take properties and report the kind's name, while Build returns null.
TEST_F(EntityClassRead, PlaceholderKindsDeriveCopiesAndBuildNothing) {
  ReadChunks({{Base("soldier"), Type("rifleman"), Prop(EntityClass::kIconTexture, "icon")}});
  const EntityClass* rifleman = Find("rifleman");
  ASSERT_NE(rifleman, nullptr);
  EXPECT_STREQ(rifleman->GetDerivedRttiName(), "EntitySoldierClass");
  // The texture name is kept as its hash and not as text.
  EXPECT_EQ(rifleman->GetIconTexture(), VekHash("icon").Get());
  LogCapture log;
  EXPECT_EQ(const_cast<EntityClass*>(rifleman)->Build(EntityDesc()), nullptr);
}

// Definitions travel over the network as an 8-bit index: the 257th is warned about once.
TEST_F(EntityClassRead, The257thDefinitionIsWarnedAbout) {
  LogCapture log;
  // The two roots and these 254 definitions fill the indexes 0 to 255 without a warning. The next
  // one gets 256, the first index that does not fit in 8 bits.
  for (int i = 2; i < 256; ++i) ASSERT_NE(mObject->Derive(1000 + i), nullptr);
  EXPECT_EQ(log.Count(), 0u);
  EntityClass* last = mObject->Derive(2000);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->GetIndex(), 256);
  EXPECT_TRUE(log.Contains("more than 256 entity classes"));
  log.Clear();
  ASSERT_NE(mObject->Derive(2001), nullptr);
  EXPECT_EQ(log.Count(), 0u);
}

// A definition leaves the list either when it is destroyed or when the whole list is emptied. In
// the second case the object lives on, and its later destruction must not disturb a list started
// since.
TEST(EntityFactory, UnlinkingForgetsWithoutDestroyingAndDestroyingUnlinks) {
  EntityClass::UnlinkAll();
  {
    TestObjectClass first(VekHash("one").Get());
    TestObjectClass second(VekHash("two").Get());
    TestObjectClass third(VekHash("three").Get());
    EXPECT_EQ(EntityClass::GetCount(), 3);
    {
      // Registered last and destroyed at the end of the inner scope, so the indexes of the three
      // before it stay as they were.
      TestObjectClass gone(VekHash("gone").Get());
      EXPECT_EQ(gone.GetIndex(), 3);
    }
    EXPECT_EQ(EntityClass::GetCount(), 3);
    EXPECT_EQ(EntityClass::Find(VekHash("gone")), nullptr);
    EXPECT_EQ(EntityClass::FindByIndex(2), &third);
    EntityClass::UnlinkAll();
    EXPECT_EQ(EntityClass::GetCount(), 0);
    EXPECT_EQ(EntityClass::Find(VekHash("one")), nullptr);
    // Numbering starts again at 0 in the emptied list, although three older definitions are still
    // alive.
    TestObjectClass fresh(VekHash("fresh").Get());
    EXPECT_EQ(fresh.GetIndex(), 0);
    // The three of the emptied list are destroyed after it: the new list is untouched.
  }
  EXPECT_EQ(EntityClass::GetCount(), 0);
}

// Each object is asked about every name in the list below, so the test catches a missing parent as
// well as a wrong one. Damageable, Controllable and VekHandled belong to no expected chain.
TEST(EntityRtti, ChainsFollowTheEngineParentsOnly) {
  EntityClass::UnlinkAll();
  TestObjectClass definition;
  TestGameObject object(&definition);
  EntityEx plain(&definition);
  Entity root;
  struct Case {
    const char* name;
    // Plain function pointers over void let entities and classes share one table, although the two
    // have no common base here.
    bool (*isRtti)(const void*, uint32_t);
    const void* self;
    std::vector<const char*> chain;
    const char* derivedName;
    const char* (*nameOf)(const void*);
  };
  const auto entityIs = [](const void* e, uint32_t h) {
    return static_cast<const Entity*>(e)->IsRtti(h);
  };
  const auto classIs = [](const void* c, uint32_t h) {
    return static_cast<const EntityClass*>(c)->IsRtti(h);
  };
  const auto entityName = [](const void* e) {
    return static_cast<const Entity*>(e)->GetDerivedRttiName();
  };
  const auto className = [](const void* c) {
    return static_cast<const EntityClass*>(c)->GetDerivedRttiName();
  };
  // Each address is cast to the base type before it becomes a void pointer. The lambdas cast back
  // to that same type, and going straight from the derived type could give a wrong address where a
  // base does not sit at its start.
  const Case cases[] = {
      {"Entity", entityIs, static_cast<const Entity*>(&root), {"Entity"}, "Entity", entityName},
      {"EntityEx", entityIs, static_cast<const Entity*>(&plain), {"EntityEx", "Entity"},
       "EntityEx", entityName},
      {"GameObject", entityIs, static_cast<const Entity*>(&object),
       {"GameObject", "EntityEx", "Entity"}, "GameObject", entityName},
      {"GameObjectClass", classIs, static_cast<const EntityClass*>(&definition),
       {"TestObjectClass", "GameObjectClass", "EntityClass"}, "TestObjectClass", className},
  };
  const char* const all[] = {"Entity",          "EntityEx",    "GameObject", "TestObjectClass",
                             "GameObjectClass", "EntityClass", "Damageable", "Controllable",
                             "VekHandled"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* name : all) {
      const bool expected =
          std::find_if(c.chain.begin(), c.chain.end(),
                       [&](const char* n) { return std::strcmp(n, name) == 0; }) != c.chain.end();
      EXPECT_EQ(c.isRtti(c.self, VekHash(name).Get()), expected) << name;
    }
    EXPECT_STREQ(c.nameOf(c.self), c.derivedName);
  }
  EXPECT_EQ(object.GetDerivedRtti(), VekHash("GameObject").Get());
  EXPECT_EQ(object.GetEntityClass(), &definition);
  // An entity built without a definition answers null here, as does one that is no game object
  // when asked for its game object.
  EXPECT_EQ(root.GetEntityClass(), nullptr);
  EXPECT_EQ(root.GetGameObject(), nullptr);
  EXPECT_EQ(object.GetEntity(), &object);
}

// Values read as scanf reads them in the "C" locale, whatever locale the process has.
TEST(EntityPropertyValue, NumbersReadInTheCLocaleAndBadTextLeavesTheField) {
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  // Copied because a later setlocale call may overwrite the string it returned.
  const std::string saved = previous ? previous : "C";
  // Where this locale is not installed the call fails and changes nothing, so the test still runs,
  // only without a comma locale.
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");  // a comma locale where installed
  struct FloatCase {
    const char* text;
    bool read;
    float value;
  };
  // Reading stops at the first character that does not fit, so "2,5" gives 2 and "-1.25e1x" gives
  // -12.5. A value too large for a float, such as 1e39, is refused, while one too small, such as
  // 1e-50, reads as 0.
  const FloatCase floats[] = {{"2.5", true, 2.5f},    {"  -1.25e1x", true, -12.5f},
                              {"+3", true, 3.0f},     {"2,5", true, 2.0f},
                              {"abc", false, 99.0f},  {"", false, 99.0f},
                              {"- 1", false, 99.0f},  {"nan", false, 99.0f},
                              {"-inf", false, 99.0f}, {"infinity", false, 99.0f},
                              {"1e39", false, 99.0f}, {"1e-50", true, 0.0f}};
  LogCapture log;  // the values that are no finite number are warned about
  for (const FloatCase& c : floats) {
    // A value that none of the texts contains, so a refused text shows as a field left unchanged.
    float v = 99.0f;
    const char* p = c.text;
    EXPECT_EQ(entity_detail::ReadFloat(p, v), c.read) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
  struct IntCase {
    const char* text;
    bool read;
    int integer;  // "%i"
    int decimal;  // "%d"
  };
  // ReadInteger takes the base from the prefix: "0x1F" is 31 and "010" is 8. ReadDecimal knows
  // only base 10, so it stops at the x and gives 0, and reads "010" as 10. Numbers too large stop
  // at 2147483647 in both, and "x1" leaves the starting 5.
  const IntCase ints[] = {{"42", true, 42, 42},         {"0x1F", true, 31, 0},
                          {"010", true, 8, 10},         {"-0x10", true, -16, 0},
                          {" 7 8", true, 7, 7},         {"x1", false, 5, 5},
                          {"99999999999", true, 2147483647, 2147483647}};
  for (const IntCase& c : ints) {
    int i = 5;
    int d = 5;
    const char* p = c.text;
    // A second pointer makes both readers start at the beginning of the text.
    const char* q = c.text;
    EXPECT_EQ(entity_detail::ReadInteger(p, i), c.read) << c.text;
    EXPECT_EQ(i, c.integer) << c.text;
    EXPECT_EQ(entity_detail::ReadDecimal(q, d), c.read) << c.text;
    EXPECT_EQ(d, c.decimal) << c.text;
  }
  // The locale belongs to the whole process, so later tests would otherwise run with the comma
  // locale.
  std::setlocale(LC_NUMERIC, saved.c_str());
}

}  // namespace
