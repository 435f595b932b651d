/*
 * Keeps the multiplayer settings, the role flags and the pending errors in globals and file-local
 * statics, and hands them out through small accessors. Create belongs ahead of the draws and the
 * automatic session's readers: it seeds the generator and sends the command line's choices through
 * the journal, so that a replay continues from the recorded values. A failed join travels through
 * JRR_to_Errorbox into the pending game error, which IsErrorDismissed then shows and times out
 * over repeated calls. Quitting, error boxes and LAN packets leave through installed function
 * pointers, each with a fallback when null.
 */
#include "net/transport/NetSetup.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <sys/random.h>

#include "core/VekClock.h"
#include "core/VekError.h"
#include "core/VekHash.h"
#include "core/VekJournal.h"
#include "net/transport/NetComm.h"
#include "net/transport/NetPacket.h"
#include "net/transport/NetSocket.h"

uint32_t NetSetup::mPasswordHash = 0;
uint32_t NetSetup::netPasswordHash = 0;
bool NetSetup::mNoticeNoCable = false;
bool NetSetup::mPrivateGame = false;
bool NetSetup::mLoginErrorsAreFatal = false;
int netMaxNonDedicatedPlayers = 50;
int netMaxNonDedicatedAI = 32;
int netMaxDedicatedPlayers = 50;
int netMaxDedicatedAI = 32;
int netDifficulty = 2;

bool autoNetEnabled = false;
char autoNetScript[32] = {};
char autoNetSession[64] = "KV";
int autoNetPlayers = 2;
bool autoNetLan = false;
bool autoNetRandomize = false;
int netScript = 3;
int netFPS = 20;
float netGameSlice = 1.0f;
bool useProfile = true;
bool useMatchService = true;

char netGameName[64] = "Alpha";
char netLoginName[32] = {};
char netGameType[32] = {};
bool netInGame = false;
bool netInMultiplayer = false;
bool netWasHost = false;
bool netWasClient = false;
bool netWasDedicated = false;
bool isInSession = false;
int hostPlayer = -1;
NetSessionId netSessionId = 0;
NetSessionId netPrevSessionId = 0;
bool netHeroesEnabled = false;
bool netShowNames = true;
int gSpawnInvicibility = 0;
bool netIsHostDedicated = false;
bool netJoinFailedMissingDC = false;

namespace {

void (*gQuitHook)() = nullptr;
void (*gLanHook)(NetPacket*, const sockaddr_in&) = nullptr;

// DrawRandom's whole state. This starting value serves only until Create reseeds it; RandomState
// hands out a writable reference, so a caller can also save or restore the sequence.
uint32_t gNetRandom = 0x2545F491u;
// A null key means that no error is pending; the level alone says nothing. The pointer is kept,
// not the text, so a key must outlive its error. String literals such as those in kJoinErrors do.
const char* gGameErrorKey = nullptr;
int gGameErrorLevel = 0;
const char* gLoginErrorKey = nullptr;
int gLoginErrorLevel = 0;
int gLoginErrorNumber = 0;
bool gLoginErrorMode = false;
float gJoinResult = 0.0f;
int gErrorBoxState = 0;
float gErrorBoxOpened = 0.0f;  // network time at which the box opened
bool (*gErrorBoxHook)(const char*, int) = nullptr;
bool gOverrideCable = false;
bool gCableConnected = true;

struct AutoMission {
  char name[NetSetup::kAutoMissionNameSize];
  int reinforcements1;
  int reinforcements2;
};
AutoMission gAutoMissions[NetSetup::kMaxAutoMissions] = {};
// Only the first gAutoMissionCount rows are valid. Clearing the list resets the count alone and
// leaves the old rows in place, out of reach of GetAutoNetMission's index check.
int gAutoMissionCount = 0;

struct Faction {
  char letter;
  const char* key;
  char opposing;
  int era;
};
// The rows form pairs that name each other as opposing: 't' with 'd' and 'v' with 'k'.
// GetFactionName looks the opposing letter up here again, so a new row needs its partner in the
// table, or the other team gets no name.
constexpr Faction kFactions[] = {
    {'t', "common.sides.tam.name", 'd', 1},
    {'d', "common.sides.dru.name", 't', 1},
    {'v', "common.sides.vor.name", 'k', 0},
    {'k', "common.sides.kel.name", 'v', 0},
};

// The match is exact, so an upper-case letter finds nothing unless the caller lowers it first, as
// GetEraOfLetter does and GetFactionName does not.
const Faction* FindFaction(char letter) {
  for (const Faction& f : kFactions) {
    if (f.letter == letter) return &f;
  }
  return nullptr;
}

struct JoinError {
  uint32_t reason;
  const char* key;
  int code;
};
// A reason without a row, such as kJoinTryAgain, has no text of its own; JRR_to_Errorbox then
// leaves the pending game error as it was.
constexpr JoinError kJoinErrors[] = {
    {kJoinFull, "ifs.mp.joinerrors.full", 6},
    {kJoinPassword, "ifs.mp.joinerrors.password", 6},
    {kJoinGame, "ifs.mp.joinerrors.game", 6},
    {kJoinVersion, "ifs.mp.joinerrors.version", 6},
    {kJoinBooted, "ifs.mp.joinerrors.booted", 6},
    {kJoinConnectLost, "ifs.mp.joinerrors.connectlost", 6},
    {kJoinMissingDC, "ifs.mp.joinerrors.missingdc", 12},
    {kJoinBanned, "ifs.mp.joinerrors.banned", 6},
};

// Cuts the text to size - 1 characters and always terminates it; null becomes an empty text.
// Passing the text as an argument of "%s" keeps a percent sign in a player's name from being read
// as a format.
void CopyText(char* out, size_t size, const char* text) {
  std::snprintf(out, size, "%s", text ? text : "");
}

NetAddr gClientAddrs[NetComm::kMaxPlayers];
NetAddr gHostAddrs[NetComm::kMaxHosts];
NetAddr gMyAddr;
// Out-of-range slots of both address tables share this one dummy. It is reset on every such call,
// so a value written through it does not last, and two references to it are the same object.
NetAddr gDummyAddr;
uint32_t gIntraSessionPlayerId[2] = {};
uint32_t gIntraSessionPlayers[NetComm::kMaxPlayers] = {};
uint32_t gDummyKey = 0;

char gCmdlineConnectAddr[64] = {};
uint32_t gCmdlinePassHash = 0;
char gCmdlineName[32] = {};
char gCmdlineEmail[64] = {};
char gCmdlinePPass[32] = {};
bool gSpecialJoinValid = false;
char gSpecialJoinAddr[64] = {};
// Fifteen characters and the terminator, exactly what the longest dotted address needs. The next
// GetIPAddr call overwrites the text, so a caller that wants to keep it must copy it.
char gIPAddrText[16] = {};

// A text through the journal: its length (i32), then its characters without the terminator.
// A replayed length is held to what the buffer takes.
void JournalText(char* text, size_t size) {
  int32_t length = int32_t(strnlen(text, size - 1));
  VekJournal::PassThrough(length);
  // Clamping must come before the characters are read: for a 32-byte buffer a replayed length of
  // 40 becomes 31, and the terminator still lands on the last element.
  length = std::clamp<int32_t>(length, 0, int32_t(size - 1));
  if (length > 0) VekJournal::PassThrough(text, length);
  text[length] = '\0';
}

}  // namespace

void NetSetup::SetAsHost() {
  netEnabledNext = true;
  NetComm::SetHost(true);
}
void NetSetup::SetAsClient() {
  netEnabledNext = true;
  NetComm::SetHost(false);
}
void NetSetup::SetInNetGame(bool on) {
  netInGame = on;
  if (!on) netInMultiplayer = false;
}
bool NetSetup::InNetGame() { return netInGame; }
bool NetSetup::InMultiplayer() { return netInMultiplayer; }
bool NetSetup::IsInSession() { return isInSession; }
bool NetSetup::WasHost() { return netWasHost; }
bool NetSetup::WasClient() { return netWasClient; }
bool NetSetup::WasDedicated() { return netWasDedicated; }
int NetSetup::GetNumPlayers() {
  int n = 0;
  for (int slot = 0; slot < NetComm::kMaxPlayers; ++slot) n += NetComm::IsConnected(slot) ? 1 : 0;
  return n;
}
const char* NetSetup::GetGameType() { return netGameType; }
const char* NetSetup::GetHostName() { return netGameName; }
const char* NetSetup::GetGameVersion() { return "1.2"; }
void NetSetup::SetGameName(const char* text) { CopyText(netGameName, sizeof netGameName, text); }
void NetSetup::SetLoginName(const char* text) { CopyText(netLoginName, sizeof netLoginName, text); }
const char* NetSetup::GetLoginName() { return netLoginName; }

void NetSetup::SetPassword(const char* text) {
  // A client in a running game keeps the hash it has. Both flags are needed: netWasClient alone
  // may be left from a game that is over.
  if (netInGame && netWasClient) return;
  mPasswordHash = text ? CalcCRC(text, unsigned(std::strlen(text)), 0) : 0u;
  // The command line's hash wins over the computed one, and also over the 0 of a null text, so a
  // game meant to be open still gets a password when the command line gave one.
  if (netPasswordHash != 0) mPasswordHash = netPasswordHash;
}

void NetSetup::EnableOnlineService(bool on) { useMatchService = on; }
const char* NetSetup::GetOnlineService() { return useMatchService ? "GameSpy" : "Direct"; }
// gCableConnected counts only while the override is on; ForceCableState(false, false) therefore
// reads as connected.
bool NetSetup::IsNetCableConnected() { return !gOverrideCable || gCableConnected; }
void NetSetup::ForceCableState(bool force, bool connected) {
  gOverrideCable = force;
  gCableConnected = connected;
}

const char* NetSetup::GetIPAddr() {
  gIPAddrText[0] = '\0';
  const uint32_t ip = NetSocket::GetLastOwnAddress();
  if (ip == 0) return gIPAddrText;  // the lookup failed
  std::snprintf(gIPAddrText, sizeof gIPAddrText, "%u.%u.%u.%u", ip >> 24, (ip >> 16) & 255u,
                (ip >> 8) & 255u, ip & 255u);
  return gIPAddrText;
}

void NetSetup::StartLogin(bool, const char*, const char*, const char*, bool) {}

void NetSetup::SetCmdlineRequests(const char* connectAddr, uint32_t passHash, const char* name,
                                  const char* email, const char* ppass) {
  CopyText(gCmdlineConnectAddr, sizeof gCmdlineConnectAddr, connectAddr);
  gCmdlinePassHash = passHash;
  CopyText(gCmdlineName, sizeof gCmdlineName, name);
  CopyText(gCmdlineEmail, sizeof gCmdlineEmail, email);
  CopyText(gCmdlinePPass, sizeof gCmdlinePPass, ppass);
}
const char* NetSetup::GetCmdlineConnectAddr() { return gCmdlineConnectAddr; }
uint32_t NetSetup::GetCmdlinePassHash() { return gCmdlinePassHash; }
void NetSetup::ClearCmdlineJoin() {
  gCmdlineConnectAddr[0] = '\0';
  gCmdlinePassHash = 0;
}
void NetSetup::ClearCmdlineLogin() {
  gCmdlineName[0] = '\0';
  gCmdlineEmail[0] = '\0';
  // The whole password buffer is overwritten, not just its first character as for the name and the
  // e-mail, so no part of the password stays behind the terminator.
  std::memset(gCmdlinePPass, 0, sizeof gCmdlinePPass);
}
const char* NetSetup::GetCmdlineName() { return gCmdlineName; }
const char* NetSetup::GetCmdlineEmail() { return gCmdlineEmail; }
const char* NetSetup::GetCmdlinePPass() { return gCmdlinePPass; }
bool NetSetup::GetSpecialJoinValid() { return gSpecialJoinValid; }
void NetSetup::SetSpecialJoinValid(bool valid, const char* address) {
  gSpecialJoinValid = valid;
  // A null address leaves the earlier one in place, so clearing the flag does not clear the text;
  // readers have to ask GetSpecialJoinValid first.
  if (address) CopyText(gSpecialJoinAddr, sizeof gSpecialJoinAddr, address);
}
const char* NetSetup::GetSpecialJoinAddress() { return gSpecialJoinAddr; }
NetSessionId NetSetup::GetPrevSessionId() { return netPrevSessionId; }
void NetSetup::ClearPrevSessionId() { netPrevSessionId = 0; }

void NetSetup::JRR_to_Errorbox(uint32_t reason) {
  // The result becomes -1 for every reason, including one without a row in the table.
  gJoinResult = -1.0f;
  for (const JoinError& e : kJoinErrors) {
    if (e.reason == reason) SetGameError(e.key, e.code);
  }
}
void NetSetup::SetGameError(const char* key, int level) {
  gGameErrorKey = key;
  gGameErrorLevel = level;
}
bool NetSetup::GetGameError(const char*& key, int& level) {
  key = gGameErrorKey;
  level = gGameErrorLevel;
  return key != nullptr;
}
void NetSetup::ClearGameError() {
  gGameErrorKey = nullptr;
  gGameErrorLevel = 0;
}
bool NetSetup::GetLoginError(const char*& key, int& level) {
  key = gLoginErrorKey;
  level = gLoginErrorLevel;
  return key != nullptr;
}
void NetSetup::SetLoginError(int number, const char* key, int level) {
  gLoginErrorNumber = number;
  gLoginErrorKey = key;
  gLoginErrorLevel = level;
}
int NetSetup::GetLoginErrorNumber() { return gLoginErrorNumber; }
void NetSetup::ClearLoginError() {
  gLoginErrorKey = nullptr;
  gLoginErrorLevel = 0;
  gLoginErrorNumber = 0;
}
void NetSetup::SetErrorMode(bool loginErrors) { gLoginErrorMode = loginErrors; }
bool NetSetup::IsLoginErrorMode() { return gLoginErrorMode; }
float NetSetup::GetJoinResult() { return gJoinResult; }
void NetSetup::SetJoinResult(float value) { gJoinResult = value; }
int& NetSetup::ErrorBoxState() { return gErrorBoxState; }

bool NetSetup::IsErrorDismissed() {
  const char* key = nullptr;
  int level = 0;
  // The order matters: a pending login error short-circuits the test and keeps its key and level,
  // and only without one does the game error fill them in. With neither pending the answer is
  // false and the box state is left alone.
  if (!GetLoginError(key, level) && !GetGameError(key, level)) return false;
  if (gErrorBoxState == 0) {
    // Nobody may be at the keys (a dedicated or automatic copy): the box does not hold the
    // game for ever, and the shell shows the error again.
    const bool shown = gErrorBoxHook != nullptr && gErrorBoxHook(key, level);
    // A box that could not be shown goes straight to 2, so this same call already answers true and
    // a copy without a player is not held up.
    gErrorBoxState = shown ? 1 : 2;
    gErrorBoxOpened = netTime;
    VEK_WARNING(VuvWarning::kInform, "network: the error \"%s\" %s", key,
                shown ? "is shown in its box" : "has no box to show it here");
  } else if (gErrorBoxState == 1 && netTime - gErrorBoxOpened >= kErrorBoxSeconds) {
    gErrorBoxState = 2;
  }
  return gErrorBoxState == 2;
}

void NetSetup::ErrorBoxClosed() {
  // Only an open box can be closed. A stray close in state 0 would otherwise mark an error as seen
  // before it was shown.
  if (gErrorBoxState == 1) gErrorBoxState = 2;
}

void NetSetup::SetErrorBoxHook(bool (*open)(const char*, int)) { gErrorBoxHook = open; }
bool NetSetup::HasErrorBoxHook() { return gErrorBoxHook != nullptr; }

void NetSetup::AddAutoNetMission(const char* name, int reinforcements1, int reinforcements2) {
  if (gAutoMissionCount >= kMaxAutoMissions) return;
  AutoMission& m = gAutoMissions[gAutoMissionCount++];
  CopyText(m.name, sizeof m.name, name);
  m.reinforcements1 = reinforcements1;
  m.reinforcements2 = reinforcements2;
}
int NetSetup::GetAutoNetMissionCount() { return gAutoMissionCount; }
const char* NetSetup::GetAutoNetMission(int index, int* r1, int* r2) {
  if (index < 0 || index >= gAutoMissionCount) return nullptr;
  if (r1) *r1 = gAutoMissions[index].reinforcements1;
  if (r2) *r2 = gAutoMissions[index].reinforcements2;
  return gAutoMissions[index].name;
}
void NetSetup::ClearAutoNetMissions() { gAutoMissionCount = 0; }
int NetSetup::GetAutoNetPlayerCount() { return autoNetPlayers; }
const char* NetSetup::GetAutoNetName() { return autoNetSession; }
bool NetSetup::IsAutoNetLan() { return autoNetLan; }
const char* NetSetup::GetAutoNetScript() { return autoNetScript; }
bool NetSetup::IsAutoNet() { return autoNetEnabled; }

const char* NetSetup::GetFactionName(char letter, int team) {
  const Faction* f = FindFaction(letter);
  // Team 1 has the letter's own side and any other team the opposing one: 't' with team 2 goes to
  // row 'd' and gives "common.sides.dru.name".
  if (f && team != 1) f = FindFaction(f->opposing);
  return f ? f->key : nullptr;
}

int NetSetup::GetEraOfLetter(char letter) {
  // The cast to unsigned char is required, since tolower is undefined for negative values other
  // than EOF, which a plain char can hold.
  const Faction* f = FindFaction(char(std::tolower(static_cast<unsigned char>(letter))));
  return f ? f->era : -1;
}

uint32_t NetSetup::DrawRandom() {
  // Two steps of a linear congruential generator, wrapping at 32 bits. The result joins the upper
  // halves of both, as the low bits of such a generator repeat after short periods: x1 =
  // 0x12345678 and x2 = 0x9ABCDEF0 give 0x9ABC1234.
  const uint32_t x1 = gNetRandom * 1664525u + 1013904223u;
  const uint32_t x2 = x1 * 1664525u + 1013904223u;
  gNetRandom = x2;
  return (x2 & 0xFFFF0000u) | (x1 >> 16);
}
uint32_t& NetSetup::RandomState() { return gNetRandom; }

uint32_t NetSetup::DrawKey() {
  DrawRandom();
  uint32_t key = 0;
  for (int attempt = 0; key == 0 && attempt < 8; ++attempt) {
    // A short read counts as a failure too, because the key would be only partly random. Each pass
    // through the fallback moves the generator on by two more steps.
    if (getrandom(&key, sizeof key, 0) != ssize_t(sizeof key)) {
      // No system source (a kernel without the call): the clock's fine bits stirred into the
      // generator are the best this machine has.
      key = DrawRandom() ^ uint32_t(VekClock::Now() * 2654435761u);
    }
  }
  if (key == 0) key = 1;
  // The journal comes after the zero check, so the recorded key is the one that was really
  // installed.
  VekJournal::PassThrough(key);
  return key;
}

void NetSetup::Create(bool endAutoNet) {
  // The clock seeds the session's draws (search nonces, session ids, keys): a replay takes
  // the recorded seed, so that it draws what the recorded run drew.
  gNetRandom = uint32_t(VekClock::Now());
  VekJournal::PassThrough(gNetRandom);
  // What the command line asked of the session passes through the journal too: a replay runs
  // the recorded session whatever its own command line says.
  const int ownRate = netFPS;
  VekJournal::PassThrough(netFPS);
  // The command line takes a rate of 1 to 1023 only (what the lobby's 10-bit field carries); a
  // replayed number outside them is no rate a run recorded.
  if (netFPS < 1 || netFPS > 1023) {
    // With an own rate of 30, a replayed 2000 gives 30; if the own rate is out of range as well,
    // 20 is used.
    const int kept = ownRate >= 1 && ownRate <= 1023 ? ownRate : 20;
    VEK_WARN("journal: a turn rate of %d per second is out of range; %d is kept", netFPS, kept);
    netFPS = kept;
  }
  VekJournal::PassThrough(netGameSlice);
  VekJournal::PassThrough(autoNetEnabled);
  // The flag has just passed through the journal, so a replay takes the same branch as the
  // recording and reads the same fields in the same order. Adding, removing or moving a
  // PassThrough call here changes the layout of the journal.
  if (autoNetEnabled) {
    VekJournal::PassThrough(autoNetLan);
    JournalText(autoNetScript, sizeof autoNetScript);
    JournalText(autoNetSession, sizeof autoNetSession);
    VekJournal::PassThrough(autoNetPlayers);
    useProfile = false;
    if (std::strcmp(autoNetScript, "host") == 0) {
      netScript = 0;
    } else if (std::strcmp(autoNetScript, "client") == 0) {
      netScript = 1;
    } else if (std::strcmp(autoNetScript, "dedicated") == 0) {
      netScript = 2;
    } else {
      netScript = 3;
    }
    if (netScript == 0 || netScript == 2) {
      int32_t count = gAutoMissionCount;
      VekJournal::PassThrough(count);
      if (count < 0 || count > kMaxAutoMissions) {
        VEK_WARN("journal: %d automatic missions is out of range; the list is kept as it was", int(count));
      } else {
        gAutoMissionCount = count;
        for (int i = 0; i < count; ++i) {
          AutoMission& m = gAutoMissions[i];
          VekJournal::PassThrough(m.name, kAutoMissionNameSize);
          // A replayed name is eight raw bytes that need not contain a terminator, so one is
          // forced before anything reads it as text.
          m.name[kAutoMissionNameSize - 1] = '\0';
        }
      }
    }
  }
  // This comes last so that the session's settings have already passed through the journal and
  // netScript is set. netScript and useProfile keep their values; only the flag and the script
  // text are cleared.
  if (endAutoNet) {
    autoNetEnabled = false;
    autoNetScript[0] = '\0';
  }
}

void NetSetup::RequestQuit() {
  // The hook runs before the flags are cleared, so it can still see whether this machine was host
  // or client.
  if (gQuitHook) gQuitHook();
  if (netInShell ? netEnabledNext : netEnabled) {
    netInGame = false;
    netWasHost = false;
    netWasClient = false;
  }
}

void NetSetup::SetQuitHook(void (*hook)()) { gQuitHook = hook; }
bool NetSetup::HasQuitHook() { return gQuitHook != nullptr; }

void NetSetupP::Recv(NetPacket*, const sockaddr_in&) {}
void NetSetupP::RecvLan(NetPacket* packet, const sockaddr_in& source) {
  // The packet has exactly one owner: an installed hook takes it over and must free it, and
  // without a hook it is freed here.
  if (gLanHook) {
    gLanHook(packet, source);
  } else {
    NetPacket::Free(packet);
  }
}
void NetSetupP::SetLanHook(void (*hook)(NetPacket*, const sockaddr_in&)) { gLanHook = hook; }
bool NetSetupP::HasLanHook() { return gLanHook != nullptr; }

NetAddr& NetSetupP::ClientAddr(int slot) {
  if (slot < 0 || slot >= NetComm::kMaxPlayers) return gDummyAddr = NetAddr{};
  return gClientAddrs[slot];
}
NetAddr& NetSetupP::HostAddr(int hostSlot) {
  if (hostSlot < 0 || hostSlot >= NetComm::kMaxHosts) return gDummyAddr = NetAddr{};
  return gHostAddrs[hostSlot];
}
NetAddr& NetSetupP::GetMyAddr() { return gMyAddr; }
// Index 0 is the first local player and 1 the second. Any other index gets a shared dummy, set
// back to 0 on each such call.
uint32_t& NetSetupP::IntraSessionPlayerId(int local) {
  if (local < 0 || local > 1) return gDummyKey = 0;
  return gIntraSessionPlayerId[local];
}
uint32_t& NetSetupP::IntraSessionPlayer(int slot) {
  if (slot < 0 || slot >= NetComm::kMaxPlayers) return gDummyKey = 0;
  return gIntraSessionPlayers[slot];
}
// Clears the two slot tables only; this machine's own address and the players' keys from the host
// stay.
void NetSetupP::ResetAddresses() {
  for (NetAddr& a : gClientAddrs) a = NetAddr{};
  for (NetAddr& a : gHostAddrs) a = NetAddr{};
}
