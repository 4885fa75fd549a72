#pragma once
// The keyboard's Caps, Num and Scroll Lock states as the display holds them.
#include <functional>
#include <optional>

namespace qm {

struct LockKeyState {
  bool caps = false;
  bool num = false;
  bool scroll = false;
};

// Read from the X server's keyboard indicators; nothing where the platform
// does not tell (offscreen, a display without the keyboard extension).
std::optional<LockKeyState> ReadLockKeys();

// Replaces the reader (tests); an empty function brings the display's back.
void SetLockKeyReader(std::function<std::optional<LockKeyState>()> reader);

}  // namespace qm
