#pragma once
// EntitySoundClass: the definition of an ambient sound object: the sound's name and the 3D
// distances it overrides. The roots "SoundAmbienceStatic" (EntitySoundStaticClass) and
// "SoundAmbienceStreaming" (EntitySoundStreamClass) are made at every state entry; a derived
// class keeps its base's sound but starts again from the default distances. Props embed a
// static class for the sound their instances play.

#include <cstdint>

#include "core/VekHash.h"
#include "entity/EntityClass.h"

class EntitySound;
struct VuvRegionDesc;

class EntitySoundClass : public EntityClass {
 public:
  static constexpr uint32_t rttiHashEntitySoundClass = VekHash("EntitySoundClass").Get();

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashEntitySoundClass || EntityClass::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashEntitySoundClass; }
  const char* GetDerivedRttiName() const override { return "EntitySoundClass"; }
  // "Sound", "soundstream", the min distance and the max distance (max and mute); the rest go
  // to EntityClass.
  void SetProperty(uint32_t hash, const char* value) override;

  uint32_t GetSound() const { return mSound; }
  uint8_t GetOverrideFlags() const { return mOverride; }
  float GetMinDistance() const { return mMinDistance; }
  float GetMaxDistance() const { return mMaxDistance; }
  float GetMuteDistance() const { return mMuteDistance; }

  // An entity sound of the class at a region's placement, playing the sound its type text names
  // ("<factory> <sound> [ratio]"): max and mute distance the region's W, the min distance W /
  // ratio when a ratio above 0 is given. Null when the class builds none or the sound name is
  // missing or longer than a region word (with a warning).
  static EntitySound* CreateSoundFromRegion(const VuvRegionDesc& region, const char* type,
                                            const char* factoryName, EntitySoundClass& cls);

 protected:
  explicit EntitySoundClass(uint32_t typeId) : EntityClass(typeId) {}
  // Copies only the sound: the distances start from the defaults.
  EntitySoundClass(EntitySoundClass* base, uint32_t typeId)
      : EntityClass(base, typeId), mSound(base->mSound) {}

 private:
  float mMinDistance = 1.0f;
  float mMaxDistance = 10.0f;
  float mMuteDistance = 10.0f;
  uint8_t mOverride = 0;
  uint32_t mSound = 0;
};

class EntitySoundStaticClass : public EntitySoundClass {
 public:
  static constexpr uint32_t rttiHashEntitySoundStaticClass = VekHash("EntitySoundStaticClass").Get();
  // The class id of the temporary class of "soundstatic" regions.
  static constexpr uint32_t kRegionClassId = 0xEDE52A96u;

  explicit EntitySoundStaticClass(uint32_t typeId) : EntitySoundClass(typeId) {}
  EntitySoundStaticClass(EntitySoundStaticClass* base, uint32_t typeId) : EntitySoundClass(base, typeId) {}
  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashEntitySoundStaticClass || EntitySoundClass::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashEntitySoundStaticClass; }
  const char* GetDerivedRttiName() const override { return "EntitySoundStaticClass"; }
  EntityClass* Derive(uint32_t typeId) override;
  // A static entity sound from the pool "EntitySoundStatic", its update task active; null when
  // the pool is full.
  Entity* Build(const EntityDesc& desc) override;
};

class EntitySoundStreamClass : public EntitySoundClass {
 public:
  static constexpr uint32_t rttiHashEntitySoundStreamClass = VekHash("EntitySoundStreamClass").Get();
  static constexpr uint32_t kRegionClassId = 0x93D6C380u;

  explicit EntitySoundStreamClass(uint32_t typeId) : EntitySoundClass(typeId) {}
  EntitySoundStreamClass(EntitySoundStreamClass* base, uint32_t typeId) : EntitySoundClass(base, typeId) {}
  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashEntitySoundStreamClass || EntitySoundClass::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashEntitySoundStreamClass; }
  const char* GetDerivedRttiName() const override { return "EntitySoundStreamClass"; }
  EntityClass* Derive(uint32_t typeId) override;
  // A streamed entity sound from the pool "EntitySoundStream"; null when the pool is full.
  Entity* Build(const EntityDesc& desc) override;
};
