// A DOS layer that keeps files in memory, for the configuration tests: reads return what was
// stored, and replacing a file can be made to fail.
#pragma once

#include <map>
#include <string>

#include "support/testenv.h"

namespace talveno::testing {

class CfgDos : public NullDos {
 public:
  int ReadFile(std::string_view path, std::size_t maxBytes, std::string& bytes) override {
    auto it = files.find(std::string(path));
    if (it == files.end()) return 53;
    bytes = it->second.substr(0, maxBytes);
    return 0;
  }
  bool ReplaceFile(std::string_view path, std::string_view bytes, std::string& why) override {
    ++writes;
    if (!failWith.empty()) {
      why = failWith;
      return false;
    }
    files[std::string(path)] = std::string(bytes);
    return true;
  }

  std::map<std::string, std::string> files;
  std::string failWith;  // when set, every replace fails with this cause
  int writes = 0;
};

// A test environment over a CfgDos, prepared as start-up leaves it.
struct CfgEnv {
  CfgEnv() : env(std::make_unique<CfgDos>()), dos(static_cast<CfgDos&>(*env.dos)) { env.Prepare(); }
  TestEnv env;
  CfgDos& dos;
  State& s = env.s;
};

}  // namespace talveno::testing
