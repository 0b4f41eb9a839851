#pragma once
#include <cstddef>
#include <string>

// The physical limit: walk the tree (no dot-names, no symbolic links) and read
// the first 10 KiB of every regular file with one read(). Returns the files read.
std::size_t bareReadTree(const std::string& root, bool adviseRandom);

// The bare read with `readers` reads in flight, as many as the sweep's
// read-ahead has: the tree walked on the calling thread, each file's first
// 10 KiB read by one of the reader threads as soon as it is found.
std::size_t bareReadTreeParallel(const std::string& root, unsigned readers);

// The sweep's own floor: the same, with every directory listed once more
// before its files are read, as the sweep's two passes must.
std::size_t floorReadTree(const std::string& root);
// Every regular file of the tree looked at once by name (fstatat), none read.
std::size_t statTree(const std::string& root);
