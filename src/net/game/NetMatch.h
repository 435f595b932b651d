#pragma once
// NetMatch: matchmaking between the lobby's session objects and the connection layer. It finds
// this machine's own address, broadcasts LAN find requests and takes in the answers (handing
// them to the session browser), advertises a hosted session (answers LAN finds and session
// queries) and runs connect attempts. The online service is a stub: its login succeeds only on
// a LAN and connect attempts never finish with a result of their own.
//
// Discovery packets come from outside: each is read to its end with every field bounded; a
// short, foreign or malformed one is freed. All state is static. Main thread only.

#include <netinet/in.h>

#include <cstdint>
#include <span>

#include "net/transport/NetAddr.h"

class NetPacket;
class NetPktGroup;

class NetMatch {
 public:
  NetMatch() = delete;

  static constexpr uint32_t kVersion = 2;
  static constexpr int kConnectRecords = 50;

  // ---- own address ----
  // This machine's first private address becomes the own address's private part.
  static void StartFindAddress();
  static bool UpdateFindAddress() { return true; }
  static void EndFindAddress() {}

  // ---- searching ----
  static void StartFindGames(int findType, NetSessionId* sid);
  static void UpdateFindGames();
  static void PauseFindGames();
  static void EndFindGames(bool closeDirect);
  static uint32_t GetSearchNonce();

  // ---- hosting ----
  static void StartRegisterGame(bool online);
  // Answers LAN finds (through the receive path), an online session's connect requests (kind
  // 26, answered with the cookie in a connect reply, kind 27) and the session queries in the
  // queue.
  static void UpdateRegisterGame();
  static void EndRegisterGame();
  static void ChangeRegisterGame() {}
  static NetSessionId GetSessionId();
  static int GetMatchState();
  static int GetRegisterState();

  // ---- joining ----
  static void StartJoinGame(const NetAddr& host);
  // Online: the connect replies (kind 27) that came are taken and counted (nothing here
  // finishes an attempt with them); on a LAN nothing.
  static void UpdateJoinGame();
  static int GetConnectReplyCount();
  static void EndJoinGame();
  // 1 when no attempt is needed, 0 pending.
  static int StartConnect(const NetAddr& addr, int dest);
  // True when the attempt has an outcome (ok: it succeeded). Each of its three tries ends
  // without a result 5 s after it began, so a failure is reported 15 s after the start.
  static bool UpdateConnect(const NetAddr& addr, int dest, bool& ok);
  static void EndConnect(const NetAddr& addr, int dest);

  // ---- discovery packets ----
  // A LAN find request or answer from the receive path (the packet is freed).
  static void ReceiveLanRegisterPacket(NetPacket* packet, const sockaddr_in& source);
  // The readers from bytes (the fuzzing entry): a find request's payload on a host (from the
  // address that sent it), a find answer's on a searching machine; false when refused.
  static bool ReadFindRequest(std::span<const uint8_t> payload, const sockaddr_in& source);
  static bool ReadFindAnswer(std::span<const uint8_t> payload, const sockaddr_in& source);
  // The query answer of the hosted session (kind 3) for a query's nonce and number.
  static void WriteQueryAnswer(NetPktGroup& group, uint32_t nonce, uint32_t value);

  // The byte of the host's profile that a browser compares with (its turn rate); the team
  // reinforcements of a running mission (300 without one).
  static int (*sProfileValueHook)();
  static int (*sReinforcementsHook)(int team);

  // The cable watch: while NetSetup::mNoticeNoCable is set, from the fifth update in a row
  // without a cable the login error "xlive.errors.nocable_syslink" (number 1, level 8) is
  // raised in login-error mode and, in a mission, the players' controls stop; with the cable
  // back the count starts again. True (the login itself has nothing to do).
  static bool UpdateLogin();
  // The online presence: no service runs here, so there is nothing to tell it. True.
  static bool UpdatePresence(bool) { return true; }
  // The shell's cable watch: one more update without a cable; from the fifth on, while no
  // error of level 8 or more is pending, the login error says the cable is out.
  static void SetNoCableError();
  static int GetNoCableCount();
  // The pending login error goes, and the cable watch counts its updates from the start again.
  static void CancelLogin();

  static void Reset();
};
