#pragma once
// GameSound: the small value through which every part of the game names and plays a sound. It
// is set once from a name in its owner's data and holds the sound's property set (a plain sound,
// a layered set or a stream-sound set, looked up in that order), or, while deferred, the name's hash. A name
// followed by the word "defer" is resolved once all level data has loaded (SetupDeferred), so
// class data may name sounds that load later; at most 500 handles wait in the table, the rest
// resolve when first copied or played. A name no property list holds leaves the handle empty.
//
// CanPlay decides, for the whole game, where sounds may start: never on a dedicated server, in a
// network game only in the client world while it simulates a turn for the first time, always in
// the shell. The questions go to hooks that the application installs (GameSoundHooks).
// Main thread only.

#include <cstdint>

struct VekVector3;
namespace Snd {
class VoiceVirtual;
struct Source2D3D;
}

// What the game-side sound asks of the program above it; app installs them. Unset, the answers
// are those of an offline game outside the shell.
struct GameSoundHooks {
  static inline bool (*isShell)() = nullptr;         // the game state is the shell
  static inline bool (*isGameOver)() = nullptr;      // the match is over
  static inline bool (*networkActive)() = nullptr;   // network play (the next session's in the shell)
  static inline bool (*isDedicated)() = nullptr;     // this machine is a dedicated server
  static inline bool (*networkEnabled)() = nullptr;  // a network game runs
  static inline bool (*inClientWorld)() = nullptr;   // the code runs in the client world
  static inline bool (*isLocalTurn)() = nullptr;     // the client world simulates a turn first
  // Reads the sound configuration of the core level again (after the engine was reopened).
  static inline bool (*reloadSoundConfig)() = nullptr;
  // The water surface's height above the point, when there is water there (foley below it).
  static inline bool (*waterHeight)(const VekVector3& point, float& height) = nullptr;
  // The scripts' delayed sounds: run at the end of every engine update with the frame's
  // time, and cleared when the engine's state objects are destroyed.
  static inline void (*updateDelayedSounds)(float dt) = nullptr;
  static inline void (*initDelayedSounds)() = nullptr;
  // The current player profile's speaker configuration byte (read and written back when the
  // engine opens); null without a profile in use.
  static inline uint8_t* (*profileSpeakerConfig)() = nullptr;
  static void Reset();
};

class GameSound {
 public:
  enum Type : uint8_t { kEmpty = 0, kSound = 1, kLayered = 2, kStream = 3, kDeferred = 4 };

  GameSound() = default;
  explicit GameSound(bool) {}
  // A deferred source is resolved (in place) before it is copied.
  GameSound(const GameSound& other);
  GameSound& operator=(const GameSound& other);
  // A handle that goes while the deferred table is open leaves it: the table's resolution
  // writes only into handles that still exist (a script's handle of one call, a copy moved).
  ~GameSound() {
    if (sDeferredSounds) LeaveDeferred();
  }

  // Sets the handle from a name: its first word is the sound's name; a second word "defer"
  // defers it, any other is ignored. A name of 512 bytes or more leaves the handle empty.
  void SetID(const char* name, bool flag = false);
  void SetID(uint32_t nameHash, bool flag);

  // The hash of the name the handle was set from, whether or not a sound carries it (0: none).
  uint32_t GetID() const { return mName; }
  Type GetPropertiesType() const { return mType; }
  uintptr_t GetPropertiesValue() const { return mProperties; }
  // The property record's name hash (types 1 to 3), the stored hash (deferred), else 0.
  uint32_t GetPropertiesHashID() const;
  // The property values by type; for an empty or deferred handle gain and pitch are 1.0 (the
  // neutral factor callers scale by) and the mute distance 0.
  float GetGain() const;
  float GetPitch() const;
  float GetMuteDistance() const;
  bool IsLooping() const;

  bool CanPlay() const;
  // A stream sound whose stream is open with every slot holding it busy: a line on it still
  // plays (or was just started), and a play now would be lost. False for any other kind of
  // sound and while the stream is open on no slot.
  bool IsStreamPlaying() const;
  // A stream sound whose properties place it in the world (3D); a deferred handle is resolved.
  bool IsPositionalStream() const;
  // Plays fire-and-forget at the position with the velocity (either may be null).
  void Play(const VekVector3* position, const VekVector3* velocity, bool flag1, bool flag2) const;

  // Flags of the stream properties a handle names, used by the squad orders' lines until
  // streamed sounds are built: a kind and a flag byte (tests set them by the sound's hash).
  struct Properties {
    int kind = 0;
    uint8_t flags = 0;
  };
  Properties GetProperties() const { return GetProperties(mName); }
  static Properties GetProperties(uint32_t id);
  static void SetProperties(uint32_t id, const Properties& properties);
  static void ClearProperties();
  // Play with another flag byte for this one play.
  void PlayWithFlags(const VekVector3* position, const VekVector3* velocity, bool flag1,
                     bool flag2, uint8_t flags) const;
  static inline uint8_t sLastPlayFlags = 0;

  // Sees every fire-and-forget play asked for, with the voice it started (null: none).
  using PlayObserver = void (*)(const GameSound& sound, const VekVector3* position,
                                const VekVector3* velocity, const Snd::VoiceVirtual* voice);
  static inline PlayObserver sPlayObserver = nullptr;

  // Opens the deferred table (state start-up) and resolves its handles (state entry).
  static void InitDeferred();
  static void SetupDeferred();
  static uint32_t GetDeferredCount() { return sNumDeferredSounds; }
  static constexpr uint32_t kMaxDeferred = 500;
  static constexpr uint32_t kNameBuffer = 512;

  // Resolves a deferred handle in place; true when it is no longer deferred.
  bool Resolve() const;

 private:
  void ResolveHash(uint32_t hash) const;
  void LeaveDeferred();
  const Snd::Source2D3D* PlayValues() const;
  mutable uintptr_t mProperties = 0;  // the property record, or the name hash while deferred
  mutable Type mType = kEmpty;
  uint32_t mName = 0;

  static GameSound** sDeferredSounds;
  static uint32_t sNumDeferredSounds;
};
