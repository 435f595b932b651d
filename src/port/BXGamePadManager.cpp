/*
 * Tracks the connected pads across scans and moves their calibration between the pads, a map of
 * records and a file. Init rebuilds the connected list from the platform's devices, and LoadConfig
 * and SaveConfig then work on that list, so a pad has to be scanned before either can reach it.
 * m_GamePads owns the pads, while m_ConnectedGamePads only points into it. The device's key ties a
 * pad to its record.
 */
#include "port/BXGamePadManager.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/VekError.h"
#include "platform/PlatformPads.h"
#include "platform/PlatformPaths.h"
#include "port/BXPath.h"
#include "port/detail/GamePadConfigLayout.h"

namespace {

constexpr const char* kSaveFolder = "Korvalen";

bool sPadsOpen = false;  // the platform's pad system, opened by the first scan

// The save folder's path of a file, or empty.
std::string SavePath(const char* name) {
  char folder[4096];
  // The name is appended without a separator, so the folder has to end in one.
  if (!BXPath_GetSavePath(kSaveFolder, nullptr, folder, sizeof folder)) return std::string();
  return std::string(folder) + name;
}

// The file names are the program's own; a path would lead out of the folders.
bool PlainFileName(const char* name) {
  return name && *name && std::strchr(name, '/') == nullptr && std::strcmp(name, "..") != 0 &&
         std::strcmp(name, ".") != 0;
}

void ApplyToConnected(const BXGamePadManager::GamePadConfig& config) {
  for (uint32_t i = 0; i < BXGamePadManager::m_deviceCount; ++i) {
    BXGamePad* pad = BXGamePadManager::m_ConnectedGamePads[i];
    if (BXGamePadManager::KeyOf(*pad) != config.key) continue;
    std::memcpy(pad->m_CalibMin, config.min, sizeof config.min);
    std::memcpy(pad->m_CalibCenter, config.center, sizeof config.center);
    std::memcpy(pad->m_CalibMax, config.max, sizeof config.max);
    pad->m_Calibrated = true;
  }
}

}  // namespace

BXGamePadManager::Map<BXGamePad> BXGamePadManager::m_GamePads;
BXGamePad* BXGamePadManager::m_ConnectedGamePads[kMaxConnected] = {};
uint32_t BXGamePadManager::m_deviceCount = 0;
BXGamePadManager::Map<BXGamePadManager::GamePadConfig> BXGamePadManager::m_Config;

BXGamePadManager::GamePadKey BXGamePadManager::KeyOf(const BXGamePad& pad) {
  GamePadKey key;
  if (const PlatformPad* device = pad.Device()) {
    const PlatformPadKey& k = device->Key();
    key = {k.location, k.vendor, k.product, k.version};
  }
  return key;
}

void BXGamePadManager::Init() {
  if (!sPadsOpen) sPadsOpen = PlatformPads::Init();
  PlatformPads::Update();  // the current device list
  // Shifts the presence flags by one scan before the device loop, which needs the old state to
  // tell a pad that stayed from one that came back.
  for (auto& [key, pad] : m_GamePads) {
    pad.m_WasPresent = pad.m_Present;
    pad.m_Present = false;
  }
  m_deviceCount = 0;
  const int count = PlatformPads::Count();
  for (int i = 0; i < count && m_deviceCount < kMaxConnected; ++i) {
    PlatformPadKey platformKey;
    if (!PlatformPads::GetKey(i, &platformKey)) continue;
    const GamePadKey key = {platformKey.location, platformKey.vendor, platformKey.product,
                            platformKey.version};
    // Map nodes do not move when others are inserted, so the address stored below stays valid.
    // try_emplace leaves a known pad, with its calibration, untouched.
    BXGamePad& pad = m_GamePads.try_emplace(key).first->second;
    if (pad.m_Present) continue;  // a second device under one key: the first one keeps it
    if (pad.m_WasPresent && pad.Device() && pad.Device()->IsAttached()) {
      pad.m_Present = true;  // the same device as at the scan before
    } else {
      std::unique_ptr<PlatformPad> device = PlatformPads::Open(i);
      // A pad that cannot be opened stays in the map as not present and takes no connected place.
      if (!device) continue;
      pad.Init(std::move(device));
    }
    m_ConnectedGamePads[m_deviceCount++] = &pad;
  }
  for (uint32_t i = m_deviceCount; i < kMaxConnected; ++i) m_ConnectedGamePads[i] = nullptr;
}

void BXGamePadManager::Close() {
  // Devices are released before the pad system they came from is shut down.
  for (auto& [key, pad] : m_GamePads) pad.Release();
  for (BXGamePad*& pad : m_ConnectedGamePads) pad = nullptr;
  m_deviceCount = 0;
  if (sPadsOpen) PlatformPads::Shutdown();
  sPadsOpen = false;
}

void BXGamePadManager::Forget() {
  // Destroys the pads, so the connected pointers are cleared along with them.
  m_GamePads.clear();
  m_Config.clear();
  for (BXGamePad*& pad : m_ConnectedGamePads) pad = nullptr;
  m_deviceCount = 0;
}

void BXGamePadManager::LoadConfig(const char* name) {
  if (!PlainFileName(name)) {
    VEK_WARN("calibration file name refused: %s", name ? name : "(null)");
    return;
  }
  std::FILE* file = nullptr;
  if (std::string saved = SavePath(name); !saved.empty()) file = std::fopen(saved.c_str(), "rb");
  if (!file) file = std::fopen(name, "rb");  // the data folder's copy
  if (!file) return;
  uint8_t image[gamepad_layout::kRecordSize];
  int records = 0;
  size_t got = 0;
  // After the loop, got holds the size of the tail: a file of 800 bytes gives two records of 388
  // and leaves 24.
  while ((got = std::fread(image, 1, sizeof image, file)) == sizeof image) {
    // The count is compared before it is raised, so 1024 records load without a warning and the
    // 1025th stops the loop.
    if (records++ == kMaxConfigRecords) {
      VEK_WARN("%s: more than %d calibration records; the rest is ignored", name,
               kMaxConfigRecords);
      got = 0;
      break;
    }
    GamePadConfig config;
    // A rejected record ends the reading; those before it stay loaded and applied.
    if (!gamepad_layout::ReadRecord(image, &config)) break;
    m_Config[config.key] = config;
    ApplyToConnected(config);
  }
  // A file cut short (or not a calibration file): its whole records count, the rest is named.
  if (got > 0 && got < sizeof image) {
    VEK_WARN("%s: the last %zu bytes are no whole calibration record of %zu and are ignored",
             name, got, sizeof image);
  }
  std::fclose(file);
}

void BXGamePadManager::SaveConfig(const char* name) {
  if (!PlainFileName(name)) {
    VEK_WARN("calibration file name refused: %s", name ? name : "(null)");
    return;
  }
  char folder[4096];
  if (!BXPath_GetSavePath(kSaveFolder, nullptr, folder, sizeof folder) ||
      !PlatformPaths::CreateFolder(folder, 0777)) {
    VEK_WARN("%s not saved: no save folder", name);
    return;
  }
  const std::string path = std::string(folder) + name;
  // The temporary file sits beside the target, so the rename stays within one file system and
  // replaces the old file in one step. mkstemp overwrites the six X characters in place.
  std::string temp = path + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  std::FILE* file = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
  if (!file) {
    // When only fdopen failed, the descriptor and the empty file already exist and are cleaned up
    // here.
    if (fd >= 0) {
      ::close(fd);
      std::remove(temp.c_str());
    }
    VEK_WARN("%s not saved: cannot create %s", name, temp.c_str());
    return;
  }
  ::fchmod(fd, 0644);
  bool ok = true;
  // Uncalibrated pads are written too, with the values they hold, and count as calibrated once
  // that record is loaded.
  for (uint32_t i = 0; i < m_deviceCount; ++i) {
    const BXGamePad& pad = *m_ConnectedGamePads[i];
    const GamePadKey key = KeyOf(pad);
    // Adds the record if the key is new. The map is updated even when the write fails afterwards.
    GamePadConfig& config = m_Config[key];
    config.key = key;
    std::memcpy(config.min, pad.m_CalibMin, sizeof config.min);
    std::memcpy(config.center, pad.m_CalibCenter, sizeof config.center);
    std::memcpy(config.max, pad.m_CalibMax, sizeof config.max);
    uint8_t image[gamepad_layout::kRecordSize];
    gamepad_layout::WriteRecord(config, image);
    ok = ok && std::fwrite(image, 1, sizeof image, file) == sizeof image;
  }
  // fflush hands the buffered bytes to the system and fsync puts them on disk, both before the
  // rename can expose the new file.
  ok = ok && std::fflush(file) == 0 && ::fsync(fd) == 0;
  // fclose stands first so that it runs even after an earlier failure; it also closes fd.
  ok = std::fclose(file) == 0 && ok;
  ok = ok && std::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) {
    std::remove(temp.c_str());
    VEK_WARN("%s not saved: writing %s failed; the old file is kept", name, path.c_str());
  }
}
