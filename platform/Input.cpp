/*
 * Keeps one process-wide record of buttons, modifiers, pointer position and held keys, and answers
 * input queries from it. The Note functions write that record as events arrive, and the Current,
 * Held and Last queries read it back without touching the window system. IsKeyHeldOnDisplay is the
 * exception: it turns a virtual key back into an X keysym and asks the X server. A separate
 * first-in, first-out queue holds key presses that wait to be handed on; a caller looks at the
 * front with FirstWaitingKeyPress, then drops it with TakeWaitingKeyPress. The rest drives Qt's
 * cursor and event loop, and FlushPointerEvents feeds the same record from the pointer events it
 * swallows.
 */
#include "platform/Input.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QTabletEvent>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <algorithm>
#include <cstdlib>
#include <deque>
#include <map>
#include <xcb/xcb.h>

#include "platform/InputKeys.h"

namespace platform {

namespace {

struct InputState
{
    uint32_t buttons = 0;
    uint32_t modifiers = 0;
    double mouseX = 0.0;
    double mouseY = 0.0;
    // Keyed by scan code, so two physical keys that share a virtual key are held separately:
    // releasing one leaves the other held.
    std::map<uint32_t, int32_t> heldKeys; // scan code -> virtual key
    bool cursorShown = true;
};

// The record is built on first use and handed out by reference, so every caller changes the same
// object. There is no lock, which is why calls must stay on one thread.
InputState& State()
{
    static InputState state;
    return state;
}

// The virtual key codes of the keys the framework names (the old platform's ANSI
// keyboard positions). Letters and digits come first, by their Qt codes.
constexpr int32_t kLetterKeys[26] = {0,  11, 8,  2,  14, 3, 5,  4,  34, 38, 40, 37, 46,
                                     45, 31, 35, 12, 15, 1, 17, 32, 9,  13, 7,  16, 6};
// Indexed by the digit itself, so the entry for 0 comes first: '0' gives 29 and '1' gives 18.
constexpr int32_t kDigitKeys[10] = {29, 18, 19, 20, 21, 23, 22, 26, 28, 25};

struct KeyEntry
{
    int32_t qtKey;
    int32_t virtualKey;
};

// Searched from the top for the first match on the Qt key. Several Qt keys may share one virtual
// key, as Tab and Backtab (Shift+Tab) both give 48.
constexpr KeyEntry kKeys[] = {
    {Qt::Key_Return, 36},
    {Qt::Key_Tab, 48},
    {Qt::Key_Backtab, 48},
    {Qt::Key_Space, 49},
    {Qt::Key_Backspace, 51},
    {Qt::Key_Escape, 53},
    {Qt::Key_Clear, 71},
    {Qt::Key_Help, 114},
    {Qt::Key_Home, 115},
    {Qt::Key_PageUp, 116},
    {Qt::Key_Delete, 117},
    {Qt::Key_End, 119},
    {Qt::Key_PageDown, 121},
    {Qt::Key_Left, 123},
    {Qt::Key_Right, 124},
    {Qt::Key_Down, 125},
    {Qt::Key_Up, 126},
    {Qt::Key_F1, 122},
    {Qt::Key_F2, 120},
    {Qt::Key_F3, 99},
    {Qt::Key_F4, 118},
    {Qt::Key_F5, 96},
    {Qt::Key_F6, 97},
    {Qt::Key_F7, 98},
    {Qt::Key_F8, 100},
    {Qt::Key_F9, 101},
    {Qt::Key_F10, 109},
    {Qt::Key_F11, 103},
    {Qt::Key_F12, 111},
    {Qt::Key_F13, 105},
    {Qt::Key_F14, 107},
    {Qt::Key_F15, 113},
    {Qt::Key_F16, 106},
    {Qt::Key_Minus, 27},
    {Qt::Key_Equal, 24},
    {Qt::Key_BracketLeft, 33},
    {Qt::Key_BracketRight, 30},
    {Qt::Key_Semicolon, 41},
    {Qt::Key_Apostrophe, 39},
    {Qt::Key_Comma, 43},
    {Qt::Key_Period, 47},
    {Qt::Key_Slash, 44},
    {Qt::Key_Backslash, 42},
    {Qt::Key_QuoteLeft, 50},
    // The shifted digits of a US keyboard still name their digit keys.
    {Qt::Key_Exclam, 18},
    {Qt::Key_At, 19},
    {Qt::Key_NumberSign, 20},
    {Qt::Key_Dollar, 21},
    {Qt::Key_Percent, 23},
    {Qt::Key_AsciiCircum, 22},
    {Qt::Key_Ampersand, 26},
    {Qt::Key_Asterisk, 28},
    {Qt::Key_ParenLeft, 25},
    {Qt::Key_ParenRight, 29},
};

// Pointer events are eaten while FlushPointerEvents runs; their state still counts.
class PointerFlushFilter : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            NoteMousePosition(mouse->globalPosition().x(), mouse->globalPosition().y());
            // buttons() is the whole set still down after this event, so it can replace the stored
            // bits outright; a release already lacks the released button.
            NoteButtons(ButtonBitsForQtButtons(mouse->buttons().toInt()));
            // Returning true stops Qt from delivering the event to its receiver.
            return true;
        }
        case QEvent::TabletMove:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
            return true;
        default:
            return QObject::eventFilter(watched, event);
        }
    }
};

} // namespace

int32_t VirtualKeyForQtKey(int32_t qtKey, bool keypad)
{
    // Keypad keys carry the same Qt codes as the main ones, so they must be tested before the
    // tables below. A keypad key not matched here falls through and gets the main keyboard's code.
    if (keypad) {
        if (qtKey == Qt::Key_Enter || qtKey == Qt::Key_Return)
            return 76;
        if (qtKey == Qt::Key_Clear)
            return 71;
        // Keypad codes run on from 82 for 0 to 89 for 7, then skip 90: 5 gives 82 + 5 = 87, while
        // 8 and 9 give 91 and 92.
        if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
            return qtKey == Qt::Key_8 ? 91 : qtKey == Qt::Key_9 ? 92 : 82 + (qtKey - Qt::Key_0);
    }
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return kLetterKeys[qtKey - Qt::Key_A];
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return kDigitKeys[qtKey - Qt::Key_0];
    if (qtKey == Qt::Key_Enter)
        return 76;
    for (const KeyEntry& entry : kKeys) {
        if (entry.qtKey == qtKey)
            return entry.virtualKey;
    }
    return kNoVirtualKey;
}

uint32_t ButtonBitsForQtButtons(uint32_t qtButtons)
{
    uint32_t bits = 0;
    if (qtButtons & Qt::LeftButton)
        bits |= kButtonPrimary;
    if (qtButtons & Qt::RightButton)
        bits |= kButtonSecondary;
    if (qtButtons & Qt::MiddleButton)
        bits |= kButtonMiddle;
    return bits;
}

int32_t VirtualKeyForCharacter(char16_t character)
{
    if (character >= u'a' && character <= u'z')
        return kLetterKeys[character - u'a'];
    if (character >= u'A' && character <= u'Z')
        return kLetterKeys[character - u'A'];
    if (character >= u'0' && character <= u'9')
        return kDigitKeys[character - u'0'];
    return kNoVirtualKey;
}

uint32_t CurrentButtons()
{
    return State().buttons;
}

uint32_t CurrentModifiers()
{
    return State().modifiers;
}

bool IsVirtualKeyHeld(int32_t virtualKey)
{
    for (const auto& [scan, key] : State().heldKeys) {
        if (key == virtualKey)
            return true;
    }
    return false;
}

namespace {

// The X keysym of a virtual key: the space bar, letters (lower case) and digits.
uint32_t KeysymForVirtualKey(int32_t virtualKey)
{
    constexpr int32_t kSpaceBar = 49;
    if (virtualKey == kSpaceBar)
        return 0x20;
    // Inverts VirtualKeyForCharacter by trying each character, so the key tables stay the single
    // source. X keysyms of these characters equal their character codes: virtual key 8 matches 'c'
    // and gives 0x63. A key that matches nothing gives 0, which the caller takes as no keysym.
    for (char16_t c = u'a'; c <= u'z'; ++c) {
        if (VirtualKeyForCharacter(c) == virtualKey)
            return uint32_t(c);
    }
    for (char16_t c = u'0'; c <= u'9'; ++c) {
        if (VirtualKeyForCharacter(c) == virtualKey)
            return uint32_t(c);
    }
    return 0;
}

} // namespace

bool IsKeyHeldOnDisplay(int32_t virtualKey)
{
    const uint32_t keysym = KeysymForVirtualKey(virtualKey);
    // The X11 interface is null on other platforms such as Wayland, so the connection stays null
    // and the answer is false.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!keysym || !connection)
        return false;
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const int32_t first = setup->min_keycode;
    const int32_t count = int32_t(setup->max_keycode) - first + 1;
    if (count <= 0)
        return false;
    xcb_get_keyboard_mapping_cookie_t mappingCookie =
        xcb_get_keyboard_mapping(connection, xcb_keycode_t(first), uint8_t(count));
    // Both requests go out before either reply is awaited, so the two answers cost about one round
    // trip.
    xcb_query_keymap_cookie_t keymapCookie = xcb_query_keymap(connection);
    xcb_get_keyboard_mapping_reply_t* mapping =
        xcb_get_keyboard_mapping_reply(connection, mappingCookie, nullptr);
    xcb_query_keymap_reply_t* keymap = xcb_query_keymap_reply(connection, keymapCookie, nullptr);
    bool held = false;
    if (mapping && keymap && mapping->keysyms_per_keycode > 0) {
        const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(mapping);
        const int32_t perKey = mapping->keysyms_per_keycode;
        const int32_t listed = xcb_get_keyboard_mapping_keysyms_length(mapping) / perKey;
        // Several key codes may carry the same keysym, so the search goes on until one of them is
        // down. The bound also keeps it within the keysyms the reply really lists.
        for (int32_t i = 0; i < std::min(count, listed) && !held; ++i) {
            for (int32_t j = 0; j < perKey; ++j) {
                if (keysyms[i * perKey + j] != keysym)
                    continue;
                const int32_t code = first + i;
                // The key map is a bit vector with one bit per key code: code 38 is bit 6 of byte
                // 4.
                held = (keymap->keys[code / 8] >> (code % 8)) & 1;
                break;
            }
        }
    }
    // xcb replies belong to the caller and are freed with free, which accepts the null of a failed
    // request. The keysyms point into the mapping, so it must outlive the loop.
    free(mapping);
    free(keymap);
    return held;
}

void LastMousePosition(double& x, double& y)
{
    x = State().mouseX;
    y = State().mouseY;
}

void NoteButtons(uint32_t buttons)
{
    State().buttons = buttons;
}

void NoteModifiers(uint32_t modifiers)
{
    State().modifiers = modifiers;
}

void NoteMousePosition(double x, double y)
{
    State().mouseX = x;
    State().mouseY = y;
}

// Auto-repeat of a key writes the same entry again, so one release clears it. Keys without a
// virtual key are not recorded.
void NoteKeyPressed(uint32_t scanCode, int32_t virtualKey)
{
    if (virtualKey != kNoVirtualKey)
        State().heldKeys[scanCode] = virtualKey;
}

void NoteKeyReleased(uint32_t scanCode, int32_t virtualKey)
{
    auto& held = State().heldKeys;
    if (held.erase(scanCode) == 0) {
        // No press is known under this scan code, so one entry with the same virtual key is
        // dropped instead. The loop must stop there, because erasing invalidates the iterator.
        for (auto it = held.begin(); it != held.end(); ++it) {
            if (it->second == virtualKey) {
                held.erase(it);
                break;
            }
        }
    }
}

// Modifiers, pointer position and the queue of waiting presses are left as they are.
void ResetInputState()
{
    State().heldKeys.clear();
    State().buttons = 0;
}

namespace {

std::deque<WaitingKeyPress>& WaitingPresses()
{
    static std::deque<WaitingKeyPress> presses;
    return presses;
}

} // namespace

// Copies the front press and leaves it queued; when none waits, press is not changed.
bool FirstWaitingKeyPress(WaitingKeyPress& press)
{
    if (WaitingPresses().empty())
        return false;
    press = WaitingPresses().front();
    return true;
}

void NoteWaitingKeyPress(const WaitingKeyPress& press)
{
    WaitingPresses().push_back(press);
}

void TakeWaitingKeyPress()
{
    if (!WaitingPresses().empty())
        WaitingPresses().pop_front();
}

bool IsCoalescedKey(int32_t virtualKey)
{
    // F13, F14, F15, F16.
    return virtualKey == 105 || virtualKey == 107 || virtualKey == 113 || virtualKey == 106;
}

void SetSystemCursorVisible(bool visible)
{
    InputState& state = State();
    // Qt keeps override cursors on a stack. Ignoring repeated requests keeps one push to one pop;
    // otherwise two hides and one show would leave the cursor blank.
    if (state.cursorShown == visible)
        return;
    state.cursorShown = visible;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    // One override level of our own: hidden is a blank cursor over every window.
    if (visible)
        QGuiApplication::restoreOverrideCursor();
    else
        QGuiApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
}

bool IsSystemCursorShown()
{
    return State().cursorShown;
}

bool MoveCursorTo(double x, double y)
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ||
        QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return false;
    QCursor::setPos(QPoint(qRound(x), qRound(y)));
    // Recorded at once, so LastMousePosition is right before any move event arrives. The fractions
    // are kept although the pointer itself goes to whole pixels: 10.6 is stored as 10.6 while the
    // pointer moves to 11.
    NoteMousePosition(x, y);
    return true;
}

bool IsFrontProcess()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) &&
           QGuiApplication::applicationState() == Qt::ApplicationActive;
}

void FlushPointerEvents()
{
    if (!QCoreApplication::instance())
        return;
    PointerFlushFilter filter;
    // A filter on the application sees events before their receivers, and the one installed last
    // runs first. Other events pass through and their handlers run inside this call, so the
    // caller's state may change meanwhile.
    QCoreApplication::instance()->installEventFilter(&filter);
    QCoreApplication::processEvents();
    QCoreApplication::instance()->removeEventFilter(&filter);
}

} // namespace platform
