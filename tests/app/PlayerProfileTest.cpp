#include "app/PlayerProfile.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "app/CommandLineSettings.h"
#include "app/GameState.h"
#include "app/detail/ProfileLayout.h"
#include "core/VekHash.h"
#include "effects/ParticleSystem.h"
#include "entity/Damageable.h"
#include "sound/GameSound.h"
#include "sound/GameSoundEngine.h"
#include "sound/snd/SndEngine.h"
#include "sound/snd/SndSoftOutput.h"
#include "tests/sound/OfflineSound.h"
#include "support/LogCapture.h"
#include "net/transport/NetComm.h"
#include "view/Tracker.h"
#include "view/input/SKInputManager.h"

namespace {

using Image = std::array<uint8_t, PlayerProfile::kRecordSize>;
using Profile = PlayerProfile::tProfile;

std::vector<uint16_t> U16(const char* text) {
  std::vector<uint16_t> out;
  for (const char* p = text; *p; ++p) out.push_back(static_cast<uint8_t>(*p));
  out.push_back(0);
  return out;
}

Image ImageOf(const Profile& p) {
  Image image;
  profile_layout::WriteImage(p, image.data());
  return image;
}

// Little-endian writers for hand-built images.
struct ImageWriter {
  Image bytes{};
  void U8(size_t off, uint8_t v) { bytes[off] = v; }
  void U16(size_t off, uint16_t v) {
    bytes[off] = uint8_t(v);
    bytes[off + 1] = uint8_t(v >> 8);
  }
  void U32(size_t off, uint32_t v) {
    for (int b = 0; b < 4; ++b) bytes[off + b] = uint8_t(v >> (8 * b));
  }
  void F32(size_t off, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    U32(off, v);
  }
};

// A new profile's image, written offset by offset from the record's layout and defaults.
Image GoldenNewProfile(const char* name) {
  ImageWriter w;
  w.U8(0, 1);                                                   // in use
  for (size_t i = 0; name[i]; ++i) w.U16(2 + 2 * i, uint8_t(name[i]));  // name
  w.U8(40, 1);                                                  // game option flag 0
  w.U8(41, 1);                                                  // rumble
  w.U8(42, 1);                                                  // auto-aim
  w.U8(46, 1);                                                  // first-person view
  w.U8(48, uint8_t(gCommandLine.PlayerPrefs.gDefaultDifficulty));  // difficulty
  w.U8(51, 1);                                                  // Y flip of set 2
  for (int k = 0; k < 3; ++k) {
    const uint16_t* defaults = SKInputManager::GetDefaultBindingSet(k);
    for (int i = 0; i < 86; ++i) w.U16(52 + 172 * k + 2 * i, defaults[i]);  // binding set k
    w.F32(568 + 4 * k, 5.0f);                                  // mouse sensitivity
    w.U8(596 + k, 5);                                           // joystick sensitivity
  }
  w.U8(599, 100);                                               // team damage percent
  w.U8(620, 7);                                                 // volume b
  w.U8(621, 10);                                                // volume a
  w.U8(622, 8);                                                 // volume c
  uint32_t speakers = Snd::Engine::GetSpeakerConfig();
  w.U8(623, uint8_t(speakers ? speakers : 3));                  // speaker configuration
  w.U8(624, 1);                                                 // mixer configuration
  w.U8(626, 10);                                                // volume d
  w.U8(661, 255);                                               // online option byte 3
  const uint8_t online132[9] = {1, 0, 6, 8, 0, 20, 1, 0, 1};
  for (int i = 0; i < 9; ++i) w.U8(790 + i, online132[i]);      // online bytes 132..140
  w.U8(880, 1);                                                 // joystick enabled
  w.U16(882, 1024);                                             // screen width
  w.U16(884, 768);                                              // screen height
  for (int i = 0; i < 7; ++i) w.U32(896 + 4 * i, 2);            // render option words
  for (int i = 0; i < 3; ++i) w.U8(924 + i, 1);                 // render option flags
  for (int i = 0; i < 4; ++i) w.F32(928 + 4 * i, 0.5f);         // render option levels
  std::memcpy(&w.bytes[944], "127.0.0.1", 9);                   // address to join
  w.U32(1108, CalcCRC(w.bytes.data(), 1108, 0));                // CRC with dirty 0
  w.U8(1104, 1);                                                // dirty
  return w.bytes;
}

class AppProfile : public ::testing::Test {
 protected:
  void SetUp() override { PlayerProfile::ResetAllProfiles(); }
  void TearDown() override {
    PlayerProfile::ResetAllProfiles();
    PlayerProfile::mCurProfile = -1;
  }
  LogCapture log;  // placeholders report that they are not built
};

TEST_F(AppProfile, NewProfileImageMatchesGolden) {
  Profile p;
  p.InitProfile(U16("Kestrel").data());
  Image image = ImageOf(p);
  Image golden = GoldenNewProfile("Kestrel");
  for (size_t i = 0; i < image.size(); ++i) {
    ASSERT_EQ(image[i], golden[i]) << "offset " << i;
  }
}

TEST_F(AppProfile, FieldTableCoversImage) {
  size_t next = 0;
  for (const profile_layout::Field& f : profile_layout::Fields()) {
    EXPECT_EQ(f.offset, next) << f.name;
    next += profile_layout::Width(f.kind) * f.count;
  }
  EXPECT_EQ(next, PlayerProfile::kRecordSize);
}

TEST_F(AppProfile, DirtyFollowsCrc) {
  Profile p;
  p.InitProfile(U16("a").data());
  EXPECT_EQ(p.dirty, 1);
  EXPECT_EQ(p.crc, p.ComputeCRC());

  p.dirty = 0;  // as after a save
  p.UpdateProfCRC();
  EXPECT_EQ(p.dirty, 0) << "no change keeps the record clean";

  p.sound.volumeA = 3;
  p.UpdateProfCRC();
  EXPECT_EQ(p.dirty, 1);
  p.UpdateProfCRC();
  EXPECT_EQ(p.dirty, 1) << "a second update without a change keeps dirty";

  // The CRC is taken with the dirty byte at 0: flipping it alone changes nothing.
  uint32_t crc = p.crc;
  p.dirty = 0;
  EXPECT_EQ(p.ComputeCRC(), crc);
}

TEST_F(AppProfile, Unlockables) {
  Profile p;
  p.InitProfile(U16("a").data());
  p.dirty = 0;
  p.SetUnlockableState(3, false);  // already off
  EXPECT_EQ(p.dirty, 0);
  p.SetUnlockableState(3, true);
  EXPECT_EQ(p.dirty, 1);
  EXPECT_TRUE(p.GetUnlockableState(3));
  EXPECT_EQ(p.game.unlockables, 8u);
  EXPECT_FALSE(p.GetUnlockableState(32));
  EXPECT_FALSE(p.GetUnlockableState(-1));
  p.SetUnlockableState(40, true);
  EXPECT_EQ(p.game.unlockables, 8u);
}

TEST_F(AppProfile, PasswordNeverReachesTheImage) {
  Profile p;
  p.InitProfile(U16("a").data());
  std::strcpy(p.online.accountText1, "player");
  std::strcpy(p.online.accountText3, "hunter2");
  p.UpdateProfCRC();
  Image image = ImageOf(p);
  for (size_t i = 758; i < 790; ++i) EXPECT_EQ(image[i], 0) << i;
  EXPECT_EQ(std::memcmp(&image[662], "player", 7), 0);

  Profile back;
  ASSERT_TRUE(profile_layout::ReadImage(image, back));
  EXPECT_EQ(back.online.accountText3[0], 0);
  EXPECT_EQ(back.crc, back.ComputeCRC()) << "the record read back is intact";
}

TEST_F(AppProfile, SanityCheck) {
  struct Case {
    const char* what;
    std::vector<uint16_t> name;  // all 16 units as stored
    std::vector<uint16_t> expected;
  };
  std::vector<uint16_t> full(16, 'z');
  std::vector<uint16_t> fullFixed(15, 'z');
  fullFixed.push_back(0);
  const Case cases[] = {
      {"empty name falls back to A", std::vector<uint16_t>(16, 0), {'A', 0}},
      {"unterminated name is cut", full, fullFixed},
      {"good name kept", {'B', 'o', 0}, {'B', 'o', 0}},
  };
  for (const Case& c : cases) {
    Profile p;
    p.InitProfile(U16("x").data());
    std::memset(p.name, 0, sizeof p.name);
    std::copy(c.name.begin(), c.name.end(), p.name);
    std::memset(p.online.accountText1, 'q', sizeof p.online.accountText1);
    std::memset(p.online.accountText2, 'q', sizeof p.online.accountText2);
    std::memset(p.online.accountText3, 'q', sizeof p.online.accountText3);
    std::memset(p.pc.joinAddress, 'q', sizeof p.pc.joinAddress);
    p.SanityCheck();
    for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(p.name[i], c.expected[i]) << c.what;
    EXPECT_EQ(p.name[15], 0) << c.what;
    EXPECT_EQ(p.online.accountText1[31], 0) << c.what;
    EXPECT_EQ(p.online.accountText2[63], 0) << c.what;
    EXPECT_EQ(p.online.accountText3[31], 0) << c.what;
    EXPECT_EQ(p.pc.joinAddress[31], 0) << c.what;
    EXPECT_EQ(p.crc, p.ComputeCRC()) << c.what;
  }
}

// A stored binding names no key, a key (1 to 255) or a raw input's action key, whose high byte is
// the raw input + 1 for the 76 raw inputs (the low byte is not read). A damaged file's higher
// values name no raw input and would be passed over without a word: the check after loading
// clears them with a warning, and they reach the player's live bindings as none.
TEST_F(AppProfile, BindingsThatNameNothingAreCleared) {
  struct Case {
    uint16_t stored;
    uint16_t kept;
  } cases[] = {
      {0, 0},            // none
      {30, 30},          // the A key
      {255, 255},        // the last key code
      {0x0100, 0x0100},  // pad button 0
      {0x4100, 0x4100},  // mouse x
      {0x4C00, 0x4C00},  // wheel down, the last raw input
      {0x0105, 0x0105},  // pad button 0 still: the low byte is not read
      {0x4D00, 0},       // raw input 76: there is none
      {0xFFFF, 0},
  };
  Profile& p = *PlayerProfile::GetProfile(0);
  p.InitProfile(U16("b").data());
  int i = 0;
  for (const Case& c : cases) p.game.bindings[1][i++] = c.stored;
  log.Clear();
  p.SanityCheck();
  EXPECT_TRUE(log.Contains("2 key bindings that name no key and no control were cleared"));
  p.game.ApplySettings(0);
  const RawControllerInputs* live = SKInputManager::GetPlayerJoystick(0);
  i = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(p.game.bindings[1][i], c.kept) << std::hex << c.stored;
    EXPECT_EQ(live->mBindings[1][i / 2][i % 2], c.kept) << std::hex << c.stored;
    ++i;
  }
  EXPECT_EQ(p.crc, p.ComputeCRC());
  // The defaults name nothing wrong: a new profile's check says nothing.
  p.InitProfile(U16("c").data());
  log.Clear();
  p.SanityCheck();
  EXPECT_FALSE(log.Contains("key bindings"));
  SKInputManager::Reset();
  SKInputManager::Create(1);
}

TEST(AppProfileHelpers, Hash16) {
  const uint16_t empty[] = {0};
  const uint16_t a[] = {'a', 0};
  const uint16_t wide[] = {0x4E2D, 0x0041, 0};
  uint32_t wideHash = ((0x811c9dc5u ^ 0x4E2Du) * 16777619u ^ 0x41u) * 16777619u;
  struct Case {
    const uint16_t* text;
    uint32_t hash;
  } cases[] = {
      {nullptr, 0},
      {empty, 0},
      {a, (0x811c9dc5u ^ 'a') * 16777619u},
      {wide, wideHash},
  };
  for (const Case& c : cases) EXPECT_EQ(Hash16(c.text), c.hash);
}

TEST(AppProfileHelpers, ControllerScale) {
  struct Case {
    char setting;
    float scale;
  } cases[] = {{0, 0.5f}, {5, 1.0f}, {10, 2.0f}};
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(ConvertControllerScaleToRawScale(c.setting), c.scale) << int(c.setting);
  }
}

TEST_F(AppProfile, GameOptionsReachTheViewport) {
  struct Case {
    uint8_t stored;
    uint8_t after;
    float scale;
  } cases[] = {{0, 5, 1.0f}, {5, 5, 1.0f}, {10, 10, 2.0f}};
  Profile& p = *PlayerProfile::GetProfile(0);
  p.InitProfile(U16("b").data());
  for (int k = 0; k < 3; ++k) p.game.joystickSensitivity[k] = cases[k].stored;
  p.game.mouseSensitivity[1] = 0.0f;
  p.game.teamDamage = 50;
  p.game.bindings[2][7] = 0x1234;
  p.game.ApplySettings(0);
  const RawControllerInputs* live = SKInputManager::GetPlayerJoystick(0);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(p.game.joystickSensitivity[k], cases[k].after) << k;
    EXPECT_FLOAT_EQ(live->mPadSensitivity[k], cases[k].scale) << k;
  }
  EXPECT_FLOAT_EQ(live->mMouseSensitivity[1], 0.5f);
  EXPECT_TRUE(live->mFlipPitch[2]);
  EXPECT_EQ(live->mBindings[2][3][1], 0x1234);
  EXPECT_FLOAT_EQ(Damageable::GetTeamDamageScale(), 0.5f);
  Damageable::SetTeamDamageScale(1.0f);
  SKInputManager::Reset();
  SKInputManager::Create(1);
}

// In a mission the profile's first-person option becomes the wish of its viewport's player: the
// first slot alone, the session's slot of this machine's player in a network game (a client's
// player is rarely slot 0, whose record is another machine's player).
TEST_F(AppProfile, FirstPersonOptionReachesTheViewportsPlayer) {
  struct Case {
    const char* game;
    bool networked;
    int localSlot;  // the session's slot of viewport 0's player
  } cases[] = {{"alone", false, 0}, {"network client", true, 3}};
  const uint32_t wasState = GameState::mCurrentStateHash;
  const int wasLocal = NetCommP::GetLocalIndex(0);
  GameState::mCurrentStateHash = GameState::kMissionHash;
  netInShell = false;
  Profile& p = *PlayerProfile::GetProfile(0);
  p.InitProfile(U16("b").data());
  p.game.firstPerson = 1;
  for (const Case& c : cases) {
    Tracker::Cleanup();
    netEnabled = c.networked;
    NetCommP::GetLocalIndex(0) = c.networked ? c.localSlot : -1;
    p.game.ApplySettings(0);
    for (int slot : {0, 3}) {
      EXPECT_EQ(Tracker::GetTracker(slot)->GetFirstPersonWish(), slot == c.localSlot)
          << c.game << ", slot " << slot;
    }
  }
  netEnabled = false;
  NetCommP::GetLocalIndex(0) = wasLocal;
  GameState::mCurrentStateHash = wasState;
  Tracker::Cleanup();
  SKInputManager::Reset();
  SKInputManager::Create(1);
}

// After a level loads, the profile's particle level sets the particles' level-of-detail distance
// bias: 40 m for level 1, 80 m for level 2, none for any other.
TEST_F(AppProfile, PostLoadSettingsSetTheParticleDistanceBias) {
  Profile& p = *PlayerProfile::GetProfile(0);
  p.InitProfile(U16("b").data());
  const struct Case {
    uint32_t level;
    float bias;
  } cases[] = {{1, 40.0f}, {0, 0.0f}, {2, 80.0f}, {3, 0.0f}};
  for (const Case& c : cases) {
    p.pc.renderOptions.values[4] = c.level;
    p.pc.ApplyPostLoadSettings();
    EXPECT_FLOAT_EQ(ParticleSystem::GetMaxDistanceBias(), c.bias) << c.level;
  }
  ParticleSystem::SetMaxDistanceBias(0.0f);
}

TEST_F(AppProfile, ImageRoundTripAndTruncation) {
  Profile p;
  p.InitProfile(U16("Round").data());
  p.game.bindings[1][85] = 0xBEEF;
  p.game.mouseSensitivity[2] = 7.25f;
  p.game.unlockables = 0x80000001u;
  p.pc.multisampleQuality = 0x01020304u;
  p.reserved1100 = 0xCAFEF00Du;
  p.UpdateProfCRC();
  Image image = ImageOf(p);

  Profile back;
  ASSERT_TRUE(profile_layout::ReadImage(image, back));
  EXPECT_EQ(ImageOf(back), image);
  EXPECT_EQ(back.game.bindings[1][85], 0xBEEF);
  EXPECT_EQ(back.game.mouseSensitivity[2], 7.25f);

  Profile untouched;
  untouched.inUse = 7;
  EXPECT_FALSE(profile_layout::ReadImage(std::span(image).first(1111), untouched));
  EXPECT_EQ(untouched.inUse, 7) << "a short image leaves the record alone";
}

// Records written on a big-endian machine hold each multi-byte field most significant byte
// first; swapping such an image gives the little-endian image of the same record.
TEST_F(AppProfile, SwapsABigEndianImage) {
  Profile p;
  p.InitProfile(U16("Be").data());
  p.game.bindings[0][0] = 0x0102;
  p.game.unlockables = 0x0A0B0C0Du;
  p.UpdateProfCRC();
  Image little = ImageOf(p);

  // The same record as a big-endian machine stores it, field by field.
  Image big = little;
  auto be16 = [&](size_t off, uint16_t v) {
    big[off] = uint8_t(v >> 8);
    big[off + 1] = uint8_t(v);
  };
  auto be32 = [&](size_t off, uint32_t v) {
    for (int b = 0; b < 4; ++b) big[off + b] = uint8_t(v >> (24 - 8 * b));
  };
  auto bitsOf = [](float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return v;
  };
  for (int i = 0; i < 16; ++i) be16(2 + 2 * i, p.name[i]);
  for (int k = 0; k < 3; ++k) {
    for (int i = 0; i < 86; ++i) be16(52 + 172 * k + 2 * i, p.game.bindings[k][i]);
    be32(568 + 4 * k, bitsOf(p.game.mouseSensitivity[k]));
  }
  be32(600, p.game.unlockables);
  be16(882, p.pc.screenWidth);
  be16(884, p.pc.screenHeight);
  be32(888, p.pc.multisampleType);
  be32(892, p.pc.multisampleQuality);
  for (int i = 0; i < 7; ++i) be32(896 + 4 * i, p.pc.renderOptions.values[i]);
  for (int i = 0; i < 4; ++i) be32(928 + 4 * i, bitsOf(p.pc.renderOptions.levels[i]));
  be32(1100, p.reserved1100);
  be32(1108, p.crc);
  EXPECT_NE(big, little);

  profile_layout::SwapImage(big.data());
  EXPECT_EQ(big, little);
  Profile back;
  ASSERT_TRUE(profile_layout::ReadImage(big, back));
  EXPECT_EQ(back.crc, back.ComputeCRC());
  EXPECT_EQ(back.game.unlockables, 0x0A0B0C0Du);
}

// The shell start applies records as the login goes: the pausing view's record before anyone
// logs in (all zeros), then the logged-in one. Only a record in use reaches the sound engine,
// so the engine is reopened only for a real change of the mixer configuration.
TEST_F(AppProfile, OnlyARecordInUseReachesTheSoundEngine) {
  static int reopens = 0;
  reopens = 0;
  GameSoundHooks::isShell = [] { return true; };
  GameSoundHooks::reloadSoundConfig = [] {
    ++reopens;
    return true;
  };
  GameSoundEngine::SetNoSound(true);
  ASSERT_TRUE(GameSoundEngine::Init(0, true));
  const uint32_t savedCore = giCoreAudioMixerConfig, savedNext = giNextCoreAudioMixerConfig;
  Profile& unused = *PlayerProfile::GetProfile(0);
  unused = Profile{};  // a record never logged in with: zeros, mixer configuration 0
  Profile& player = *PlayerProfile::GetProfile(1);
  player.InitProfile(U16("Mokk").data());
  unused.ApplySettings();
  PlayerProfile::SetCurProfile(1);
  unused.ApplySoundSettings();
  PlayerProfile::SetCurProfile(1);
  EXPECT_EQ(reopens, 0);
  EXPECT_EQ(giNextCoreAudioMixerConfig, savedNext);
  // The player's own choice of no 3D rendering reopens it once; a value beyond the three never.
  player.sound.mixerConfig = 0;
  PlayerProfile::SetCurProfile(1);
  EXPECT_EQ(reopens, 1);
  EXPECT_EQ(giNextCoreAudioMixerConfig, 0u);
  giCoreAudioMixerConfig = 0;
  player.sound.mixerConfig = 7;
  PlayerProfile::SetCurProfile(1);
  EXPECT_EQ(reopens, 1);
  GameSoundEngine::Close();
  GameSoundEngine::ResetForTest();
  GameSoundEngine::SetNoSound(false);
  GameSoundHooks::Reset();
  giCoreAudioMixerConfig = savedCore;
  giNextCoreAudioMixerConfig = savedNext;
}

// A player who chose 5.1 speakers and bass management: applying his options turns the sound
// output's bass path on, its device buffer feeding the centre and low-frequency speakers; the
// same options on stereo speakers leave it off.
TEST_F(AppProfile, TheProfilesBassManagementReachesTheSoundOutput) {
  struct Case {
    uint8_t speakers;
    bool on;
  };
  const Case cases[] = {{6, true}, {3, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.speakers));
    OfflineSound out;
    ASSERT_TRUE(out.Open());
    Profile& player = *PlayerProfile::GetProfile(1);
    player.InitProfile(U16("Rumble").data());
    player.sound.mixerConfig = uint8_t(giCoreAudioMixerConfig);  // no reopen
    player.sound.speakerConfig = c.speakers;
    player.sound.bassManagement = 1;
    player.sound.ApplySettings();
    EXPECT_EQ(Snd::Engine::GetBassManagement(), c.on);
    ASSERT_NE(Snd::Engine::GetSoftOutput(), nullptr);
    EXPECT_EQ(Snd::Engine::GetSoftOutput()->GetRenderer().GetDSBuffer().GetChannelMask(), c.on ? 0xCu : 0x3u);
    Snd::Engine::SetBassManagement(false);
  }
}

TEST_F(AppProfile, CurrentProfileAndNames) {
  EXPECT_FALSE(PlayerProfile::SetCurProfile(2));
  EXPECT_FALSE(PlayerProfile::SetCurProfile(-2));
  EXPECT_TRUE(PlayerProfile::SetCurProfile(-1));
  EXPECT_EQ(PlayerProfile::GetCurProfile(), nullptr);

  PlayerProfile::GetProfile(0)->InitProfile(U16("Mokk").data());
  PlayerProfile::GetProfile(1)->InitProfile(U16("Other").data());
  EXPECT_TRUE(PlayerProfile::SetCurProfile(0));
  EXPECT_TRUE(gMidgetTime);
  EXPECT_EQ(PlayerProfile::GetCurProfile(), PlayerProfile::GetProfile(0));

  PlayerProfile::GetProfile(1)->crc ^= 1;  // damaged record: still made current
  EXPECT_FALSE(PlayerProfile::SetCurProfile(1));
  EXPECT_EQ(PlayerProfile::GetCurProfileIndex(), 1);
  EXPECT_FALSE(gMidgetTime);

  EXPECT_EQ(PlayerProfile::FindByName(U16("Other").data()), 1);
  EXPECT_EQ(PlayerProfile::FindByName(U16("Mokk").data()), 0);
  EXPECT_EQ(PlayerProfile::FindByName(U16("Mok").data()), -1);
}

}  // namespace
