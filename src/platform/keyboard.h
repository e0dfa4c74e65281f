// The PC keyboard: at most one key at a time, as an ordinary character or NUL plus the
// extended code.
#pragma once

#include <deque>
#include <stdexcept>
#include <string>

namespace talveno {

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Takes at most one key without waiting: "" (no key), one character (an ordinary key), or
  // NUL followed by the extended code.
  virtual std::string Poll() = 0;
  // For key loops that wait for the user: waits at most `ms` milliseconds for input to arrive,
  // returning early when it does. Never called by the scan.
  virtual void Idle(int ms) = 0;
};

// Extended key codes of the PC keyboard.
namespace key {
inline constexpr int F1 = 59, F2 = 60, F3 = 61, F4 = 62, F5 = 63, F6 = 64, F7 = 65, F8 = 66,
                     F9 = 67, F10 = 68, F11 = 133, F12 = 134;
inline constexpr int Home = 71, Up = 72, PgUp = 73, Left = 75, Right = 77, End = 79, Down = 80,
                     PgDn = 81, Ins = 82, Del = 83;
inline constexpr int ShiftF2 = 85, ShiftF10 = 93, CtrlEnd = 117, CtrlHome = 119;
// The two-character form of an extended key.
inline std::string Ext(int code) { return std::string(1, '\0') + static_cast<char>(code); }
}  // namespace key

// Thrown by the scripted keyboard when a loop waits for a key that the script does not hold.
struct KeysExhausted : std::runtime_error {
  KeysExhausted() : std::runtime_error("scripted keys exhausted") {}
};

// A scripted queue of keys for tests. Poll hands out one key per call; Idle with an empty
// queue means the program waits for a key nobody will press, so it throws KeysExhausted
// (after `idleAllowance` idle waits, so tests can let a clock run).
class ScriptedKeyboard : public Keyboard {
 public:
  void Push(const std::string& k) { keys_.push_back(k); }
  void PushChar(char c) { keys_.push_back(std::string(1, c)); }
  void PushExt(int code) { keys_.push_back(key::Ext(code)); }
  void PushText(const std::string& text) {
    for (char c : text) PushChar(c);
  }
  std::string Poll() override {
    ++polls_;
    if (keys_.empty()) return {};
    std::string k = keys_.front();
    keys_.pop_front();
    return k;
  }
  void Idle(int) override {
    ++idles_;
    if (keys_.empty() && idleAllowance_-- <= 0) throw KeysExhausted();
  }
  void AllowIdle(int n) { idleAllowance_ = n; }
  bool Empty() const { return keys_.empty(); }
  int Polls() const { return polls_; }
  int Idles() const { return idles_; }

 private:
  std::deque<std::string> keys_;
  int polls_ = 0;
  int idles_ = 0;
  int idleAllowance_ = 0;
};

}  // namespace talveno
