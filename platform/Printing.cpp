#include "platform/Printing.h"

#include <QApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QString>
#include <algorithm>
#include <cmath>
#include <memory>

namespace platform {

namespace {

PrintDialogDriver* gDriver = nullptr;

QString ToQt(const std::u16string& text)
{
    return QString(reinterpret_cast<const QChar*>(text.data()), qsizetype(text.size()));
}

// The dialogs are widgets: they need the application object of a widget program.
bool CanShowDialogs()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

} // namespace

struct PrintSession::Impl
{
    // Made on first use and kept: the page set-up's choices stay for the next print.
    // It goes with the application object, whose printer support it uses.
    std::unique_ptr<QPrinter> printer;
    std::unique_ptr<QObject> appWatch;

    QPrinter& Printer()
    {
        if (!printer) {
            printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
            appWatch = std::make_unique<QObject>();
            QObject::connect(QCoreApplication::instance(), &QObject::destroyed, appWatch.get(),
                             [this] { printer.reset(); });
        }
        return *printer;
    }
};

PrintSession::PrintSession() : mImpl(new Impl) {}

PrintSession::~PrintSession()
{
    delete mImpl;
}

void SetPrintDialogDriver(PrintDialogDriver* driver)
{
    gDriver = driver;
}

PrintResult PrintSession::PageSetup()
{
    if (gDriver)
        return gDriver->PageSetup() ? PrintResult::kDone : PrintResult::kCancelled;
    if (!CanShowDialogs())
        return PrintResult::kFailed;
    QPageSetupDialog dialog(&mImpl->Printer());
    dialog.setWindowModality(Qt::ApplicationModal);
    return dialog.exec() == QDialog::Accepted ? PrintResult::kDone : PrintResult::kCancelled;
}

PrintResult PrintSession::PrintCentred(const PrintPixels& image, double pointsPerPixel,
                                       const std::u16string& jobName, PrintPlacement* placement)
{
    if (!image.pixels || image.width < 1 || image.height < 1 || image.rowBytes / 4 < image.width ||
        !std::isfinite(pointsPerPixel) || pointsPerPixel <= 0.0)
        return PrintResult::kFailed;
    // A printer needs the application object; the dialogs need a widget program's.
    if (!QCoreApplication::instance() || (!gDriver && !CanShowDialogs()))
        return PrintResult::kFailed;
    QPrinter& printer = mImpl->Printer();
    if (gDriver) {
        std::u16string path;
        if (!gDriver->Print(path))
            return PrintResult::kCancelled;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(ToQt(path));
    } else {
        QPrintDialog dialog(&printer);
        dialog.setWindowModality(Qt::ApplicationModal);
        if (dialog.exec() != QDialog::Accepted)
            return PrintResult::kCancelled;
    }
    printer.setFullPage(true);
    printer.setDocName(ToQt(jobName));

    // Drawn in points from the paper's corner. The printable area is the paper
    // within the layout's margins, which the full-page mode keeps but does not use.
    const QPageLayout layout = printer.pageLayout();
    const QRectF paper = layout.fullRectPoints();
    const QRectF printable = paper.marginsRemoved(layout.marginsPoints());
    const int32_t pageWidth = int32_t(paper.width());
    const int32_t pageHeight = int32_t(paper.height());
    double width = double(image.width) * pointsPerPixel;
    double height = double(image.height) * pointsPerPixel;
    double left = std::trunc(double(pageWidth / 2) - width / 2.0);
    double top = std::trunc(double(pageHeight / 2) - height / 2.0);
    const bool fitted = (width > printable.width() || height > printable.height()) &&
                        printable.width() > 0.0 && printable.height() > 0.0;
    if (fitted) {
        const double scale = std::min(printable.width() / width, printable.height() / height);
        width *= scale;
        height *= scale;
        left = printable.left() + (printable.width() - width) / 2.0;
        top = printable.top() + (printable.height() - height) / 2.0;
    }

    const QImage pixels(static_cast<const uchar*>(image.pixels), image.width, image.height, image.rowBytes,
                        QImage::Format_ARGB32_Premultiplied);
    QPainter painter;
    bool printed = painter.begin(&printer);
    if (printed) {
        const double unitsPerPoint = double(printer.resolution()) / 72.0;
        painter.scale(unitsPerPoint, unitsPerPoint);
        painter.drawImage(QRectF(left, top, width, height), pixels);
        printed = painter.end();
    }
    // The next job goes to the printer the dialog chooses.
    if (gDriver)
        printer.setOutputFileName(QString());
    if (printed && placement)
        *placement = PrintPlacement{left, top, width, height, fitted};
    return printed ? PrintResult::kDone : PrintResult::kFailed;
}

} // namespace platform
