#include "core/StateReset.h"

// Constant-initialised: entries of other files' static initialisers find the list ready.
constinit StateReset* StateReset::sFirst = nullptr;

StateReset::StateReset(const char* name, Function reset)
    : mName(name), mReset(reset), mNext(sFirst) {
  sFirst = this;
}

void StateReset::RunAll() {
  for (StateReset* entry = sFirst; entry != nullptr; entry = entry->mNext) {
    if (entry->mReset != nullptr) entry->mReset();
  }
}
