#pragma once
// The at-least-once records of the update: rarely changing session state (the two teams'
// reinforcements, whose record the rules keep, the end of the game, the next mission, a
// player's score and camera) that each
// destination receives in every update from the one in which it changed until it acknowledged
// an update at least that new. A record with the hold flag takes a new value only once every
// current client has seen the previous one, so no change is lost unseen. Also the capture
// display's coding. Main thread only.

#include <cstdint>

#include "rules/CommandPost.h"

class NetPktGroup;
class Trackable;

// The at-least-once block of an update. Records, each behind its 3-bit tag (0 ends the block):
// 1 what the destination's camera (and its guest's) follows, 4 the destination's own score
// (enemy kills, team kills, deaths, post points), both kept per destination;
// 2 the two main sides' reinforcements (AloReinforcements), 3 the end of the game with every
// player's statistics, 5 the running boot vote (not a record: in every update while it runs),
// 6 the end of the game with the next mission. 3 and 6 hold: once the game is over every
// current client must have them before they could change back; their turns are the ones
// NetGame::IsGameOver waits for on the host, and their arrival ends the game on a client.
class AtleastOnce {
 public:
  // The block for destination d of the update being written (host world).
  static void WriteAll(NetPktGroup& group, int d);
  // Reads and applies the block; false when it is malformed (a tag that is never written, a
  // record cut short).
  static bool ReadAll(NetPktGroup& group);
  // Every record unchanged and unseen (a new session).
  static void ResetAll();
  // A slot's own records as for a new player (the player left).
  static void ResetPlayer(int slot);
};

// A reference to what a camera follows: 1 bit present (0: nothing, no object, or a dead one);
// 1 bit static, then an armed building's index in the static registry in 7 bits; otherwise the
// object's net slot in this update (6 bits, 63 none), 1 bit for its own controllable, else the
// seat's position in its seat list (4 bits, the seat count when no seat is it).
void WriteTrackable(NetPktGroup& group, Trackable* trackable);
// The client world's trackable the record names (null: nothing, an empty slot, a seat past the
// end of the list); ok turns false when the record is cut short.
Trackable* ReadTrackable(NetPktGroup& group, bool& ok);

// A record shared by every destination: one change turn.
class AtleastOnceSame {
 public:
  static constexpr uint32_t kNever = UINT32_MAX;  // never changed
  AtleastOnceSame(uint32_t tag, bool hold) : mTag(tag), mHold(hold) {}

  // May the record take a new value now: always without the hold flag; with it, once every
  // current client has seen the change turn (or there was none).
  bool CanChange() const;
  // Whether the destination's update carries the record; when it does, the tag (3 bits) is
  // written. Always in the relay feed.
  bool Send(NetPktGroup& group, int dest, bool relayFeed) const;
  void Changed(uint32_t turn) { mChangeTurn = turn; }
  uint32_t GetChangeTurn() const { return mChangeTurn; }
  void Reset() { mChangeTurn = kNever; }

  // Whether the destination has acknowledged an update at least as new as turn.
  static bool Seen(int dest, uint32_t turn);
  // Every current client of this host (its players in the active world's playing mask) has
  // seen turn.
  static bool AllSeen(uint32_t turn);

 private:
  uint32_t mTag;
  bool mHold;
  uint32_t mChangeTurn = kNever;
};

// The capture display of one destination: kind 0 nothing, 1 capturing a neutral post (the
// capturing and the contesting team, the capture ratio), 2 neutralizing an enemy post (its team
// and the ratio); ratios travel in 6 bits as 63 r rounded.
struct CaptureDisplayRecord {
  uint32_t kind = 0;
  uint32_t team = 0;
  uint32_t contesting = 0;
  float ratio = 0.0f;
};
// What the player of destination d sees: the first active post (in slot order) whose capture
// region counted him; a neutral post shows its capture (contested by the lowest other team with
// units inside when several teams are there), an enemy post its neutralizing, the own side's
// post nothing. A post whose carrier is gone shows as neutral without progress. Host world.
CaptureDisplayRecord CaptureDisplayFor(int d);
// The record one post shows a player of playerTeam whom its region counted in tally.
CaptureDisplayRecord CaptureRecordOf(const CommandPost& post, const CommandPost::Tally& tally,
                                     int playerTeam);
void WriteCaptureDisplay(NetPktGroup& group, const CaptureDisplayRecord& record);
// Kind 3 reads as nothing to show; the ratio comes back as code / 63.
CaptureDisplayRecord ReadCaptureDisplay(NetPktGroup& group);
uint32_t CaptureRatioCode(float ratio);
