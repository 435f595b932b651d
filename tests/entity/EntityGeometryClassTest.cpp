/*
 * Feeds a geometry definition its data as key and text pairs through SetProperty, then reads back
 * what the text became: collision bodies and masks, reach, damage multipliers, lights and debris
 * slots. Bodies are numbered in the order they are added, and those numbers are the mask bits and
 * the multiplier indices the tests expect. Models and spheres are looked up by name, so a test
 * files them before giving the key that names them. The chosen debris slot belongs to the class
 * rather than to one definition, so it outlives the object whose key set it.
 */
#include "entity/EntityGeometryClass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <string>

#include "collision/CollisionBodyMesh.h"
#include "collision/CollisionBodyPrimitive.h"
#include "core/VekHash.h"
#include "tests/entity/GeometryTestKind.h"
#include "support/LogCapture.h"

namespace {

using C = EntityGeometryClass;
using geometry_test::FileGameModel;
using geometry_test::FileSphere;

// Bit i of the result stands for body i of the definition, in the order the bodies were added.
uint32_t Mask(const C& d, CollisionObjectType type) {
  return d.GetCollisionModel().GetCollisionMask(type).Get();
}

using GeometryDefinitions = geometry_test::GeometryFixture;

// The expected values are literals on purpose: comparing one hash call with another would still
// pass if both changed together, while names already turned into keys would stop matching.
TEST_F(GeometryDefinitions, ShapeKeysAreTheTempHashesOfTheirNames) {
  EXPECT_EQ(VekTEMPHash("box"), 0x1CCAFDCCu);
  EXPECT_EQ(VekHash("Chunk").Get(), 0x80BF3DC2u);
  EXPECT_EQ(VekHash("static").Get(), 0xD290C23Bu);
  EXPECT_EQ(VekHash("leaf").Get(), 0x2648CD55u);
}

// A new body enters every mask, then only the property's type keeps it.
TEST_F(GeometryDefinitions, PrimitiveLinesMakeBodiesAndMasks) {
  TestGeometryClass d;
  // The fields are body name, shape, parent joint or "none", position x y z, then the sizes the
  // shape needs: a radius for a sphere, three half extents for a box, a radius and a height for a
  // cylinder.
  d.SetProperty(C::kSoftCollisionPrim, "head sphere bone_head 0 0 0 1");
  d.SetProperty(C::kRigidCollisionPrim, "hull box none 2 0 0 1 2 2");
  d.SetProperty(C::kTerrainCollisionPrim, "head cylinder none 0 0 0 0.5 2");  // a second "head"
  const CollisionModel& model = d.GetCollisionModel();
  ASSERT_EQ(model.GetNumBodies(), 3);
  const auto* head = static_cast<const CollisionBodyPrimitive*>(model.GetBody(0));
  EXPECT_EQ(head->GetPrimitive().GetKind(), CollisionPrimitive::kSphere);
  EXPECT_EQ(head->GetParentKey(), VekTEMPHash("bone_head"));
  const auto* hull = static_cast<const CollisionBodyPrimitive*>(model.GetBody(1));
  EXPECT_EQ(hull->GetPrimitive().GetKind(), CollisionPrimitive::kBox);
  EXPECT_EQ(hull->GetMatrix().GetTranslation(), (VekVector3{2.0f, 0.0f, 0.0f}));
  EXPECT_EQ(static_cast<const CollisionBodyPrimitive*>(model.GetBody(2))->GetPrimitive().GetKind(),
            CollisionPrimitive::kCylinder);
  EXPECT_EQ(Mask(d, kCollisionSoft), 0b001u);
  EXPECT_EQ(Mask(d, kCollisionRigid), 0b010u);
  // The mask is set by looking the name up, and the lookup stops at body 0. Body 2 is therefore
  // made but is in none of the six masks read here.
  EXPECT_EQ(Mask(d, kCollisionTerrain), 0b001u);  // the bit of the first "head"
  EXPECT_EQ(Mask(d, kCollisionStatic), 0u);
  EXPECT_EQ(Mask(d, kCollisionOrdnance), 0u);
  EXPECT_EQ(Mask(d, kCollisionTargetable), 0u);
  // Reach of the box: 2 + sqrt(1 + 4 + 4) = 5.
  EXPECT_FLOAT_EQ(d.GetCollisionRadius(), 5.0f);
}

// Each line ends before its position is complete, one field further on than the last or with an
// overlong name. They go to one definition, so a body left behind by one of them shows in the
// final count.
TEST_F(GeometryDefinitions, MalformedPrimitiveLinesAreRefused) {
  TestGeometryClass d;
  LogCapture log;
  const std::string longName(500, 'q');
  for (const std::string& line :
       {std::string("head"), std::string("head sphere"), std::string("head sphere none 1 2"),
        longName + " sphere none"}) {
    d.SetProperty(C::kSoftCollisionPrim, line.c_str());
  }
  EXPECT_EQ(d.GetCollisionModel().GetNumBodies(), 0);
  // One warning for each refused line.
  EXPECT_EQ(log.Count(), 4u);
  // A long body name is cut, never written past its buffer.
  d.SetProperty(C::kSoftCollisionPrim, (longName + " sphere none 0 0 0 1").c_str());
  // Here only the name is too long and the other fields are complete, so the line still makes its
  // body.
  EXPECT_EQ(d.GetCollisionModel().GetNumBodies(), 1);
}

// A primitive placed or sized at no number within a million units would push what touches it
// to no place: the line is refused, and the definition's reach keeps to what it had.
TEST_F(GeometryDefinitions, PrimitiveLinesBeyondAMillionUnitsAreRefused) {
  TestGeometryClass d;
  // The reach to be kept: the centre lies 1 from the origin and the radius is 2, giving the 3
  // expected below.
  d.SetProperty(C::kSoftCollisionPrim, "kept sphere none 0 1 0 2");
  ASSERT_EQ(d.GetCollisionModel().GetNumBodies(), 1);
  // Capturing starts after the good line, so the count covers the refused ones alone.
  LogCapture log;
  // Each line breaks one value and keeps the others valid, so a missing check shows as one body
  // too many and one warning too few.
  const char* const lines[] = {
      "far sphere none 2000000 0 0 1",   // a position beyond the bound
      "low box none 0 -1e7 0 1 1 1",     // likewise below
      "big sphere none 0 0 0 1e30",      // a radius whose square is no number
      "neg sphere none 0 0 0 -1",        // a negative radius
      "flat box none 0 0 0 1 1 -0.5",    // the third half extent counts for a box
      "tall cylinder none 0 0 0 1 3e6",  // a cylinder's height
  };
  for (const char* line : lines) d.SetProperty(C::kRigidCollisionPrim, line);
  EXPECT_EQ(d.GetCollisionModel().GetNumBodies(), 1);
  EXPECT_EQ(log.Count(), std::size(lines));
  EXPECT_FLOAT_EQ(d.GetCollisionRadius(), 3.0f);
  // Sizes a shape does not use are not read: a sphere's height and depth may be anything.
  d.SetProperty(C::kRigidCollisionPrim, "ball sphere none 0 0 0 1 -5 1e30");
  // The kept sphere and the ball. The -5 and 1e30 would have refused a box, whose second and third
  // sizes are read.
  EXPECT_EQ(d.GetCollisionModel().GetNumBodies(), 2);
  EXPECT_EQ(log.Count(), std::size(lines));
}

// Body "a" is bit 0 and body "b" is bit 1 throughout.
TEST_F(GeometryDefinitions, BodyMasksNoneClearAndTheGeometryName) {
  TestGeometryClass d;
  d.SetProperty(C::kSoftCollisionPrim, "a sphere none 0 0 0 1");
  d.SetProperty(C::kSoftCollisionPrim, "b sphere none 0 0 0 1");
  d.SetProperty(C::kBuildingCollision, "b");
  EXPECT_EQ(Mask(d, kCollisionStatic), 0b10u);
  // Adding joins the bits already there: 0b10 for "b" becomes 0b11.
  EXPECT_TRUE(d.AddBuildingCollision("a"));
  EXPECT_EQ(Mask(d, kCollisionStatic), 0b11u);
  // An unknown name reports failure and leaves the mask as it was.
  EXPECT_FALSE(d.AddBuildingCollision("nobody"));
  EXPECT_EQ(Mask(d, kCollisionStatic), 0b11u);
  for (const char* word : {"None", "none", "Clear"}) {
    SCOPED_TRACE(word);
    // Sets the bit again in each round, so that every word has something to clear.
    d.SetProperty(C::kOrdnanceCollision, "a");
    EXPECT_EQ(Mask(d, kCollisionOrdnance), 0b1u);
    // No body bears this name, yet the call succeeds where "nobody" failed: the word is taken as a
    // command before any body lookup could refuse it.
    EXPECT_TRUE(d.AddTerrainCollision(word));
    d.SetProperty(C::kOrdnanceCollision, word);
    EXPECT_EQ(Mask(d, kCollisionOrdnance), 0u);
    EXPECT_EQ(Mask(d, kCollisionTerrain), 0u);
  }
  // The running masks restart with a geometry name: the next mask property starts afresh.
  d.SetProperty(C::kGeometryName, "nomodel");
  d.SetProperty(C::kBuildingCollision, "a");
  // The static mask was 0b11 before the geometry name. Without the restart the bit of "b" would
  // still be set; that "a" is found at bit 0 shows that the bodies themselves stayed.
  EXPECT_EQ(Mask(d, kCollisionStatic), 0b1u);
}

TEST_F(GeometryDefinitions, GeometryNameTakesTheModelAndItsNamedPrimitives) {
  const GameModel* model = FileGameModel("crate", geometry_test::Box({-1, 0, -1}, {1, 2, 1}));
  FileSphere("crate0", 0.5f, {0, 1, 0});
  FileSphere("crate1", 0.5f, {0, 2, 0});
  FileSphere("crate3", 0.5f, {0, 3, 0});  // after a gap: not taken
  TestGeometryClass d;
  // Besides the model, this tries the name with 0, 1, 2 and so on appended and stops at the first
  // that is not filed. "crate2" is missing, so "crate3" is never reached.
  d.SetProperty(C::kGeometryName, "crate");
  EXPECT_EQ(d.GetModel(), model);
  ASSERT_EQ(d.GetCollisionModel().GetNumBodies(), 2);
  // The definition holds copies; the registry keeps its own.
  EXPECT_NE(d.GetCollisionModel().GetBody(0),
            CollisionBodyPrimitive::Find(VekHash("crate0").Get()));
  // Bodies taken by name do not widen the reach, unlike those made by a primitive line.
  EXPECT_EQ(d.GetCollisionRadius(), 0.0f);
}

// Records are kept in the order given, up to ten, and a lookup takes the first that matches the
// body. A body without a record has multiplier 1, which is why a value of 1 needs none.
TEST_F(GeometryDefinitions, DamageMultipliers) {
  TestGeometryClass d;
  for (int i = 0; i < 12; ++i) {
    const std::string line = "b" + std::to_string(i) + " sphere none 0 0 0 1";
    d.SetProperty(C::kSoftCollisionPrim, line.c_str());
  }
  d.SetProperty(C::kBodyDamageMultiplier, "b0 1.0");   // exactly 1: not stored
  d.SetProperty(C::kBodyDamageMultiplier, "b0");       // defaults to 1: not stored
  d.SetProperty(C::kBodyDamageMultiplier, "nobody 3"); // no such body
  d.SetProperty(C::kBodyDamageMultiplier, "b1 2.5");
  d.SetProperty(C::kBodyDamageMultiplier, "b1 4");     // a second record; the first wins
  // Two records are already taken, both for b1, so of these ten only the eight for b2 to b9 fit.
  for (int i = 2; i < 12; ++i) {
    d.SetProperty(C::kBodyDamageMultiplier, ("b" + std::to_string(i) + " 3").c_str());
  }
  EXPECT_EQ(d.GetDamageMultiplierCount(), 10);  // the 11th and 12th were dropped
  EXPECT_EQ(d.GetDamageMultiplier(0), 1.0f);
  EXPECT_EQ(d.GetDamageMultiplier(1), 2.5f);
  // b9 took the tenth and last record; b10 below falls back to 1.
  EXPECT_EQ(d.GetDamageMultiplier(9), 3.0f);
  EXPECT_EQ(d.GetDamageMultiplier(10), 1.0f);
}

TEST_F(GeometryDefinitions, AttachedLightsTakeThePendingClassAndStopAtSix) {
  TestGeometryClass d;
  // This key adds no light by itself. It names the class that the joint keys after it use, and
  // each joint key adds one entry.
  d.SetProperty(C::kAttachedLight, "redlight");
  for (int i = 0; i < 7; ++i) {
    d.SetProperty(C::kAttachedLightJoint, ("joint" + std::to_string(i)).c_str());
  }
  const EffectOwner& lights = d.GetEffectOwner();
  ASSERT_EQ(lights.count, 6u);
  // The last entry still holds the sixth joint: the seventh was dropped and did not overwrite it.
  EXPECT_EQ(lights.bones[5], VekTEMPHash("joint5"));
  EXPECT_EQ(lights.lights[0], VekHash("redlight").Get());
}

TEST_F(GeometryDefinitions, DefinitionKeysAsATable) {
  struct Case {
    const char* what;
    uint32_t key;
    const char* value;
    bool dynamic;
    bool flag0;
    bool flag1;
  };
  // The type is dynamic when the value, ignoring case, is a non-empty beginning of "dynamic". The
  // flags are true for any of the nonzero numbers tried, 2 as well as 1.
  const Case cases[] = {
      {"dynamic", C::kGeometryType, "DYNAMIC", true, false, false},
      {"a prefix of dynamic", C::kGeometryType, "dyn", true, false, false},
      {"longer than dynamic", C::kGeometryType, "dynamically", false, false, false},
      {"empty", C::kGeometryType, "", false, false, false},
      {"first flag", C::kCollisionFlag0, "2", false, true, false},
      {"second flag", C::kCollisionFlag1, "1", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh definition for each row, so that a flag set by one cannot show in the next.
    TestGeometryClass d;
    d.SetProperty(c.key, c.value);
    EXPECT_EQ(d.IsDynamic(), c.dynamic);
    EXPECT_EQ(d.GetCollisionModel().mOwnerFlag0, c.flag0);
    EXPECT_EQ(d.GetCollisionModel().mOwnerFlag1, c.flag1);
  }
  TestGeometryClass d;
  d.SetProperty(C::kGeometryType, "dynamic");
  // A later type replaces the earlier one, so dynamic can be switched off again.
  d.SetProperty(C::kGeometryType, "Static");
  EXPECT_FALSE(d.IsDynamic());
}

TEST_F(GeometryDefinitions, DebrisSlotSelectionAndItsKeys) {
  TestGeometryClass d;
  // Before any selector, and after an unknown selector, per-slot keys change nothing.
  d.SetProperty(C::kChunkModel, "piece");
  d.SetProperty(C::kChunkSpeed, "7");
  d.SetProperty(C::kChunkSelect, "ChunkUnknown");
  d.SetProperty(C::kChunkModel, "piece");
  d.SetProperty(C::kChunkSpeed, "7");
  // A null primitive and a speed of -1 are what an untouched slot holds.
  for (int slot = 0; slot < C::kChunkSlots; ++slot) {
    EXPECT_EQ(d.GetChunk(slot).primitive, nullptr) << slot;
    EXPECT_EQ(d.GetChunkSpeed(slot), -1.0f) << slot;
  }
  EXPECT_EQ(C::GetCurrentChunkSlot(), -1);

  // Filed before the model key below, which finds it by name.
  const GameModel* piece = FileGameModel("piece", geometry_test::Box({0, 0, 0}, {2, 2, 2}));
  d.SetProperty(C::kChunkSelect, "Chunk");
  EXPECT_EQ(C::GetCurrentChunkSlot(), 0);
  d.SetProperty(C::kChunkModel, "piece");
  d.SetProperty(C::kChunkKind, "leaf");
  d.SetProperty(C::kChunkSpin, "1 2 3");
  d.SetProperty(C::kChunkBounceAllowance, "300");  // the low byte
  d.SetProperty(C::kChunkCrushSpeed, "12");
  d.SetProperty(C::kChunkStartJoint, "bone_a");
  d.SetProperty(C::kChunkInheritVelocity, "0.5");
  d.SetProperty(C::kChunkUpwardBias, "0.75");
  // A slot has room for three trails; the fourth name is ignored and replaces none of them.
  for (int i = 0; i < 4; ++i) {
    d.SetProperty(C::kChunkTrailEmitter, ("trail" + std::to_string(i)).c_str());
  }
  d.SetProperty(C::kChunkTrailJoint, "bone_t");
  d.SetProperty(C::kChunkImpactSound, "clang");
  // A reference into the definition, so the kind key given further down shows through it without
  // another lookup.
  const ChunkDescriptor& c = d.GetChunk(0);
  EXPECT_EQ(c.model, piece);
  EXPECT_EQ(c.kind, ChunkDescriptor::kLeaf);
  EXPECT_EQ(c.spin, (VekVector3{1, 2, 3}));
  // 300 - 256 = 44.
  EXPECT_EQ(c.bounceAllowance, 44);
  EXPECT_EQ(c.crushSpeed, 12.0f);
  // No key above was given for restitution, friction, rest lifetime or drag: the definition
  // supplies these values itself.
  EXPECT_EQ(c.restitution, 0.6f);
  EXPECT_EQ(c.friction, 0.7f);
  EXPECT_EQ(c.restLifetime, -1.0f);
  EXPECT_EQ(c.linearDrag, 0.001f);
  EXPECT_EQ(c.trails[2], VekHash("trail2").Get());  // the fourth was dropped
  EXPECT_EQ(c.trailJoints[2], VekTEMPHash("bone_t"));
  EXPECT_EQ(c.impactSound.GetID(), VekHash("clang").Get());
  EXPECT_EQ(d.GetChunkStartJoint(0), VekTEMPHash("bone_a"));
  EXPECT_EQ(d.GetChunkInheritVelocity(0), 0.5f);
  EXPECT_EQ(d.GetChunkUpwardBias(0), 0.75f);
  EXPECT_EQ(d.GetNumChunks(), 1);

  // An unknown kind name is the simple rigid body.
  d.SetProperty(C::kChunkKind, "wobbly");
  EXPECT_EQ(c.kind, ChunkDescriptor::kSimpleRigid);

  // The selection carries over to the next definition.
  TestGeometryClass next(VekHash("next").Get());
  next.SetProperty(C::kChunkModel, "piece");
  // This definition was given no selector of its own, so the model went to slot 0, chosen through
  // the other definition.
  EXPECT_EQ(next.GetChunk(0).model, piece);

  // Slots are named from 1: "Chunk9" is slot 8, and slot 9 cannot be chosen.
  next.SetProperty(C::kChunkSelect, "Chunk9");
  EXPECT_EQ(C::GetCurrentChunkSlot(), 8);
  next.SetProperty(C::kChunkSelect, "Chunk2");
  EXPECT_EQ(C::GetCurrentChunkSlot(), 1);
  next.SetProperty(C::kChunkSelect, "Chunk10");
  // A number past the last slot clears the selection as an unknown name does; it does not leave
  // slot 1 chosen.
  EXPECT_EQ(C::GetCurrentChunkSlot(), -1);
}

// The number of filed primitives named after the debris model decides its body: with several, a
// bounding sphere is made; with one, that primitive is used itself; with none, the model's mesh
// collides and a bounding sphere is made.
TEST_F(GeometryDefinitions, DebrisRigidBodyPrimitive) {
  FileGameModel("two", geometry_test::Box({0, 0, 0}, {2, 4, 4}));
  FileGameModel("one", geometry_test::Box({0, 0, 0}, {2, 2, 2}));
  FileGameModel("none", geometry_test::Box({-2, 0, 0}, {2, 2, 2}));
  FileSphere("two0", 1, {});
  FileSphere("two1", 1, {});
  FileSphere("one0", 1, {});
  TestGeometryClass d;
  d.SetProperty(C::kChunkSelect, "Chunk");
  d.SetProperty(C::kChunkModel, "two");
  const ChunkDescriptor& two = d.GetChunk(0);
  // "two0" and "two1": a bounding sphere around the model's box.
  ASSERT_NE(two.primitive, nullptr);
  // The name hash is zero because this sphere was made for the slot and is not one of the filed
  // primitives.
  EXPECT_EQ(two.primitive->GetNameHash(), 0u);
  EXPECT_FLOAT_EQ(two.primitive->GetPrimitive().GetRadius(), 3.0f);  // |(1, 2, 2)|
  EXPECT_EQ(two.primitive->GetMatrix().GetTranslation(), (VekVector3{1, 2, 2}));
  // The bounding sphere does not replace the named primitives, which both remain as collision
  // bodies.
  EXPECT_EQ(d.GetChunkCollisionModel(0).GetNumBodies(), 2);

  d.SetProperty(C::kChunkModel, "one");  // the slot defined again
  EXPECT_EQ(d.GetChunk(0).primitive, CollisionBodyPrimitive::Find(VekHash("one0").Get()));
  // One body and not three: defining the slot again drops the bodies of the earlier model.
  EXPECT_EQ(d.GetChunkCollisionModel(0).GetNumBodies(), 1);

  d.SetProperty(C::kChunkModel, "none");
  ASSERT_EQ(d.GetChunkCollisionModel(0).GetNumBodies(), 1);
  EXPECT_NE(dynamic_cast<const CollisionBodyMesh*>(d.GetChunkCollisionModel(0).GetBody(0)),
            nullptr);
  // The box is 4 by 2 by 2, so its half extents are (2, 1, 1) and the radius is sqrt(4 + 1 + 1).
  EXPECT_FLOAT_EQ(d.GetChunk(0).primitive->GetPrimitive().GetRadius(), std::sqrt(6.0f));
}

TEST_F(GeometryDefinitions, DerivedDefinitionCopiesModelDebrisAndMultipliers) {
  const GameModel* model = FileGameModel("crate", geometry_test::Box({0, 0, 0}, {1, 1, 1}));
  FileGameModel("piece", geometry_test::Box({0, 0, 0}, {1, 1, 1}));
  TestGeometryClass base;
  base.SetProperty(C::kGeometryName, "crate");
  base.SetProperty(C::kSoftCollisionPrim, "a sphere none 0 0 0 2");
  base.SetProperty(C::kBodyDamageMultiplier, "a 2");
  base.SetProperty(C::kAttachedLightJoint, "bone");
  base.SetProperty(C::kGeometryType, "dynamic");
  base.SetProperty(C::kChunkSelect, "Chunk");
  base.SetProperty(C::kChunkModel, "piece");
  base.SetProperty(C::kChunkSpeed, "3");
  // An unknown selector leaves no slot chosen, so the selection does not carry on into what
  // follows.
  base.SetProperty(C::kChunkSelect, "nothing");
  TestGeometryClass derived(&base, VekHash("derived").Get());
  EXPECT_EQ(derived.GetModel(), model);
  EXPECT_EQ(derived.GetChunk(0).model, base.GetChunk(0).model);
  // The base is declared first and so destroyed last, which keeps this borrowed pointer from
  // outliving the definition it came from.
  EXPECT_EQ(derived.GetChunk(0).primitive, base.GetChunk(0).primitive);  // shared, not owned
  EXPECT_EQ(derived.GetChunkSpeed(0), 3.0f);
  EXPECT_EQ(derived.GetDamageMultiplier(0), 2.0f);
  EXPECT_EQ(derived.GetCollisionRadius(), base.GetCollisionRadius());
  EXPECT_TRUE(derived.IsDynamic());
  EXPECT_EQ(derived.GetCopiedValue(), 1u);
  // The base was given a light joint, but attached lights are not passed on.
  EXPECT_EQ(derived.GetEffectOwner().count, 0u);
  // The base's collision bodies are copied (the derived type collides as its base does); the
  // chunks' bodies are not.
  EXPECT_EQ(derived.GetCollisionModel().GetNumBodies(), base.GetCollisionModel().GetNumBodies());
  // The literal count guards the comparison above, which would also hold if both models were
  // empty.
  EXPECT_EQ(derived.GetCollisionModel().GetNumBodies(), 1);
  EXPECT_EQ(derived.GetChunkCollisionModel(0).GetNumBodies(), 0);
}

}  // namespace
