/*
 * Implements a top-level window on Qt widgets: a frame with a menu bar above one content widget.
 * Input is first noted in the shared input state and then sent to the owner as a WindowEvent
 * through the event callback; painting goes the other way and asks the owner for its pixels. Menus
 * are QMenus known by number, their items by index, and the bar mirrors the items of the root
 * menu. Menu commands and held key presses travel as queued calls, so they need the event loop to
 * run before the owner sees them.
 */
#include "platform/Window.h"
#include "platform/AppStyle.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QScreen>
#include <QString>
#include <QTabletEvent>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <deque>
#include <map>

#include "platform/EventLoop.h"
#include "platform/InputKeys.h"
#include "platform/WheelDelta.h"

namespace platform {

namespace {

constexpr QRgb kNoPixelsColour = qRgb(0x40, 0x40, 0x40);

QString ToQString(std::u16string_view text)
{
    return QString(reinterpret_cast<const QChar*>(text.data()), qsizetype(text.size()));
}

// Ctrl stands for the framework's Command and Meta for its Control. The Caps Lock bit is taken
// from the state noted so far, so passing the result to NoteModifiers does not clear it.
uint32_t ModifierBits(Qt::KeyboardModifiers modifiers)
{
    uint32_t bits = 0;
    if (modifiers & Qt::ControlModifier)
        bits |= kModifierCommand;
    if (modifiers & Qt::ShiftModifier)
        bits |= kModifierShift;
    if (modifiers & Qt::AltModifier)
        bits |= kModifierOption;
    if (modifiers & Qt::MetaModifier)
        bits |= kModifierControl;
    return bits | (CurrentModifiers() & kModifierCapsLock);
}

// Every button other than left and right counts as 3.
int32_t ButtonNumber(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton:
        return 1;
    case Qt::RightButton:
        return 2;
    default:
        return 3;
    }
}

// The content area: it paints the owner's pixels and turns Qt's input into the
// framework's events.
class ContentWidget : public QWidget
{
public:
    explicit ContentWidget(const Window::Callbacks& callbacks) : mCallbacks(callbacks)
    {
        setObjectName(QStringLiteral("content"));
        setFocusPolicy(Qt::StrongFocus);
        // Without tracking, Qt reports moves only while a button is down, and kMouseMoved would
        // not be sent; the tablet attribute does the same for a hovering pen.
        setMouseTracking(true);
        setAttribute(Qt::WA_TabletTracking);
        // Every repaint fills its whole region itself.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        // Dead keys and the input methods of Japanese, Chinese and Korean commit their
        // text through the input method.
        setAttribute(Qt::WA_InputMethodEnabled);
    }

    // Grows with each paint until TakePaintedRects empties it. Right and bottom lie just outside
    // the rectangle.
    std::vector<Rect> paintedRects;
    // The pen end seen last; tabletEvent compares with it to report a change once.
    bool eraser = false;

    // The frame's close event and the menus' events also leave through here. Without an event
    // callback they are dropped.
    void Send(const WindowEvent& event)
    {
        if (mCallbacks.event)
            mCallbacks.event(mCallbacks.user, event);
    }

protected:
    // Tab is a key of the program, not a focus move.
    bool focusNextPrevChild(bool) override { return false; }

    // QWidget has no handler of its own for native gestures, so they are picked out here before
    // the usual dispatch.
    bool event(QEvent* event) override
    {
        if (event->type() != QEvent::NativeGesture)
            return QWidget::event(event);
        Gesture(static_cast<QNativeGestureEvent*>(event));
        event->accept();
        return true;
    }

    // Qt reports each step of a gesture relative to the one before, between a begin
    // and an end; the event carries the totals since the begin. A step without a
    // begin (some systems send none) begins the gesture itself.
    void Gesture(QNativeGestureEvent* event)
    {
        WindowEvent out;
        out.kind = WindowEvent::Kind::kGesture;
        out.globalX = event->globalPosition().x();
        out.globalY = event->globalPosition().y();
        out.modifiers = CurrentModifiers();
        const Qt::NativeGestureType type = event->gestureType();
        // A begin resets the totals to a new WindowEvent's defaults and reports phase 0. A real
        // begin ends there; a step that had to begin the gesture itself goes on below and is
        // reported as phase 1 too.
        if (type == Qt::BeginNativeGesture || (!mGestureOn && type != Qt::EndNativeGesture)) {
            mGestureOn = true;
            mGesture = WindowEvent();
            out.gesturePhase = 0;
            Send(out);
            if (type == Qt::BeginNativeGesture)
                return;
        }
        // An end without a gesture in progress is dropped.
        if (!mGestureOn)
            return;
        switch (type) {
        case Qt::ZoomNativeGesture:
            // Zoom steps multiply while rotation and pan add up: two steps of 0.1 make the scale
            // 1.1 * 1.1 = 1.21 times its starting value.
            mGesture.gestureScale *= 1.0 + event->value();
            break;
        case Qt::RotateNativeGesture:
            mGesture.gestureRotation += event->value();
            break;
        case Qt::PanNativeGesture:
            mGesture.gesturePanX += event->delta().x();
            mGesture.gesturePanY += event->delta().y();
            break;
        case Qt::EndNativeGesture:
            mGestureOn = false;
            break;
        default:
            return; // smart zoom and swipes have no view meaning here
        }
        // The end is sent as phase 2 with the final totals, so the owner need not remember the
        // last step.
        out.gesturePhase = type == Qt::EndNativeGesture ? 2 : 1;
        out.gestureScale = mGesture.gestureScale;
        out.gestureRotation = mGesture.gestureRotation;
        out.gesturePanX = mGesture.gesturePanX;
        out.gesturePanY = mGesture.gesturePanY;
        Send(out);
    }

    void paintEvent(QPaintEvent* event) override
    {
        NoteUpdateRequest();
        QPainter painter(this);
        WindowPixels pixels;
        // Pixels count only when the callback succeeds with a base and a positive size; otherwise
        // the whole region becomes grey.
        bool have = mCallbacks.pixels && mCallbacks.pixels(mCallbacks.user, pixels) && pixels.base &&
                    pixels.width > 0 && pixels.height > 0;
        QImage image;
        if (have) {
            // The image wraps the owner's memory without copying it, so the pixels must stay valid
            // until this paint is done. Format_RGB32 ignores the top byte of each pixel.
            image = QImage(reinterpret_cast<const uchar*>(pixels.base), pixels.width, pixels.height,
                           qsizetype(pixels.rowBytes), QImage::Format_RGB32);
        }
        // The widget is marked opaque, so Qt clears nothing beforehand: each rectangle of the
        // region has to be covered completely, by pixels or by grey.
        for (const QRect& rect : event->region()) {
            // Left plus width, as QRect::right() is one less: a rectangle at 10 with width 5 is
            // recorded as 10 to 15.
            paintedRects.push_back(
                {rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height()});
            QRect inside = have ? rect.intersected(image.rect()) : QRect();
            if (!inside.isEmpty())
                painter.drawImage(inside.topLeft(), image, inside);
            // What the pixels do not cover is the empty grey.
            QRegion rest = QRegion(rect).subtracted(QRegion(inside));
            for (const QRect& part : rest)
                painter.fillRect(part, QColor(kNoPixelsColour));
        }
    }

    void mousePressEvent(QMouseEvent* event) override { Mouse(WindowEvent::Kind::kMouseDown, event); }
    void mouseReleaseEvent(QMouseEvent* event) override { Mouse(WindowEvent::Kind::kMouseUp, event); }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        // The buttons held tell a drag from a move, as Qt has a single event for both.
        Mouse(event->buttons() ? WindowEvent::Kind::kMouseDragged : WindowEvent::Kind::kMouseMoved, event);
    }

    void wheelEvent(QWheelEvent* event) override
    {
        // Noted before the event is filled in, because CurrentModifiers below reads what was noted
        // here.
        NoteModifiers(ModifierBits(event->modifiers()));
        NoteMousePosition(event->globalPosition().x(), event->globalPosition().y());
        WindowEvent out;
        out.kind = WindowEvent::Kind::kWheel;
        out.globalX = event->globalPosition().x();
        out.globalY = event->globalPosition().y();
        out.modifiers = CurrentModifiers();
        const WheelUnits units = WheelUnitsOf(event->angleDelta().x(), event->angleDelta().y(),
                                              event->pixelDelta().x(), event->pixelDelta().y());
        out.wheelX = units.x;
        out.wheelY = units.y;
        event->accept();
        Send(out);
    }

    void tabletEvent(QTabletEvent* event) override
    {
        // Turning the pen over is reported as a proximity event ahead of the pointer event, so the
        // owner knows the tool before the first press with it.
        bool isEraser = event->pointerType() == QPointingDevice::PointerType::Eraser;
        if (isEraser != eraser) {
            eraser = isEraser;
            WindowEvent proximity;
            proximity.kind = WindowEvent::Kind::kTabletProximity;
            proximity.eraser = isEraser;
            Send(proximity);
        }
        WindowEvent::Kind kind;
        switch (event->type()) {
        case QEvent::TabletPress:
            kind = WindowEvent::Kind::kMouseDown;
            break;
        case QEvent::TabletRelease:
            kind = WindowEvent::Kind::kMouseUp;
            break;
        default:
            kind = event->buttons() ? WindowEvent::Kind::kMouseDragged : WindowEvent::Kind::kMouseMoved;
            break;
        }
        // The pen goes through the same state and fields as the mouse, so an owner that ignores
        // pressure and tilt can treat it as one.
        WindowEvent out = PointerEvent(kind, event->globalPosition(), event->button(), event->buttons(),
                                       event->modifiers());
        out.tablet = true;
        out.pressure = event->pressure();
        out.tiltX = event->xTilt();
        out.tiltY = event->yTilt();
        out.eraser = isEraser;
        // Accepted, so Qt makes no mouse event of it.
        event->accept();
        Send(out);
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        // Caps Lock must be brought up to date first: ModifierBits copies its bit from the noted
        // state.
        UpdateCapsLock(event);
        NoteModifiers(ModifierBits(event->modifiers()));
        bool keypad = event->modifiers() & Qt::KeypadModifier;
        int32_t virtualKey = VirtualKeyForQtKey(event->key(), keypad);
        // Repeats of a held key still send events below, but do not count as new presses.
        if (!event->isAutoRepeat())
            NoteKeyPressed(event->nativeScanCode(), virtualKey);
        event->accept();
        // The standard edit keys are commands (as the Edit menu's would be).
        uint32_t command = event->matches(QKeySequence::Cut)     ? FourCCOf("cut ")
                           : event->matches(QKeySequence::Copy)  ? FourCCOf("copy")
                           : event->matches(QKeySequence::Paste) ? FourCCOf("past")
                                                                 : 0;
        // The command takes the same way as text, through HandOn, so it cannot overtake presses
        // that are already waiting.
        if (command) {
            WindowEvent out;
            out.kind = WindowEvent::Kind::kCommand;
            out.command = command;
            out.modifiers = CurrentModifiers();
            HandOn(out);
            return;
        }
        WindowEvent out;
        out.kind = WindowEvent::Kind::kText;
        QString text = event->text();
        // With Ctrl (Command) held, X11 types control characters; the framework wants
        // the key's own character, as a Command key chord typed it.
        if ((event->modifiers() & Qt::ControlModifier) && event->key() >= Qt::Key_A &&
            event->key() <= Qt::Key_Z) {
            // Qt's codes for A to Z and 0 to 9 equal their ASCII characters. Ctrl+S therefore
            // gives "s" and Ctrl+Shift+S gives "S"; a digit stays the digit even with Shift.
            QChar letter(char16_t(event->key()));
            text = (event->modifiers() & Qt::ShiftModifier) ? QString(letter) : QString(letter.toLower());
        } else if ((event->modifiers() & Qt::ControlModifier) && event->key() >= Qt::Key_0 &&
                   event->key() <= Qt::Key_9) {
            text = QString(QChar(char16_t(event->key())));
        }
        out.text.assign(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()));
        out.virtualKey = virtualKey;
        // The first UTF-16 unit if it is below 256, else 0: "é" gives 233, "€" (0x20AC) gives 0,
        // and so does a key without text.
        out.charCode = !out.text.empty() && out.text[0] < 256 ? out.text[0] : 0;
        out.modifiers = CurrentModifiers();
        HandOn(out);
    }

    // A press of a coalesced key, and every press behind one, waits for the end of
    // this pass of the event loop, so the presses that arrive with it are known
    // (FirstWaitingKeyPress) when it is handled.
    void HandOn(const WindowEvent& out)
    {
        // The test for an empty queue keeps the order: once one press waits, ordinary keys queue
        // up behind it as well.
        if (mHeldPresses.empty() && !IsCoalescedKey(out.virtualKey)) {
            Send(out);
            return;
        }
        mHeldPresses.push_back(out);
        // Each held press is noted as waiting once, and DeliverHeldPresses takes one off for each
        // press it sends; the two must stay in step.
        NoteWaitingKeyPress({out.virtualKey, out.charCode});
        // One posted call delivers the whole queue, so further presses in the same pass post
        // nothing. Being bound to this widget, the call is dropped if the widget goes first.
        if (!mDeliveryPosted) {
            mDeliveryPosted = true;
            QMetaObject::invokeMethod(
                this, [this] { DeliverHeldPresses(); }, Qt::QueuedConnection);
        }
    }

    void DeliverHeldPresses()
    {
        // Cleared before sending, so that a press arriving while a handler runs its own event loop
        // can post a new delivery.
        mDeliveryPosted = false;
        while (!mHeldPresses.empty()) {
            // Removed from the queue and from the waiting record before it is sent, so a handler
            // that looks at the waiting presses sees those behind this one, not this one.
            const WindowEvent event = std::move(mHeldPresses.front());
            mHeldPresses.pop_front();
            TakeWaitingKeyPress();
            // The modifiers as they were when the key was pressed.
            NoteModifiers(event.modifiers);
            Send(event);
        }
    }

    // The input method's committed text is typed text, as a key's would be; the
    // text being composed (pre-edit) is the input method's to show.
    void inputMethodEvent(QInputMethodEvent* event) override
    {
        event->accept();
        const QString text = event->commitString();
        // Events that merely change the composed text commit nothing and end here, which also
        // means text[0] exists below.
        if (text.isEmpty())
            return;
        WindowEvent out;
        out.kind = WindowEvent::Kind::kText;
        out.text.assign(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()));
        // No key belongs to committed text; one commit may hold several characters, and they go
        // out together in one event.
        out.virtualKey = kNoVirtualKey;
        out.charCode = out.text[0] < 256 ? out.text[0] : 0;
        out.modifiers = CurrentModifiers();
        Send(out);
    }

    // A release updates the noted key state and sends no event.
    void keyReleaseEvent(QKeyEvent* event) override
    {
        UpdateCapsLock(event);
        NoteModifiers(ModifierBits(event->modifiers()));
        // A held key repeats as pairs of release and press; ignoring the repeated releases keeps
        // it noted as down until it is really let go.
        if (!event->isAutoRepeat()) {
            bool keypad = event->modifiers() & Qt::KeypadModifier;
            NoteKeyReleased(event->nativeScanCode(), VirtualKeyForQtKey(event->key(), keypad));
        }
        event->accept();
    }

    // Keys released while another program had the keyboard never come back.
    void focusOutEvent(QFocusEvent* event) override
    {
        ResetInputState();
        QWidget::focusOutEvent(event);
    }

    // Reports the content's size, not the frame's, so a change in the room the menu bar takes is
    // reported as well.
    void resizeEvent(QResizeEvent* event) override
    {
        WindowEvent out;
        out.kind = WindowEvent::Kind::kBoundsChanged;
        out.width = event->size().width();
        out.height = event->size().height();
        Send(out);
    }

private:
    // Presses in order of arrival, waiting for DeliverHeldPresses.
    std::deque<WindowEvent> mHeldPresses;
    // True from the posting of a delivery until it starts.
    bool mDeliveryPosted = false;

    // Packs four characters with the first in the top byte: "cut " is 0x63757420. The array size
    // of 5 includes the closing zero, so a literal of another length does not compile.
    static constexpr uint32_t FourCCOf(const char (&text)[5])
    {
        return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 |
               uint32_t(uint8_t(text[2])) << 8 | uint32_t(uint8_t(text[3]));
    }

    // Qt has no Caps Lock modifier; X11 gives the lock state with every key event.
    static void UpdateCapsLock(QKeyEvent* event)
    {
        if (!QGuiApplication::platformName().startsWith(QLatin1String("xcb")))
            return;
        constexpr quint32 kX11LockMask = 0x2;
        // The bit is rebuilt from the event and the other modifiers are kept. Pressing Caps Lock
        // while it is off arrives with the mask clear, and the toggle below turns the bit on;
        // pressing it while on turns it off.
        uint32_t modifiers = CurrentModifiers() & ~kModifierCapsLock;
        if (event->nativeModifiers() & kX11LockMask)
            modifiers |= kModifierCapsLock;
        // A press of Caps Lock itself reports the state before it.
        if (event->key() == Qt::Key_CapsLock && event->type() == QEvent::KeyPress)
            modifiers ^= kModifierCapsLock;
        NoteModifiers(modifiers);
    }

    // Common to mouse and pen: notes buttons, modifiers and position in the shared state, then
    // builds the event from them, so code that asks for the current state during the callback
    // finds what the event says.
    WindowEvent PointerEvent(WindowEvent::Kind kind, QPointF global, Qt::MouseButton button,
                             Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
    {
        NoteButtons(ButtonBitsForQtButtons(buttons.toInt()));
        NoteModifiers(ModifierBits(modifiers));
        NoteMousePosition(global.x(), global.y());
        WindowEvent out;
        out.kind = kind;
        out.globalX = global.x();
        out.globalY = global.y();
        // Only a press or release has a button of its own; moves and drags carry 0.
        out.button = kind == WindowEvent::Kind::kMouseDown || kind == WindowEvent::Kind::kMouseUp
                         ? ButtonNumber(button)
                         : 0;
        out.modifiers = CurrentModifiers();
        return out;
    }

    void Mouse(WindowEvent::Kind kind, QMouseEvent* event)
    {
        WindowEvent out = PointerEvent(kind, event->globalPosition(), event->button(), event->buttons(),
                                       event->modifiers());
        event->accept();
        Send(out);
    }

    // A copy, so the owner's structure need not outlive the call to Create; what its pointers
    // refer to must outlive the window.
    Window::Callbacks mCallbacks;
    // The totals of the gesture in progress.
    bool mGestureOn = false;
    // Only the scale, rotation and pan fields are used, and they mean something only while
    // mGestureOn is set.
    WindowEvent mGesture;
};

// The top-level window: the menu bar above the content. Its close box only reports.
class FrameWidget : public QWidget
{
public:
    explicit FrameWidget(const Window::Callbacks& callbacks) : content(new ContentWidget(callbacks))
    {
        // The frame is a member of Window::Impl, not a heap object, so Qt must not delete it on
        // closing.
        setAttribute(Qt::WA_DeleteOnClose, false);
        layout = new QVBoxLayout(this);
        // Without margins or spacing the content is exactly the frame's inside less the menu bar,
        // which SetContentSize and ContentRect count on.
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(content);
        content->setFocus();
    }

    ContentWidget* content; // a child: deleted with the frame
    QVBoxLayout* layout;
    // Null until the first SyncBar.
    QMenuBar* menuBar = nullptr;
    // The state asked for, which is kept while the window is hidden or minimised and applied when
    // it is shown again.
    bool fullScreen = false;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        // Ignoring the event keeps the window open; whether it goes is up to the owner, who gets
        // kClose.
        event->ignore();
        WindowEvent out;
        out.kind = WindowEvent::Kind::kClose;
        content->Send(out);
    }
};

} // namespace

class Window::Impl
{
public:
    explicit Impl(const Callbacks& callbacks) : frame(callbacks) {}
    ~Impl()
    {
        // The menus are the frame's children; the bar lets go of the root's items first.
        if (frame.menuBar)
            frame.menuBar->clear();
    }
    FrameWidget frame;
    // What the owner asked for. Full screen hides the bar without changing this, so the bar
    // returns afterwards.
    bool menuBarWanted = true;

    struct Menu
    {
        QMenu* menu = nullptr; // a child of the frame
        uint32_t tag = 0;
    };
    // The menus by number. Numbers count up from 1 and are not used again after a deletion, so an
    // old number finds nothing rather than another menu; 0 means no menu.
    std::map<int32_t, Menu> menus;
    int32_t nextMenu = 1;
    int32_t rootMenu = 0;

    QMenu* FindMenu(int32_t number) const
    {
        auto found = menus.find(number);
        return found == menus.end() ? nullptr : found->second.menu;
    }

    // Null for an unknown menu or an index out of range; the item functions below rely on this for
    // their checks.
    QAction* FindItem(int32_t number, int32_t index) const
    {
        QMenu* menu = FindMenu(number);
        if (!menu || index < 0 || index >= menu->actions().size())
            return nullptr;
        return menu->actions()[index];
    }

    // The number of the menu an item opens (0 for none).
    int32_t SubmenuOf(const QAction* action) const
    {
        // An item that opens a submenu is that submenu's own menuAction (see SetMenuItemSubmenu),
        // so comparing pointers is enough.
        for (const auto& [number, record] : menus) {
            if (record.menu->menuAction() == action)
                return number;
        }
        return 0;
    }

    void EnsureBar()
    {
        if (frame.menuBar)
            return;
        frame.menuBar = new QMenuBar(&frame);
        // Never the desktop's global menu: the bar belongs to the window's layout.
        frame.menuBar->setNativeMenuBar(false);
        // The application's style is ours when the platform application made it;
        // otherwise the bar gets its own (a press of Alt alone stays a modifier).
        if (!dynamic_cast<AppStyle*>(QApplication::style())) {
            auto* style = new AppStyle;
            // QWidget::setStyle does not take ownership, so the bar is made the style's parent and
            // deletes it.
            style->setParent(frame.menuBar);
            frame.menuBar->setStyle(style);
        }
        // As the layout's menu bar it sits above the content and takes its height from the frame's
        // inside.
        frame.layout->setMenuBar(frame.menuBar);
        frame.menuBar->setVisible(!frame.fullScreen && menuBarWanted);
    }

    // The bar shows the root menu's items themselves.
    void SyncBar()
    {
        EnsureBar();
        QMenuBar* bar = frame.menuBar;
        // Removing an action from the bar does not delete it, as it still belongs to its menu.
        // Without a root menu the bar ends up empty.
        for (QAction* action : bar->actions())
            bar->removeAction(action);
        if (QMenu* root = FindMenu(rootMenu))
            bar->addActions(root->actions());
    }

    // To be called after items are added to, removed from or replaced in a menu. Only the bar
    // holds a second list of the items; other menus show their own directly.
    void ItemChanged(int32_t number)
    {
        if (number == rootMenu)
            SyncBar();
    }

    // Qt reads a single "&" as a mnemonic mark, so "Cut & Paste" is stored as "Cut && Paste" and
    // shown with one "&". DescribeMenu reverses this.
    static QString ItemText(std::u16string_view title)
    {
        return ToQString(title).replace(QLatin1Char('&'), QLatin1String("&&"));
    }

    // Sets text, command and separator only; enabled state, check mark and shortcut stay as they
    // were.
    static void ApplyItem(QAction* action, const MenuItem& item)
    {
        // A separator is a line alone: the style would draw its text beside it.
        action->setText(item.separator ? QString() : ItemText(item.title));
        action->setData(QVariant(uint(item.command)));
        action->setSeparator(item.separator);
    }

    QAction* NewItem(QMenu* owner, uint32_t tag, const MenuItem& item)
    {
        auto* action = new QAction(owner);
        ApplyItem(action, item);
        ContentWidget* content = frame.content;
        // The command is read from the action when it is triggered, so a later SetMenuItem takes
        // effect, while the tag stays the one the item was made with.
        QObject::connect(action, &QAction::triggered, content, [content, action, tag]() {
            WindowEvent out;
            out.kind = WindowEvent::Kind::kCommand;
            out.command = action->data().toUInt();
            out.fromMenu = true;
            out.menuTag = tag;
            out.modifiers = CurrentModifiers();
            // The command runs once the menu has finished with the click: it may close
            // the window and with it the menu whose handler is still on the stack. A
            // command still queued when the window goes is dropped with the content.
            QMetaObject::invokeMethod(
                content, [content, out]() { content->Send(out); }, Qt::QueuedConnection);
        });
        return action;
    }

    // Puts a replacement in the place of an item, keeping its title, command, state
    // and shortcut; the old item is deleted when its menu owns it.
    static void ReplaceItem(QMenu* menu, QAction* old, QAction* replacement)
    {
        replacement->setText(old->text());
        replacement->setData(old->data());
        replacement->setEnabled(old->isEnabled());
        replacement->setCheckable(old->isCheckable());
        replacement->setChecked(old->isChecked());
        replacement->setShortcut(old->shortcut());
        // Inserted before the old item is removed, so the replacement takes over its index.
        menu->insertAction(old, replacement);
        menu->removeAction(old);
        // A submenu's action belongs to the submenu itself and is merely taken out, so that menu
        // can be attached elsewhere.
        if (old->parent() == menu)
            delete old;
    }

    // Keeps a windowed frame, its decorations and menu bar included, within the usable
    // area of its screen: smaller when it is larger, moved in when it reaches past it.
    void FitToScreen()
    {
        if (frame.fullScreen || frame.isMinimized())
            return;
        // A hidden window is measured against the primary screen.
        QScreen* screen = frame.isVisible() ? frame.screen() : QGuiApplication::primaryScreen();
        if (!screen)
            return;
        const QRect area = screen->availableGeometry();
        const QRect outer = frame.frameGeometry();
        const QRect inner = frame.geometry();
        // What the decorations add around the frame: frameGeometry includes them, geometry does
        // not.
        const int32_t decorW = outer.width() - inner.width(), decorH = outer.height() - inner.height();
        // With an area 1080 high and decorations of 30, an inside of 1100 shrinks to 1050. The
        // lower bound of 1 keeps the size valid on a tiny screen.
        const int32_t w = std::max(1, std::min(inner.width(), area.width() - decorW));
        const int32_t h = std::max(1, std::min(inner.height(), area.height() - decorH));
        if (w != inner.width() || h != inner.height())
            frame.resize(w, h);
        const int32_t outerW = w + decorW, outerH = h + decorH;
        // In an area from 0 to 1920, a window 800 wide at 1500 moves to 1120. The maximum is
        // applied last, so if the window cannot fit, its left and top edges stay in view.
        const int32_t x = std::max(area.left(), std::min(outer.left(), area.left() + area.width() - outerW));
        const int32_t y = std::max(area.top(), std::min(outer.top(), area.top() + area.height() - outerH));
        if (x != outer.left() || y != outer.top())
            frame.move(x, y);
    }

    int32_t MenuHeight() const
    {
        // Asks isHidden rather than isVisible, and the size hint rather than the height, so the
        // answer also holds before the frame is first shown. A bar without items takes no room.
        QMenuBar* bar = frame.menuBar;
        if (!bar || bar->isHidden() || bar->actions().isEmpty())
            return 0;
        return bar->sizeHint().height();
    }
};

std::unique_ptr<Window> Window::Create(int32_t width, int32_t height, const Callbacks& callbacks, Kind kind)
{
    // Widgets need a QApplication, not just a core one; without it, or with a size below 1, there
    // is no window.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || width < 1 || height < 1)
        return nullptr;
    auto impl = std::make_unique<Impl>(callbacks);
    if (kind == Kind::kSplash)
        impl->frame.setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    // There is no menu bar yet, so the frame's size is also the content's. The window stays hidden
    // until Show.
    impl->frame.resize(width, height);
    return std::unique_ptr<Window>(new Window(std::move(impl)));
}

Window::Window(std::unique_ptr<Impl> impl) : mImpl(std::move(impl)) {}

// Defined here, where Impl is a complete type, as the unique_ptr's deleter requires.
Window::~Window() = default;

void Window::SetTitle(std::u16string_view title)
{
    mImpl->frame.setWindowTitle(ToQString(title));
}

std::u16string Window::Title() const
{
    QString title = mImpl->frame.windowTitle();
    return std::u16string(reinterpret_cast<const char16_t*>(title.utf16()), size_t(title.size()));
}

void Window::SetContentSize(int32_t width, int32_t height)
{
    // The menu bar takes its height from the frame: for 800 by 600 with a bar of 25, the frame
    // becomes 800 by 625. FitToScreen may then make it smaller, so read ContentRect for the real
    // size.
    mImpl->frame.resize(width, height + mImpl->MenuHeight());
    mImpl->FitToScreen();
}

void Window::MoveContentTo(int32_t x, int32_t y)
{
    // QWidget::move places the frame; the content starts inside it, below the menu bar.
    FrameWidget& frame = mImpl->frame;
    // Decorations of 4 at the left and 30 at the top with a bar of 25 give an offset of (4, 55),
    // so content wanted at (100, 100) puts the frame at (96, 45).
    QPoint offset =
        frame.geometry().topLeft() - frame.frameGeometry().topLeft() + QPoint(0, mImpl->MenuHeight());
    frame.move(QPoint(x, y) - offset);
    mImpl->FitToScreen();
}

Rect Window::ContentRect() const
{
    const FrameWidget& frame = mImpl->frame;
    QPoint origin = frame.geometry().topLeft() + QPoint(0, mImpl->MenuHeight());
    // A visible window is asked for its real layout. Before that the layout may not have run, so
    // place and size are worked out from the frame and the bar's height.
    if (frame.isVisible())
        origin = frame.content->mapToGlobal(QPoint(0, 0));
    QSize size = frame.isVisible() ? frame.content->size()
                                   : QSize(frame.width(), frame.height() - mImpl->MenuHeight());
    return {int32_t(origin.x()), int32_t(origin.y()), int32_t(origin.x() + size.width()),
            int32_t(origin.y() + size.height())};
}

// The usable area of the window's screen, or of the primary screen while it is hidden; a default
// Area if there is no screen.
Window::Area Window::ScreenArea() const
{
    QScreen* screen = mImpl->frame.isVisible() ? mImpl->frame.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    QRect area = screen->availableGeometry();
    return {int32_t(area.left()), int32_t(area.top()), int32_t(area.left() + area.width()),
            int32_t(area.top() + area.height())};
}

Window::Area Window::PrimaryScreenArea()
{
    // Static, so it may be called before any application object exists; it then returns a default
    // Area.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return {};
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    QRect area = screen->availableGeometry();
    return {int32_t(area.left()), int32_t(area.top()), int32_t(area.left() + area.width()),
            int32_t(area.top() + area.height())};
}

void Window::Show(bool show)
{
    FrameWidget& frame = mImpl->frame;
    if (show) {
        // A full-screen state set while the window was hidden takes effect here.
        if (frame.fullScreen) {
            frame.showFullScreen();
        } else {
            frame.show();
            // Fitted once visible, so that the screen the window is really on counts, not the
            // primary one.
            mImpl->FitToScreen();
        }
        frame.raise();
        frame.activateWindow();
        frame.content->setFocus();
    } else {
        frame.hide();
    }
}

bool Window::IsVisible() const
{
    return mImpl->frame.isVisible();
}

void Window::SetFullScreen(bool fullScreen)
{
    FrameWidget& frame = mImpl->frame;
    if (frame.fullScreen == fullScreen)
        return;
    // Stored before the bar and the window change. A hidden window gets no further than the bar
    // here, and Show does the rest.
    frame.fullScreen = fullScreen;
    if (frame.menuBar)
        frame.menuBar->setVisible(!fullScreen && mImpl->menuBarWanted);
    if (frame.isVisible()) {
        if (fullScreen) {
            frame.showFullScreen();
        } else {
            frame.showNormal();
            mImpl->FitToScreen();
        }
    }
}

bool Window::IsFullScreen() const
{
    return mImpl->frame.fullScreen;
}

// Coming back restores full screen if that was set, since showNormal would leave it. Qt's show
// functions also make a hidden window visible.
void Window::SetMinimised(bool minimised)
{
    if (minimised)
        mImpl->frame.showMinimized();
    else if (mImpl->frame.fullScreen)
        mImpl->frame.showFullScreen();
    else
        mImpl->frame.showNormal();
}

bool Window::IsMinimised() const
{
    return mImpl->frame.isMinimized();
}

bool Window::IsUnderMouse() const
{
    return mImpl->frame.content->underMouse();
}

void Window::Invalidate(const Rect& rect)
{
    // In the content's coordinates; an empty rectangle does nothing. Qt gathers the requests and
    // paints later from the event loop, with the pixels the owner has by then.
    if (rect.right > rect.left && rect.bottom > rect.top)
        mImpl->frame.content->update(
            QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top));
}

void Window::Scroll(const Rect& rect, int32_t dx, int32_t dy)
{
    // Qt moves what is already on the screen and repaints just the parts uncovered, from the
    // owner's pixels, which therefore have to be shifted in the same way.
    if (rect.right > rect.left && rect.bottom > rect.top)
        mImpl->frame.content->scroll(
            dx, dy, QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top));
}

std::vector<Rect> Window::TakePaintedRects()
{
    std::vector<Rect> rects;
    // Swapping hands over the list and leaves an empty one, so each painted rectangle is returned
    // once.
    rects.swap(mImpl->frame.content->paintedRects);
    return rects;
}

std::vector<uint32_t> Window::GrabContent(int32_t& width, int32_t& height) const
{
    // Both sizes stay 0 whenever the result is empty.
    width = height = 0;
    const ContentWidget* content = mImpl->frame.content;
    QScreen* screen = mImpl->frame.screen();
    if (!screen || !mImpl->frame.isVisible())
        return {};
    QPoint corner = content->mapTo(&mImpl->frame, QPoint(0, 0));
    // Takes what the screen shows for the window instead of painting it anew. The image may be
    // larger than the widget on a scaled display, so the sizes come from the image.
    QImage image =
        screen->grabWindow(mImpl->frame.winId(), corner.x(), corner.y(), content->width(), content->height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    if (image.isNull())
        return {};
    width = image.width();
    height = image.height();
    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    for (int32_t y = 0; y < height; ++y) {
        // Copied row by row, so the result has no gaps between rows whatever the image's stride.
        const auto* row = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
        std::copy(row, row + width, pixels.begin() + ptrdiff_t(y) * width);
    }
    return pixels;
}

int32_t Window::AddMenu(std::u16string_view title)
{
    // The first call makes the root menu. The result is the new menu's index in that root, not a
    // menu number, and is what AddMenuItem expects.
    if (!mImpl->rootMenu) {
        int32_t root = CreateMenu(0);
        if (!root || !SetRootMenu(root))
            return -1;
    }
    int32_t menu = CreateMenu(0);
    int32_t index = menu ? AppendMenuItem(mImpl->rootMenu, MenuItem{std::u16string(title)}) : -1;
    if (index < 0 || !SetMenuItemSubmenu(mImpl->rootMenu, index, menu)) {
        // A number of 0 finds no menu, so DeleteMenu does nothing if creation was what failed.
        DeleteMenu(menu);
        return -1;
    }
    return index;
}

bool Window::AddMenuItem(int32_t menu, std::u16string_view title, uint32_t command)
{
    // Translates the index from AddMenu into a menu number; 0, for an item without a submenu,
    // makes the call fail.
    int32_t target = MenuItemSubmenu(mImpl->rootMenu, menu);
    return target && AppendMenuItem(target, MenuItem{std::u16string(title), command}) >= 0;
}

int32_t Window::CreateMenu(uint32_t tag)
{
    Impl& impl = *mImpl;
    // The frame owns the menu, not the menu it may later hang under, so it outlives a deleted
    // parent menu. It shows up nowhere until it is attached or made the root.
    auto* menu = new QMenu(&impl.frame);
    int32_t number = impl.nextMenu++;
    impl.menus[number] = Impl::Menu{menu, tag};
    // Sent directly and not queued, so the owner can still change the items before the menu
    // appears.
    QObject::connect(menu, &QMenu::aboutToShow, impl.frame.content, [content = impl.frame.content, tag]() {
        WindowEvent out;
        out.kind = WindowEvent::Kind::kMenuOpening;
        out.fromMenu = true;
        out.menuTag = tag;
        out.modifiers = CurrentModifiers();
        content->Send(out);
    });
    return number;
}

void Window::DeleteMenu(int32_t menu)
{
    Impl& impl = *mImpl;
    auto found = impl.menus.find(menu);
    if (found == impl.menus.end())
        return;
    QMenu* doomed = found->second.menu;
    // The record goes first, so the loops below and SyncBar no longer find the menu.
    impl.menus.erase(found);
    if (impl.rootMenu == menu) {
        impl.rootMenu = 0;
        impl.SyncBar();
    }
    // Its item leaves the menus that held it now; the menu itself goes once control
    // is back in the loop, as it may be the one whose signal runs this.
    QAction* item = doomed->menuAction();
    for (const auto& [number, record] : impl.menus)
        record.menu->removeAction(item);
    if (impl.frame.menuBar)
        impl.frame.menuBar->removeAction(item);
    // The menu's own items are deleted with it; submenus attached to it keep their records and can
    // be used again.
    doomed->hide();
    doomed->deleteLater();
}

bool Window::SetRootMenu(int32_t menu)
{
    // An unknown number is refused and the old root stays; 0 is allowed and empties the bar.
    if (menu && !mImpl->FindMenu(menu))
        return false;
    mImpl->rootMenu = menu;
    mImpl->SyncBar();
    return true;
}

int32_t Window::RootMenu() const
{
    return mImpl->rootMenu;
}

uint32_t Window::MenuTag(int32_t menu) const
{
    auto found = mImpl->menus.find(menu);
    return found == mImpl->menus.end() ? 0 : found->second.tag;
}

int32_t Window::CountMenuItems(int32_t menu) const
{
    QMenu* target = mImpl->FindMenu(menu);
    // -1 for an unknown menu, as 0 is the count of an empty one.
    return target ? int32_t(target->actions().size()) : -1;
}

int32_t Window::AppendMenuItem(int32_t menu, const MenuItem& item)
{
    QMenu* target = mImpl->FindMenu(menu);
    if (!target)
        return -1;
    target->addAction(mImpl->NewItem(target, MenuTag(menu), item));
    // Comes after the item is added, because the bar copies the root's list as it is now.
    mImpl->ItemChanged(menu);
    return int32_t(target->actions().size()) - 1;
}

bool Window::SetMenuItem(int32_t menu, int32_t index, const MenuItem& item)
{
    QAction* action = mImpl->FindItem(menu, index);
    if (!action)
        return false;
    // The bar shares the root's actions, so a change within an item shows there without SyncBar.
    Impl::ApplyItem(action, item);
    return true;
}

bool Window::RemoveAllMenuItems(int32_t menu)
{
    QMenu* target = mImpl->FindMenu(menu);
    if (!target)
        return false;
    // The loop runs over a copy of the list. Plain items are deleted; submenu items are only
    // detached, and their menus stay in the table.
    for (QAction* action : target->actions()) {
        target->removeAction(action);
        if (action->parent() == target)
            delete action;
    }
    mImpl->ItemChanged(menu);
    return true;
}

bool Window::SetMenuItemSubmenu(int32_t menu, int32_t index, int32_t submenu)
{
    Impl& impl = *mImpl;
    QAction* action = impl.FindItem(menu, index);
    QMenu* target = impl.FindMenu(menu);
    QMenu* child = submenu ? impl.FindMenu(submenu) : nullptr;
    // Nothing has changed up to here, so an unknown submenu, or a menu placed in itself, leaves
    // the item as it was. A submenu of 0 turns the item back into a plain one.
    if (!action || (submenu && (!child || child == target)))
        return false;
    // A submenu's item is the submenu's own action, so the toolkit finds its
    // shortcuts through the menus above it.
    QAction* replacement = child ? child->menuAction() : impl.NewItem(target, MenuTag(menu), MenuItem{});
    if (replacement == action)
        return true;
    if (child) {
        // A submenu hangs under one item at a time.
        for (const auto& [number, record] : impl.menus) {
            // This may shift the indices in the target menu, which is why the old item is held by
            // pointer from here on.
            if (record.menu->actions().contains(replacement))
                record.menu->removeAction(replacement);
        }
    }
    Impl::ReplaceItem(target, action, replacement);
    // The submenu's action has taken over the old item's text, and the menu's title is set to
    // match.
    if (child)
        child->setTitle(replacement->text());
    impl.ItemChanged(menu);
    return true;
}

int32_t Window::MenuItemSubmenu(int32_t menu, int32_t index) const
{
    QAction* action = mImpl->FindItem(menu, index);
    return action ? mImpl->SubmenuOf(action) : 0;
}

bool Window::SetMenuItemShortcut(int32_t menu, int32_t index, char16_t key, uint32_t modifiers)
{
    QAction* action = mImpl->FindItem(menu, index);
    if (!action)
        return false;
    // Key 0 removes the shortcut.
    if (!key) {
        action->setShortcut(QKeySequence());
        return true;
    }
    // The help key is F1 and ignores the modifiers.
    if (key == kMenuKeyHelp) {
        action->setShortcut(QKeySequence(Qt::Key_F1));
        return true;
    }
    // The toolkit's key code of a character key is its upper-case character.
    int keyCode = QChar(key).toUpper().unicode();
    Qt::KeyboardModifiers qtModifiers;
    if (modifiers & kModifierCommand)
        qtModifiers |= Qt::ControlModifier;
    if (modifiers & kModifierShift)
        qtModifiers |= Qt::ShiftModifier;
    action->setShortcut(QKeySequence(QKeyCombination(qtModifiers, Qt::Key(keyCode))));
    return true;
}

bool Window::FindMenuCommand(int32_t menu, uint32_t command, int32_t& foundMenu, int32_t& index) const
{
    QMenu* target = mImpl->FindMenu(menu);
    if (!target)
        return false;
    const QList<QAction*> actions = target->actions();
    // A menu's own items are tried before its submenus, so the match nearest the top wins within
    // each branch. foundMenu and index are written only on success.
    for (int32_t i = 0; i < int32_t(actions.size()); ++i) {
        if (!actions[i]->isSeparator() && actions[i]->data().toUInt() == command) {
            foundMenu = menu;
            index = i;
            return true;
        }
    }
    for (QAction* action : actions) {
        if (int32_t submenu = mImpl->SubmenuOf(action); submenu && submenu != menu) {
            if (FindMenuCommand(submenu, command, foundMenu, index))
                return true;
        }
    }
    return false;
}

bool Window::SetMenuItemEnabled(int32_t menu, int32_t index, bool enabled)
{
    QAction* action = mImpl->FindItem(menu, index);
    if (!action)
        return false;
    action->setEnabled(enabled);
    return true;
}

bool Window::SetMenuItemChecked(int32_t menu, int32_t index, bool checked)
{
    QAction* action = mImpl->FindItem(menu, index);
    if (!action)
        return false;
    // Only a checked item is checkable, so menus without checks keep no check column.
    action->setCheckable(checked);
    action->setChecked(checked);
    return true;
}

bool Window::SetMenuEnabled(int32_t menu, bool enabled)
{
    QMenu* target = mImpl->FindMenu(menu);
    if (!target)
        return false;
    // The menu and its item are separate in Qt: the first is what IsMenuEnabled and
    // TriggerMenuItem ask, the second greys the entry that opens it.
    target->setEnabled(enabled);
    target->menuAction()->setEnabled(enabled);
    return true;
}

bool Window::IsMenuEnabled(int32_t menu) const
{
    QMenu* target = mImpl->FindMenu(menu);
    return target && target->isEnabled();
}

std::vector<Window::MenuItemView> Window::DescribeMenu(int32_t menu) const
{
    std::vector<MenuItemView> items;
    QMenu* target = mImpl->FindMenu(menu);
    if (!target)
        return items;
    for (QAction* action : target->actions()) {
        MenuItemView view;
        // As the toolkit shows it: "&&" is one "&", a single "&" marks a mnemonic.
        const QString text = action->text();
        for (qsizetype i = 0; i < text.size(); ++i) {
            // At an "&" the index steps to the next character, which is then kept: "Cut && Paste"
            // gives "Cut & Paste" and "&File" gives "File". A lone "&" at the end is dropped.
            if (text[i] == QLatin1Char('&') && ++i >= text.size())
                break;
            view.title.push_back(char16_t(text[i].unicode()));
        }
        view.command = action->data().toUInt();
        view.separator = action->isSeparator();
        view.enabled = action->isEnabled();
        view.checked = action->isChecked();
        // The portable form, such as "Ctrl+S", does not depend on the language of the interface.
        QString shortcut = action->shortcut().toString(QKeySequence::PortableText);
        view.shortcut.assign(reinterpret_cast<const char16_t*>(shortcut.utf16()), size_t(shortcut.size()));
        view.submenu = mImpl->SubmenuOf(action);
        items.push_back(std::move(view));
    }
    return items;
}

bool Window::TriggerMenuItem(int32_t menu, int32_t index)
{
    QAction* action = mImpl->FindItem(menu, index);
    // Refuses what a user could not choose either: separators, disabled items, items that open a
    // submenu and, below, items of a disabled menu.
    if (!action || action->isSeparator() || !action->isEnabled() || mImpl->SubmenuOf(action))
        return false;
    QMenu* target = mImpl->FindMenu(menu);
    if (!target->isEnabled())
        return false;
    action->trigger();
    // The command is queued (see NewItem): the hook hands it on before it returns.
    QCoreApplication::sendPostedEvents(mImpl->frame.content, QEvent::MetaCall);
    return true;
}

bool Window::AnnounceMenuOpening(int32_t menu)
{
    QMenu* target = mImpl->FindMenu(menu);
    if (!target)
        return false;
    // Runs the same handler as a real opening, without showing the menu.
    Q_EMIT target->aboutToShow();
    return true;
}

void Window::SetMenuBarVisible(bool visible)
{
    // Stored even if there is no bar yet; EnsureBar applies it when it makes one. In full screen
    // the bar stays hidden.
    mImpl->menuBarWanted = visible;
    if (mImpl->frame.menuBar)
        mImpl->frame.menuBar->setVisible(visible && !mImpl->frame.fullScreen);
    if (mImpl->frame.isVisible())
        mImpl->FitToScreen();
}

bool Window::IsMenuBarVisible() const
{
    // Tells whether the bar is meant to show, so it can be true before any menu exists;
    // MenuBarHeight gives the room really taken.
    return mImpl->menuBarWanted && !mImpl->frame.fullScreen;
}

int32_t Window::MenuBarHeight() const
{
    return mImpl->MenuHeight();
}

} // namespace platform
