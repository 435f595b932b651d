#pragma once
// The GL call counter of the port layer, under the name the tests use.

#include "port/d3d/BXGLCallCount.h"

using GLCallCount = BXGLCallCount;
