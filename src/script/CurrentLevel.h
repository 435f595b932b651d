#pragma once
// The index, in the level table, of the mission level last named to "ReadDataFile"; -1 until
// a listed level is read. The script function library writes it; the stencil shadows read it.

extern int gKRVCurrentLevel;
