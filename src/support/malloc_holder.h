// A holder for memory from malloc and its kin (getline, strdup), freed on every path out
// of its scope.
#pragma once

#include <cstdlib>
#include <memory>

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

template <typename T>
using UniqueMalloc = std::unique_ptr<T, FreeDeleter>;
