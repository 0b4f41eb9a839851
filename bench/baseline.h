#pragma once
#include <cstddef>
#include <string>

// The physical limit: walk the tree (no dot-names, no symbolic links) and read
// the first 10 KiB of every regular file with one read(). Returns the files read.
std::size_t bareReadTree(const std::string& root, bool adviseRandom);

// The design's own floor: the same, with every directory listed once more
// before its files are read, as the sweep's two passes must.
std::size_t floorReadTree(const std::string& root);
