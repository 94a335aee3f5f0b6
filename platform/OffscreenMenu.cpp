#include "platform/OffscreenMenu.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QObject>
#include <QPoint>
#include <QString>

#include <memory>

namespace platform {

namespace {

QString MenuText(std::u16string_view text)
{
    // As the menu bar shows titles: "&" is no mnemonic.
    return QString(reinterpret_cast<const QChar*>(text.data()), qsizetype(text.size()))
        .replace(QLatin1Char('&'), QLatin1String("&&"));
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

bool ShowMenuOnceOffscreen(const std::vector<OffscreenMenu>& menus, int32_t x, int32_t y)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || menus.empty())
        return false;
    for (const OffscreenMenu& menu : menus) {
        for (const OffscreenMenuEntry& entry : menu) {
            if (entry.submenu == 0 || entry.submenu >= int32_t(menus.size()))
                return false;
        }
    }
    // Owned here, deleted in reverse order (a submenu before the menus holding it).
    std::vector<std::unique_ptr<QMenu>> built;
    built.reserve(menus.size());
    for (size_t i = 0; i < menus.size(); ++i)
        built.push_back(std::make_unique<QMenu>());
    for (size_t i = 0; i < menus.size(); ++i) {
        QMenu* menu = built[i].get();
        for (const OffscreenMenuEntry& entry : menus[i]) {
            if (entry.separator) {
                menu->addSeparator();
                continue;
            }
            // Text after a tab fills the shortcut column.
            QString text = MenuText(entry.title);
            if (!entry.shortcut.empty())
                text += QLatin1Char('\t') + MenuText(entry.shortcut);
            QAction* action = nullptr;
            if (entry.submenu > 0) {
                QMenu* submenu = built[size_t(entry.submenu)].get();
                submenu->setTitle(text);
                action = menu->addMenu(submenu);
            } else {
                action = menu->addAction(text);
            }
            action->setEnabled(entry.enabled);
            if (entry.checked) {
                action->setCheckable(true);
                action->setChecked(true);
            }
        }
    }
    QMenu* root = built.front().get();
    PaintCounter counter;
    root->installEventFilter(&counter);
    root->popup(QPoint(x, y));
    // The window system exposes the new window through events: its first paint
    // comes once they are handled.
    for (int pass = 0; pass < 100 && counter.paints == 0; ++pass) {
        QCoreApplication::processEvents();
        if (counter.paints == 0)
            root->repaint();
    }
    const bool painted = counter.paints > 0;
    root->removeEventFilter(&counter);
    root->close();
    while (!built.empty())
        built.pop_back();
    return painted;
}

} // namespace platform
