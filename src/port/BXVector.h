#pragma once
// BXVector: the port layer's growable array: the standard vector interface over the C
// allocator (see BXMallocNew.h), kept out of the game heaps.

#include <vector>

#include "port/BXMallocNew.h"

template <class T>
using BXVector = std::vector<T, BXMallocAllocator<T>>;
