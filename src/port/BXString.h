#pragma once
// BXString: the port layer's string: the standard string interface over the C allocator
// (see BXMallocNew.h), so shader text and other port-layer strings stay out of the game
// heaps. Bytes, not characters; UTF-8 where text is meant.

#include <string>

#include "port/BXMallocNew.h"

using BXString = std::basic_string<char, std::char_traits<char>, BXMallocAllocator<char>>;
