#pragma once
// TreeGridCallbackData: the caller's record of a grid query, passed by address to the query and
// handed unchanged to every callback of it. Its first word is the filter mask that sphere, box
// and lazy-ray queries match against each entry's object-data word (an entry passes when the AND
// of the two is non-zero, so a mask of 0 passes nothing). Callers derive their own record from it
// and put their output arrays, counts and exclusions after the mask; they read back what the
// callbacks wrote once the query returns.

#include <cstdint>

class TreeGridObject;

struct TreeGridCallbackData {
  uint32_t mFilterMask = 0xFFFFFFFFu;
};

// Called for each entry a query reports. distance is one float per query, shared by all its
// callbacks (fat-ray walks read it back to cut the walk short). Returning false ends the whole
// query at once.
using TreeGridCallback = bool (*)(const TreeGridObject* object, TreeGridCallbackData* data,
                                  float& distance);
