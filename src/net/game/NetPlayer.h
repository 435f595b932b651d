#pragma once
// NetPlayer: the session's record of one player slot (0 to 49), and NetTurn, the moves of all
// slots for one turn. The slot is also the player's destination in the connection layer.
//
// A record is filled by the lobby (name, keys, host links, guest links, team) and by the turn
// engine while the player plays; Init resets it for a new mission (keeping or wiping the
// identity), Clean gives up what it holds when the player leaves. Main thread only.

#include <cstdint>

#include "ai/ProcessedInputs.h"

struct NetObjStateMap;

// One request the primary host acted on between two host turns: numbered (0 none yet), with
// the host turn it was put before and the primary's running count of such puts, which orders
// several put before one turn. A replica host keeps the newest it was fed and the number of
// the newest it has acted on (shown).
struct FedPut {
  uint8_t number = 0;
  uint8_t shown = 0;
  uint16_t order = 0;
  uint32_t turn = 0;
};

struct NetPlayer {
  static constexpr int kLeadSamples = 20;
  static constexpr int kNameSize = 32;  // 31 characters and the terminator
  static constexpr int kTrackedObjects = 64;

  NetObjStateMap* mAckedStates = nullptr;
  NetObjStateMap* mPendingStates = nullptr;
  int32_t mSwitchState = 0;
  uint32_t mSwitchTurn = UINT32_MAX;
  int32_t mReliableBatchEnd = 0;
  int32_t mReliableCursor = 0;
  uint32_t mReliableBatchNumber = 1;
  uint32_t mReliableBatchTurn = UINT32_MAX;
  uint32_t mFeedBatchNumber = 0;   // relay host: the newest of the player's batches taken from the feed
  uint32_t mNextUpdateTurn = 0;
  uint32_t mAckedUpdateTurn = 0;   // newest update turn the player's machine acknowledged
  uint32_t mLastMoveTurn = 0;      // newest client turn received in a move packet
  uint32_t mNextPingTurn = 0;      // 2 x slot after Init
  uint32_t mEnterVehicleTurn = 0;  // host turn of the last vehicle entry
  int32_t mEventCursor = 0;
  int32_t mLeadIndex = 0;
  int32_t mLeadHistory[kLeadSamples] = {};  // host clock minus the client's newest turn
  uint32_t mTurnHistory[kLeadSamples] = {};  // the client's newest turn per sample; 0 empty
  char mName[kNameSize] = {};
  char mLastName[kNameSize] = {};
  int32_t mOwnHost = -1;
  int32_t mClientOf = 0;
  uint8_t mCanReplica = 0;
  uint8_t mCanRelay = 0;
  int32_t mUpdatesSent = 0;
  int32_t mMovesMissed = 0;  // turns whose move the host had to invent
  uint8_t mBootNotice = 0;
  float mBootDropTime = -1.0f;
  uint8_t mQuitRequested = 0;
  int32_t mMyGuest = -1;
  int32_t mGuestOf = -1;
  uint8_t mStartTeamOne = 0;
  int32_t mGSID = 0;
  uint8_t mObjectAge[kTrackedObjects] = {};        // per net slot: updates its record was left out
  uint32_t mObjectAgeHandle[kTrackedObjects] = {};  // the handle id each age counts for, 0 none
  int32_t mSendWindow = 1;              // updates allowed in flight, 1 or 2
  uint32_t mInFlightTurn[2] = {};       // host turn of each update in flight, 0 free
  float mInFlightTime[2] = {};          // network time each was sent
  float mRoundTrip = 0.25f;             // seconds
  float mRoundTripDev = 0.0f;           // seconds
  uint32_t mKey = 0;                    // scramble key, bytes little-endian
  int32_t mSpawnCounter = 0;
  uint8_t mSpawnTeamLocked = 0;
  uint8_t mSpawnPending = 0;
  int32_t mSpawnPost = 0;
  int32_t mSpawnClass = 0;
  // What the primary host does to the player between two host turns at his request, fed to
  // replica hosts, which do the same before the same turn: the newest spawn choice put to his
  // character, suicide dealt, spawn cancelled and change of view (first person, cockpit camera,
  // controller sensitivity), each as the primary put it.
  FedPut mSpawnFed;
  uint8_t mSpawnPutTeamOne = 0;
  int32_t mSpawnPutClass = 0;
  int32_t mSpawnPutPost = 0;
  FedPut mSuicideFed;
  FedPut mCancelFed;
  FedPut mViewFed;
  uint8_t mViewPutFirstPerson = 0;
  uint8_t mViewPutCockpit = 0;
  uint8_t mViewPutSensitivity = 0;
  float mNextControlTime = 0.0f;
  uint8_t mGameOverAcked = 0;

  // Name, last name and GameSpy id empty, no boot notice.
  NetPlayer() = default;
  // Resets the record of slot; keepIdentity keeps name, key, host and guest links and team.
  void Init(int slot, bool keepIdentity);
  // Returns the state maps and gives up the identity (the name goes to mLastName).
  void Clean(int slot);
};

// The moves of every slot for one turn.
struct NetTurn {
  ProcessedInputs moves[50];
  // The primary host's note of the newest update turn each slot's machine had acknowledged when
  // it sent the move (the lowest among the packets that carried it), where ackKnown's bit is
  // set; a move carried on from the turn before carries its note along.
  uint32_t acked[50] = {};
  uint64_t ackKnown = 0;
};
