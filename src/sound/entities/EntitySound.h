#pragma once
// EntitySound: an ambient sound placed in a level, as an object of a level class derived from
// "SoundAmbienceStatic" or "SoundAmbienceStreaming", as a sound region ("soundstatic",
// "soundstream"), or at a prop whose class names a sound. A static entity sound keeps a sample
// sound playing at its position without end (restarted whenever its voice ends or is stolen);
// a streamed one plays a stream sound once the mission starts (PlayAll). The distances the class
// or the region overrides replace those of the sound's property set.
//
// Every entity sound is listed in creation order; they live for one game state and are deleted
// by GameSoundEngine::Destroy (DestroyAll). Instances come from the pools "EntitySoundStatic" and
// "EntitySoundStream"; a full pool builds none. Main thread only.

#include <cstdint>
#include <vector>

#include "core/MemoryPool.h"
#include "core/Thread.h"
#include "core/VekHash.h"
#include "core/VekVector3.h"
#include "entity/Entity.h"
#include "sound/GameSound.h"
#include "sound/GameSoundControllable.h"
#include "sound/snd/SndSoundStream.h"
#include "sound/snd/SndSource.h"

class EntitySoundClass;
struct EntityDesc;

class EntitySound : public Entity {
 public:
  static constexpr uint32_t rttiHashEntitySound = VekHash("EntitySound").Get();
  // Override flags: which distances replace the sound's.
  enum : uint8_t { kMinDistance = 1, kMaxDistance = 2, kMuteDistance = 4 };
  // The keys of a sound object (class and instance alike).
  static constexpr uint32_t kKeySound = 0x0E0D9594u;        // "Sound"
  static constexpr uint32_t kKeySoundStream = 0x2E93EF4Cu;  // "soundstream"
  static constexpr uint32_t kKeyMinDistance = 0xB835CF50u;
  static constexpr uint32_t kKeyMaxDistance = 0xE6915CF6u;  // max and mute distance both

  ~EntitySound() override;
  bool IsRtti(uint32_t hash) const override { return hash == rttiHashEntitySound || Entity::IsRtti(hash); }
  uint32_t GetDerivedRtti() const override { return rttiHashEntitySound; }
  const char* GetDerivedRttiName() const override { return "EntitySound"; }
  void SetProperty(uint32_t hash, const char* value) override;
  Entity* GetEntity() override { return this; }
  const Entity* GetEntity() const override { return this; }
  virtual void Play() = 0;

  // The sound's name hash and the distance overrides.
  uint32_t GetSound() const { return mSound; }
  void SetSound(uint32_t nameHash) { mSound = nameHash; }
  uint8_t GetOverrideFlags() const { return mOverride; }
  float GetMinDistance() const { return mMinDistance; }
  float GetMaxDistance() const { return mMaxDistance; }
  float GetMuteDistance() const { return mMuteDistance; }
  void SetMinDistance(float d);
  void SetMaxMuteDistance(float d);  // max and mute distance
  const VekVector3& GetPosition() const { return mPosition; }

  static void PlayAll();
  static void DestroyAll();
  static const std::vector<EntitySound*>& List() { return sEntitySoundList; }

 protected:
  // From the class (null: no class, nothing overridden) at the placement.
  EntitySound(const EntitySoundClass* cls, const EntityDesc& desc);
  // Writes the overridden distances into a voice's 3D values (marked changed).
  void ApplyOverrides(Snd::Source3D::Properties& values) const;

  float mMinDistance = 1.0f;
  float mMaxDistance = 10.0f;
  float mMuteDistance = 10.0f;
  uint8_t mOverride = 0;
  VekVector3 mPosition;
  uint32_t mSound = 0;

 private:
  static std::vector<EntitySound*> sEntitySoundList;
};

// A sample sound kept playing at the position.
class EntitySoundStatic : public EntitySound, public Thread {
 public:
  static constexpr uint32_t rttiHashEntitySoundStatic = VekHash("EntitySoundStatic").Get();
  static MemoryPool sMemoryPool;

  EntitySoundStatic(const EntitySoundClass* cls, const EntityDesc& desc);
  ~EntitySoundStatic() override;
  // A static sound of that name at the placement, of no class (a prop's); null when the pool is
  // full.
  static EntitySoundStatic* Build(const EntitySoundClass* cls, const EntityDesc& desc, uint32_t soundHash);
  static void operator delete(void* block) { sMemoryPool.Free(block); }

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashEntitySoundStatic || Entity::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashEntitySoundStatic; }
  const char* GetDerivedRttiName() const override { return "EntitySoundStatic"; }
  void Play() override;
  // Follows and restarts the sound; false (the scheduler deletes it) when its name names no
  // sound.
  bool Update(float dt) override;
  const GameSoundControllable& GetControllable() const { return mControllable; }

 private:
  GameSoundControllable mControllable;
  GameSound mGameSound;
};

// A stream sound played at the position once the mission starts, through a stream sound object
// of its own: its voice is ranked by the manager of the stream's header, which lends it a slot
// that holds the stream while it ranks high enough.
class EntitySoundStream : public EntitySound {
 public:
  static constexpr uint32_t rttiHashEntitySoundStream = VekHash("EntitySoundStream").Get();
  static MemoryPool sMemoryPool;

  EntitySoundStream(const EntitySoundClass* cls, const EntityDesc& desc) : EntitySound(cls, desc) {}
  // The stream it started follows its position: it stops with it.
  ~EntitySoundStream() override;
  // A streamed sound of the class at the placement; null when the pool is full.
  static EntitySoundStream* Build(const EntitySoundClass* cls, const EntityDesc& desc);
  static void operator delete(void* block) { sMemoryPool.Free(block); }

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashEntitySoundStream || Entity::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashEntitySoundStream; }
  const char* GetDerivedRttiName() const override { return "EntitySoundStream"; }
  // Starts the stream sound; nothing after the match in a mission, or when the name names none.
  void Play() override;
  // How many times Play set the stream sound up and asked it to play.
  uint32_t GetPlayCount() const { return mPlays; }
  const Snd::SoundStream& GetStreamSound() const { return mStream; }

 private:
  Snd::SoundStream mStream;
  uint32_t mPlays = 0;
};
