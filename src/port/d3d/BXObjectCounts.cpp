/*
 * Holds the one set of counters that all callers share by reference.
 */
#include "port/d3d/BXObjectCounts.h"

BXObjectCounts& BXObjectCounts::Made() {
  static BXObjectCounts counts;
  return counts;
}
