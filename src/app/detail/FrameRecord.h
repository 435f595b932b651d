#pragma once
// The frame code's two recording patterns: value checkpoints into the full value-check
// stream (so two runs can be compared step by step) and journal pass-through of measured
// inputs (so a played-back run sees the recorded values). Neither ever changes the game
// except by replacing a journalled value with its recording.

#include <cstddef>
#include <cstdint>

namespace app::detail {

// A checkpoint of one value in the full value-check stream: written in write mode, read
// back and compared in compare mode, where the first difference closes the stream.
void Checkpoint(char letter);
void Checkpoint(uint8_t value);
void Checkpoint(uint64_t value);
void Checkpoint(float value);

// Passes a value through the frame journal when it is active: written when recording,
// replaced by the recorded bytes when playing back. True when the journal was active.
bool JournalPass(void* value, size_t size);

}  // namespace app::detail
