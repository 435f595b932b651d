#pragma once
// Save names as file names. A save's name is text the player typed (a profile name, a
// metagame name built from it); before it becomes part of a path it must be a plain file
// name: not empty, at most kMaxUnits units, no path separator, no control character, no
// leading dot (which would also hide it and collides with the temporary files of a save),
// and well-formed UTF-16. Names that fail are refused, never altered.

#include <cstddef>
#include <cstdint>
#include <string>

namespace save_name {

constexpr size_t kMaxUnits = 64;

// True when the name may be used as a file name.
bool IsSafe(const uint16_t* name);

// UTF-16 to UTF-8, surrogate pairs combined. False (out empty) for an unsafe name.
bool ToUtf8(const uint16_t* name, std::string& out);

// UTF-8 to UTF-16 into out (capacity units, terminator included), code points above 0xFFFF
// as surrogate pairs. False (out empty) for malformed UTF-8 or text that does not fit.
bool FromUtf8(const char* text, uint16_t* out, size_t capacity);

}  // namespace save_name
