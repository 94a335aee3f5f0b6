#include "platform/Window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QScreen>
#include <QString>
#include <QWidget>

#include "platform/EventLoop.h"

namespace platform {

namespace {

// The Qt window. Its close box only reports the request; a repaint request is noted
// for the tick, which lets the framework window draw.
class PlatformWidget : public QWidget
{
public:
    explicit PlatformWidget(const Window::Callbacks& callbacks) : mCallbacks(callbacks)
    {
        setAttribute(Qt::WA_DeleteOnClose, false);
    }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        event->ignore();
        if (mCallbacks.closeRequested)
            mCallbacks.closeRequested(mCallbacks.user);
    }
    void paintEvent(QPaintEvent* event) override
    {
        NoteUpdateRequest();
        QWidget::paintEvent(event);
    }

private:
    Window::Callbacks mCallbacks;
};

} // namespace

class Window::Impl
{
public:
    explicit Impl(const Callbacks& callbacks) : widget(callbacks) {}
    PlatformWidget widget;
};

std::unique_ptr<Window> Window::Create(int32_t width, int32_t height, const Callbacks& callbacks)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || width < 1 || height < 1)
        return nullptr;
    auto impl = std::make_unique<Impl>(callbacks);
    impl->widget.resize(width, height);
    // The window paints its whole content itself (a dark canvas colour until the
    // widget tree draws into it).
    QPalette palette = impl->widget.palette();
    palette.setColor(QPalette::Window, QColor(0x40, 0x40, 0x40));
    impl->widget.setPalette(palette);
    impl->widget.setAutoFillBackground(true);
    return std::unique_ptr<Window>(new Window(std::move(impl)));
}

Window::Window(std::unique_ptr<Impl> impl) : mImpl(std::move(impl)) {}

Window::~Window() = default;

void Window::SetTitle(std::u16string_view title)
{
    mImpl->widget.setWindowTitle(
        QString(reinterpret_cast<const QChar*>(title.data()), qsizetype(title.size())));
}

std::u16string Window::Title() const
{
    QString title = mImpl->widget.windowTitle();
    return std::u16string(reinterpret_cast<const char16_t*>(title.utf16()), size_t(title.size()));
}

void Window::SetContentSize(int32_t width, int32_t height)
{
    mImpl->widget.resize(width, height);
}

void Window::MoveContentTo(int32_t x, int32_t y)
{
    // QWidget::move places the frame; the content starts inside it.
    QPoint frameOffset = mImpl->widget.geometry().topLeft() - mImpl->widget.frameGeometry().topLeft();
    mImpl->widget.move(QPoint(x, y) - frameOffset);
}

Window::Area Window::ScreenArea() const
{
    QScreen* screen = mImpl->widget.isVisible() ? mImpl->widget.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    QRect area = screen->availableGeometry();
    return {int32_t(area.left()), int32_t(area.top()), int32_t(area.left() + area.width()),
            int32_t(area.top() + area.height())};
}

void Window::Show(bool show)
{
    if (show) {
        mImpl->widget.show();
        mImpl->widget.raise();
        mImpl->widget.activateWindow();
    } else {
        mImpl->widget.hide();
    }
}

bool Window::IsVisible() const
{
    return mImpl->widget.isVisible();
}

} // namespace platform
