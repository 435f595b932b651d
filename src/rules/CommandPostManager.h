#pragma once
// CommandPostManager: the lookups over the active command posts of the current world. It holds
// nothing: every answer comes from the post array (CommandPost), by slot 0 to 15. Each state
// makes one in its "Runtime" heap, so it dies with the state's heaps. CommandPostItor walks the
// active posts in slot order:
//   for (CommandPostItor it = manager.GetItor(); it; ++it) use(*it);

#include "core/VuvHeapObject.h"

class CommandPost;

class CommandPostItor {
 public:
  // Skips slots without an active post; false once past the last slot.
  explicit operator bool();
  CommandPost* operator*() const;
  CommandPostItor& operator++() {
    ++mIndex;
    return *this;
  }

 private:
  int mIndex = 0;
};

class CommandPostManager : public VuvHeapObject {
 public:
  CommandPostManager() = default;

  CommandPostItor GetItor() const { return CommandPostItor(); }
  int GetCount() const;  // active posts
  // The n-th active post from 0 in slot order; null when there are fewer.
  CommandPost* FindPostFromIndex(int n) const;
  // The first active post whose carrier's instance name hashes like name; null when none.
  CommandPost* FindPost(const char* name) const;
  // Where a team that asked for no post should spawn: among the posts it may spawn at, the one
  // nearest (squared distance between carriers) to a post of a team it regards as an enemy;
  // the lower slot on a tie; null when it may spawn nowhere or no enemy holds a post.
  CommandPost* FindPostClosestToEnemy(int team) const;

  static CommandPostManager* sInstance;  // the state's manager; made at every set-up
};
