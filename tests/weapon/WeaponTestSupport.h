#pragma once
// Small owners for weapon tests: a position of a test game object that carries weapons, built
// from test definitions, with a trigger and a reload input the test presses.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/VekChunkFormat.h"
#include "core/Thread.h"
#include "core/VekMemChunk.h"
#include "entity/GameHooks.h"
#include "tools/level/LevelWriter.h"
#include "support/ExactBuffer.h"
#include "support/TestGameObject.h"
#include "weapon/Ordnance.h"
#include "weapon/Weapon.h"
#include "weapon/WeaponClass.h"

// A driver position that carries weapons and owns them.
class ArmedPosition : public TestPosition {
 public:
  ArmedPosition(GameObject* owner, int playerIndex)
      : TestPosition(owner, &TestGameObject::DefaultClass().controls, playerIndex) {}
  ~ArmedPosition() override {
    for (Weapon* w : weapons) delete w;
  }
  int GetWeaponCount() const override { return int(weapons.size()); }
  Weapon* GetWeaponPtr(int i) const override {
    return i >= 0 && i < GetWeaponCount() ? weapons[size_t(i)] : nullptr;
  }

  // Builds a weapon of the definition with that many clips, on this position's trigger, or on
  // the fire button of a weapon channel (0 or 1) as a unit's own weapons are.
  Weapon* Arm(WeaponClass& definition, int clips, int channel = -1) {
    WeaponDesc desc;
    desc.owner = this;
    desc.trigger = channel >= 0 ? &GetButton(channel).counter : &trigger;
    desc.reload = &reload;
    desc.ammunition = clips;
    Weapon* w = definition.Build(desc);
    weapons.push_back(w);
    return w;
  }

  std::vector<Weapon*> weapons;
  int8_t trigger = 0;
  int8_t reload = 0;
};

// A game object with one armed position linked into its positions.
struct ArmedObject {
  explicit ArmedObject(int playerIndex = -1) : position(&object, playerIndex) {
    object.GetControllables().Add(&position.mPositionLink, &position);
  }
  TestGameObject object;
  ArmedPosition position;
};

// One child of a class chunk ("wpnc", "ordc", "expc"), in the order written.
struct ClassChild {
  enum Kind { kBase, kType, kProp };
  Kind kind;
  std::string text;
  uint32_t key = 0;
};
inline ClassChild Base(const std::string& name) { return {ClassChild::kBase, name}; }
inline ClassChild Type(const std::string& name) { return {ClassChild::kType, name}; }
inline ClassChild Prop(uint32_t key, const std::string& value) { return {ClassChild::kProp, value, key}; }

// Writes the children as one class chunk of a level file under the tag and reads it with the
// definition's reader.
template <class Definition>
void ReadClassChunk(const char (&tag)[5], const std::vector<ClassChild>& children) {
  LevelWriter w;
  w.BeginClass(tag);
  for (const ClassChild& c : children) {
    if (c.kind == ClassChild::kBase) w.ClassBase(c.text);
    if (c.kind == ClassChild::kType) w.ClassType(c.text);
    if (c.kind == ClassChild::kProp) w.ClassProperty(c.key, c.text);
  }
  w.EndClass();
  const ExactBuffer bytes(w.Finish());
  VekMemChunk file(bytes.data(), bytes.size());
  ASSERT_TRUE(file.IsValid());
  VekMemChunk chunk = file.ReadNextChild();
  ASSERT_EQ(chunk.GetId(), vek::chunk::MakeTag(tag));
  Definition::Read(chunk);
}

// The shots of a kind living in this turn's task list, in their order there.
template <class Kind = Ordnance>
std::vector<Kind*> LiveOrdnance() {
  std::vector<Kind*> out;
  const Thread::List& list = Thread::CurrentTurnList();
  for (const Thread::Node* n = list.GetFirstNode(); n != list.GetSentinel(); n = n->next) {
    if (auto* o = dynamic_cast<Kind*>(n->object)) out.push_back(o);
  }
  return out;
}
