/*
 * Reads the lock key states through a replaceable reader. A function set by SetLockKeyReader takes
 * precedence; while none is set, ReadLockKeys asks the X server's keyboard extension. Builds
 * without XKB or X11 support, and runs without an X display, get no value.
 */
#include "ui/widgets/lock_keys.h"

#include <QGuiApplication>

#if defined(QUILL_HAVE_XKB) && QT_CONFIG(xcb)
#include <X11/XKBlib.h>
#endif

namespace qm {

namespace {

std::function<std::optional<LockKeyState>()>& Reader() {
  // Empty until SetLockKeyReader sets one; shared by every caller for the life of the process.
  static std::function<std::optional<LockKeyState>()> reader;
  return reader;
}

std::optional<LockKeyState> ReadFromDisplay() {
#if defined(QUILL_HAVE_XKB) && QT_CONFIG(xcb)
  auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  Display* display = x11 ? x11->display() : nullptr;
  if (!display) return std::nullopt;
  int opcode = 0, event = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
  if (!XkbQueryExtension(display, &opcode, &event, &error, &major, &minor)) return std::nullopt;
  // By the indicators' names: their order differs between keyboard maps.
  auto lit = [display](const char* name) {
    // True as the last argument only looks the atom up; a name the server has not interned gives
    // None, and the key reads as off.
    Atom atom = XInternAtom(display, name, True);
    Bool on = False;
    return atom != None && XkbGetNamedIndicator(display, atom, nullptr, &on, nullptr, nullptr) && on;
  };
  LockKeyState state;
  state.caps = lit("Caps Lock");
  state.num = lit("Num Lock");
  state.scroll = lit("Scroll Lock");
  return state;
#else
  return std::nullopt;
#endif
}

}  // namespace

// A reader that is set answers alone, an empty result included; the display is asked only when
// none is set.
std::optional<LockKeyState> ReadLockKeys() { return Reader() ? Reader()() : ReadFromDisplay(); }

void SetLockKeyReader(std::function<std::optional<LockKeyState>()> reader) { Reader() = std::move(reader); }

}  // namespace qm
