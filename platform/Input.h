#pragma once

#include <cstdint>

namespace platform {

// The state of the input devices as the program's windows last saw it, and the
// system cursor, over Qt. The state is kept from the windows' own input events: a
// Wayland client cannot poll the keyboard or the pointer, so nothing here asks the
// display server. Main thread only.

// Modifier bits, in the framework's layout. The Mac keys map onto a PC keyboard as
// Command = Ctrl, Option = Alt, Control = Meta (the Super or Windows key).
constexpr uint32_t kModifierCommand = 0x0100;
constexpr uint32_t kModifierShift = 0x0200;
constexpr uint32_t kModifierCapsLock = 0x0400;
constexpr uint32_t kModifierOption = 0x0800;
constexpr uint32_t kModifierControl = 0x1000;

// Button bits: primary, secondary, middle.
constexpr uint32_t kButtonPrimary = 0x1;
constexpr uint32_t kButtonSecondary = 0x2;
constexpr uint32_t kButtonMiddle = 0x4;

// Keys are named by the framework's virtual key codes, the positions of the old
// platform's ANSI keyboard (0 is the A key, 53 Escape, 122 F1; see Input.cpp for
// every key). -1 names a key that has no code.
constexpr int32_t kNoVirtualKey = -1;
// The virtual key code of a letter (either case) or a digit of the main keyboard, or
// kNoVirtualKey.
int32_t VirtualKeyForCharacter(char16_t character);

// The buttons held and the modifiers, as of the last input event of a window.
uint32_t CurrentButtons();
uint32_t CurrentModifiers();
// True while the key with this virtual key code is held (from the windows' key
// presses and releases; auto-repeat does not count).
bool IsVirtualKeyHeld(int32_t virtualKey);
// True while the key is held as the display server itself knows it, before any
// window has seen a key: asked of the X server's keyboard state under X11 (the
// space bar, letters and digits); false where the server cannot be asked (Wayland
// gives a client no key state before it has the focus) and for other keys.
bool IsKeyHeldOnDisplay(int32_t virtualKey);
// The mouse position of the last pointer event, in global pixels (fractions kept).
void LastMousePosition(double& x, double& y);

// What the windows report as input arrives; tests may feed the state the same way.
void NoteButtons(uint32_t buttons);
void NoteModifiers(uint32_t modifiers);
void NoteMousePosition(double x, double y);
// A key press or release; scanCode pairs the release with its press, so a key
// released after a change of Shift is still taken out.
void NoteKeyPressed(uint32_t scanCode, int32_t virtualKey);
void NoteKeyReleased(uint32_t scanCode, int32_t virtualKey);
// Forgets every held key and button (the program lost the keyboard).
void ResetInputState();

// Key presses a window has received in this pass of the event loop and not yet handed
// to its owner, oldest first. Qt cannot peek at its event queue, so a window holds
// back the presses of the keys that coalesce (F13 to F16), and every press behind
// one of them to keep the order, and hands them on at the end of the pass: while
// one is handled, the presses that wait are known, and a handler can sum a held
// key's auto-repeat instead of redrawing for each press.
struct WaitingKeyPress
{
    int32_t virtualKey = kNoVirtualKey;
    int32_t charCode = 0;
};
// The first waiting press; false when none waits.
bool FirstWaitingKeyPress(WaitingKeyPress& press);
// The windows' side, and tests': a press joins the end of the queue, and the
// oldest leaves it when it is handed on.
void NoteWaitingKeyPress(const WaitingKeyPress& press);
void TakeWaitingKeyPress();
// True for the keys whose presses a window holds back (F13 to F16).
bool IsCoalescedKey(int32_t virtualKey);

// The system cursor over the program's windows: shown as the arrow or hidden.
void SetSystemCursorVisible(bool visible);
bool IsSystemCursorShown();
// Moves the pointer to a global point. False where the display server does not let
// a client move the pointer (Wayland).
bool MoveCursorTo(double x, double y);
// True while one of the program's windows is the active window of the desktop.
bool IsFrontProcess();
// Delivers the events that are waiting, dropping the pointer events among them (their
// buttons and position still count for the state above).
void FlushPointerEvents();

} // namespace platform
