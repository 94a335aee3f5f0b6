/*
 * Moves text and MIME-typed bytes between the program and Qt's clipboard, draws a PDF's first page
 * into the caller's memory, and turns dropped URI lists into paths for one receiver function. The
 * clipboard calls fetch the QClipboard afresh through Clipboard(), which gives null without a
 * graphical application. PdfFirstPage needs a successful Open before its size and picture can be
 * used. Drops reach the receiver through DeliverDroppedUriList, called by the event filter that
 * SetDropReceiver installs or by a window's own code.
 */
#include "platform/Clipboard.h"

#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPdfDocument>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace platform {

namespace {

// The cast tells a graphical application from a plain QCoreApplication or none at all, so Qt is
// asked for its clipboard only when it can have one.
QClipboard* Clipboard()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard()
                                                                        : nullptr;
}

QString ToQString(std::u16string_view text)
{
    // The explicit length means the view needs no terminating zero.
    return QString(reinterpret_cast<const QChar*>(text.data()), qsizetype(text.size()));
}

std::u16string FromQString(const QString& text)
{
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()));
}

std::atomic<DropReceiver> gDropReceiver{nullptr};

} // namespace

bool SetClipboardText(std::u16string_view text)
{
    QClipboard* clipboard = Clipboard();
    if (!clipboard)
        return false;
    clipboard->setText(ToQString(text));
    return true;
}

// Writes to text only when it returns kPresent; otherwise the caller's string keeps its content.
ClipboardState GetClipboardText(std::u16string& text)
{
    QClipboard* clipboard = Clipboard();
    if (!clipboard)
        return ClipboardState::kNoClipboard;
    const QMimeData* data = clipboard->mimeData();
    if (!data || !data->hasText())
        return ClipboardState::kNoFlavour;
    text = FromQString(data->text());
    return ClipboardState::kPresent;
}

bool SetClipboardItem(const std::vector<ClipboardFlavour>& flavours)
{
    QClipboard* clipboard = Clipboard();
    if (!clipboard)
        return false;
    auto* data = new QMimeData;
    // When two entries share a MIME type, the later one's bytes replace the earlier one's.
    for (const ClipboardFlavour& flavour : flavours)
        data->setData(
            QString::fromStdString(flavour.mimeType),
            QByteArray(reinterpret_cast<const char*>(flavour.bytes.data()), qsizetype(flavour.bytes.size())));
    clipboard->setMimeData(data); // the clipboard owns it
    return true;
}

int32_t CountClipboardItems()
{
    QClipboard* clipboard = Clipboard();
    if (!clipboard)
        return -1;
    const QMimeData* data = clipboard->mimeData();
    return data && !data->formats().isEmpty() ? 1 : 0;
}

// Items are numbered from 1, so any item other than 1 gives false.
bool ClipboardHasFlavour(int32_t item, std::string_view mimeType)
{
    QClipboard* clipboard = Clipboard();
    const QMimeData* data = clipboard && item == 1 ? clipboard->mimeData() : nullptr;
    return data && data->hasFormat(QString::fromUtf8(mimeType.data(), qsizetype(mimeType.size())));
}

bool GetClipboardFlavour(int32_t item, std::string_view mimeType, std::vector<uint8_t>& bytes)
{
    // This check also covers a null clipboard and null data, which is why the next statement can
    // use both untested. On false, bytes is left as it was.
    if (!ClipboardHasFlavour(item, mimeType))
        return false;
    QByteArray data =
        Clipboard()->mimeData()->data(QString::fromUtf8(mimeType.data(), qsizetype(mimeType.size())));
    bytes.assign(data.begin(), data.end());
    return true;
}

// ---- PDF --------------------------------------------------------------------------------

struct PdfFirstPage::Impl
{
    // The order matters: members are destroyed from last to first, so the document goes before the
    // buffer it reads, and the buffer before its bytes.
    QByteArray bytes;
    QBuffer buffer;
    QPdfDocument document;
    QSizeF size;
};

PdfFirstPage::PdfFirstPage() : mImpl(new Impl) {}

PdfFirstPage::~PdfFirstPage()
{
    delete mImpl;
}

bool PdfFirstPage::Open(const uint8_t* data, size_t size)
{
    if (!data || size == 0 || size > size_t(INT32_MAX))
        return false;
    // Taken down from the reader to its source, so that a second Open can reuse the object:
    // QBuffer accepts a new byte array only while it is closed.
    mImpl->document.close();
    mImpl->buffer.close();
    // fromRawData wraps the caller's memory without copying it, so the document goes on reading
    // from there after Open returns.
    mImpl->bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    mImpl->buffer.setBuffer(&mImpl->bytes);
    if (!mImpl->buffer.open(QIODevice::ReadOnly))
        return false;
    mImpl->document.load(&mImpl->buffer);
    if (mImpl->document.status() != QPdfDocument::Status::Ready || mImpl->document.pageCount() < 1)
        return false;
    mImpl->size = mImpl->document.pagePointSize(0);
    return std::isfinite(mImpl->size.width()) && std::isfinite(mImpl->size.height());
}

double PdfFirstPage::Width() const
{
    return mImpl->size.width();
}

double PdfFirstPage::Height() const
{
    return mImpl->size.height();
}

bool PdfFirstPage::Render(int32_t width, int32_t height, void* pixels, int32_t rowBytes)
{
    // A row may be longer than its pixels: with width 10 and rowBytes 64, bytes 0 to 39 of each
    // row are written and 40 to 63 stay untouched.
    if (width < 1 || height < 1 || !pixels || rowBytes < width * 4)
        return false;
    QPdfDocumentRenderOptions options;
    QImage page = mImpl->document.render(0, QSize(width, height), options);
    if (page.isNull())
        return false;
    // The row copies below count on 4 bytes per pixel in this layout, whatever format the renderer
    // gave.
    page = page.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Copying is limited to what both the image and the target have; rows and columns the image
    // lacks stay zero, which is transparent.
    int32_t rows = std::min(height, int32_t(page.height()));
    int32_t columns = std::min(width, int32_t(page.width()));
    for (int32_t y = 0; y < height; ++y) {
        auto* out = static_cast<uint8_t*>(pixels) + size_t(y) * size_t(rowBytes);
        std::memset(out, 0, size_t(width) * 4);
        if (y < rows)
            std::memcpy(out, page.constScanLine(y), size_t(columns) * 4);
    }
    return true;
}

// ---- dropped files ---------------------------------------------------------------------------

std::vector<std::u16string> PathsFromUriList(std::string_view uriList)
{
    std::vector<std::u16string> paths;
    QList<QByteArray> lines = QByteArray(uriList.data(), qsizetype(uriList.size())).split('\n');
    for (QByteArray line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        QUrl url = QUrl::fromEncoded(line);
        if (url.isLocalFile())
            paths.push_back(FromQString(url.toLocalFile()));
    }
    return paths;
}

namespace {

constexpr const char* kUriListType = "text/uri-list";

// Takes drops for every window of the application: each window accepts drops when it
// shows, and a drop carrying a URI list goes to the receiver before the window sees it.
class DropFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    // Returning true ends the event here; false lets it go on to the object it was meant for.
    bool eventFilter(QObject* object, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Show:
            if (auto* widget = qobject_cast<QWidget*>(object); widget && widget->isWindow())
                widget->setAcceptDrops(true);
            return false;
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both events.
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (!gDropReceiver || !drag->mimeData() || !drag->mimeData()->hasFormat(kUriListType))
                return false;
            // Accepted on the data type alone; the paths are read at the drop, when the receiver
            // can still refuse them.
            drag->acceptProposedAction();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            if (!gDropReceiver || !drop->mimeData() || !drop->mimeData()->hasFormat(kUriListType))
                return false;
            if (DeliverDroppedUriList(drop->mimeData()->data(kUriListType).toStdString()))
                drop->acceptProposedAction();
            else
                drop->ignore();
            // A refused drop ends here too, so the window does not get a second try at it.
            return true;
        }
        default:
            return false;
        }
    }
};

} // namespace

// A null receiver leaves an installed filter in place, but the filter then lets drags and drops
// pass. Without an application only the receiver is stored, and another call is needed later to
// install the filter.
void SetDropReceiver(DropReceiver receiver)
{
    gDropReceiver = receiver;
    // The filter is the application's child: it goes with the application, and a
    // later application gets a filter of its own.
    static QPointer<DropFilter> filter;
    QCoreApplication* app = QCoreApplication::instance();
    if (receiver && app && !filter) {
        filter = new DropFilter(app);
        app->installEventFilter(filter);
        // Windows already showing (the main window, made during start-up) take drops too.
        if (qobject_cast<QApplication*>(app))
            for (QWidget* window : QApplication::topLevelWidgets())
                window->setAcceptDrops(true);
    }
}

bool DeliverDroppedUriList(std::string_view uriList)
{
    // Read once, so that the test and the call use the same pointer even if the receiver is
    // changed in between. A list without local files still reaches the receiver, as an empty
    // vector.
    DropReceiver receiver = gDropReceiver;
    return receiver && receiver(PathsFromUriList(uriList));
}

DropReceiver GetDropReceiver()
{
    return gDropReceiver;
}

} // namespace platform
