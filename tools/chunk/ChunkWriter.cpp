// The chunk-tree writer (filled in next).
