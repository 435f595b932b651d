#include "net/game/AtleastOnce.h"

#include <algorithm>

#include "net/game/NetGame.h"
#include "net/transport/NetPktGroup.h"

bool AtleastOnceSame::Seen(int dest, uint32_t turn) {
  return turn == kNever || NetGame::GetAckedUpdateTurn(dest) >= turn;
}

bool AtleastOnceSame::AllSeen(uint32_t turn) {
  if (turn == kNever) return true;
  for (int slot = 0; slot < NetGame::kMaxPlayers; ++slot) {
    const NetPlayer* player = NetGame::GetPlayer(slot);
    if (player == nullptr || player->mClientOf != netHostIndex) continue;
    if (!NetGame::IsPlaying(slot)) continue;
    if (!Seen(slot, turn)) return false;
  }
  return true;
}

bool AtleastOnceSame::CanChange() const { return !mHold || AllSeen(mChangeTurn); }

bool AtleastOnceSame::Send(NetPktGroup& group, int dest, bool relayFeed) const {
  if (!relayFeed && (mChangeTurn == kNever || Seen(dest, mChangeTurn))) return false;
  group.WriteBits(mTag, 3);
  return true;
}

uint32_t CaptureRatioCode(float ratio) {
  const float r = std::clamp(ratio, 0.0f, 1.0f);
  return uint32_t(63.0f * r + 0.5f);
}

void WriteCaptureDisplay(NetPktGroup& group, const CaptureDisplayRecord& record) {
  switch (record.kind) {
    case 1:
      group.WriteBits(1, 2);
      group.WriteBits(record.team & 7u, 3);
      group.WriteBits(record.contesting & 7u, 3);
      group.WriteBits(CaptureRatioCode(record.ratio), 6);
      break;
    case 2:
      group.WriteBits(2, 2);
      group.WriteBits(record.team & 7u, 3);
      group.WriteBits(CaptureRatioCode(record.ratio), 6);
      break;
    default:
      group.WriteBits(0, 2);
      break;
  }
}

CaptureDisplayRecord ReadCaptureDisplay(NetPktGroup& group) {
  CaptureDisplayRecord record;
  record.kind = group.ReadBits(2);
  if (record.kind == 1) {
    record.team = group.ReadBits(3);
    record.contesting = group.ReadBits(3);
    record.ratio = float(group.ReadBits(6)) / 63.0f;
  } else if (record.kind == 2) {
    record.team = group.ReadBits(3);
    record.ratio = float(group.ReadBits(6)) / 63.0f;
  } else {
    record.kind = 0;  // 3 shows nothing
  }
  return record;
}
