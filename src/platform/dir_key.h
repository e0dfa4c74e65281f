// A host directory's identity, its device and inode, as a key of hash tables.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>

namespace talveno {

struct DirKey {
  dev_t dev;
  ino_t ino;
  bool operator==(const DirKey&) const = default;
};

struct DirKeyHash {
  std::size_t operator()(const DirKey& k) const {
    const auto ino = static_cast<std::uint64_t>(k.ino), dev = static_cast<std::uint64_t>(k.dev);
    return std::hash<std::uint64_t>()(ino * 0x9E3779B97F4A7C15ull ^ dev);
  }
};

}  // namespace talveno
