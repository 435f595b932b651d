#pragma once
// The folders the port layer names for the game: where saves and screenshots go and where
// the application lies. Paths are UTF-8 file-system paths written into the caller's buffer
// with their terminator; a result that does not fit is refused (false) and the buffer holds
// an empty string. Thread-neutral.
//
//  - saves:        $XDG_DATA_HOME/<folder>/[<subfolder>/]   (default ~/.local/share)
//  - screenshots:  $XDG_DATA_HOME/<folder>/<subfolder>/, e.g. ".../Korvalen/ScreenShots/"

#include <cstddef>

// The save folder: the user's data folder, folder, "/", then subfolder and "/" when the
// subfolder is given and not empty. No folder is created. False when the user's data
// folder cannot be found or the path does not fit in size bytes.
bool BXPath_GetSavePath(const char* folder, const char* subfolder, char* buffer, size_t size);

// The screenshot folder, the same shape; creates each missing folder on the way (mode 0777
// for folder and subfolder). False as above, or when a folder cannot be created.
bool BXPath_GetScreenshotPath(const char* folder, const char* subfolder, char* buffer,
                              size_t size);

// The folder that holds the executable, without a trailing "/". False when it cannot be
// found or does not fit.
bool BXPath_GetApplicationPath(char* buffer, size_t size);

// Replaces every occurrence of `from` with `to` in the text, in place.
void BXPath_ConvertSeparators(char* text, char from, char to);
