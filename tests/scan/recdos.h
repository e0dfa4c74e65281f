// The in-memory DOS tree, recording the searches and capacity requests the scan makes.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/memdos.h"

namespace talveno::testing {

class RecordingDos : public MemoryDos {
 public:
  bool FindFirst(std::string_view spec, int attr, FindRecord& rec) override {
    specs.emplace_back(spec);
    attrs.push_back(attr);
    if (onFind) onFind(std::string(spec));
    return MemoryDos::FindFirst(spec, attr, rec);
  }
  bool Capacity(int drive, double& bytes) override {
    capacityDrives.push_back(drive);
    return MemoryDos::Capacity(drive, bytes);
  }

  std::vector<std::string> specs;  // every find first, in order
  std::vector<int> attrs;
  std::vector<int> capacityDrives;
  std::function<void(const std::string&)> onFind;  // called at every find first
};

}  // namespace talveno::testing
