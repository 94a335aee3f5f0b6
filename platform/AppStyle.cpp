/*
 * Answers two style queries itself and leaves the rest to QProxyStyle. For the two tool bar
 * extension pixmaps it returns a QIcon around an engine that at first holds just the base style
 * and which pixmap is wanted. The engine's drawing and measuring overrides go through Made(),
 * which fetches the real icon on the first call and keeps it.
 */
#include "platform/AppStyle.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>

namespace platform {

namespace {

// A standard icon of a style, asked of the style the first time it is drawn or
// measured.
class DeferredStandardIcon : public QIconEngine
{
public:
    DeferredStandardIcon(QStyle* style, QStyle::StandardPixmap which) : mStyle(style), mWhich(which) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        Made().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return Made().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return Made().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return Made().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return Made().availableSizes(mode, state);
    }
    QString key() const override { return QStringLiteral("velmora-deferred-standard"); }
    QIconEngine* clone() const override
    {
        // The copy takes over both the icon and the flag, so cloning neither triggers the lookup
        // nor repeats one already done.
        auto* copy = new DeferredStandardIcon(mStyle, mWhich);
        copy->mIcon = mIcon;
        copy->mMade = mMade;
        return copy;
    }

private:
    const QIcon& Made()
    {
        // The flag records the attempt, not its success: when the style is already gone, mIcon
        // stays null and is not looked up again.
        if (!mMade) {
            mMade = true;
            if (mStyle)
                mIcon = mStyle->standardIcon(mWhich);
        }
        return mIcon;
    }

    QPointer<QStyle> mStyle; // the base style: the icon may outlive a widget's style
    QStyle::StandardPixmap mWhich;
    QIcon mIcon;
    bool mMade = false;
};

} // namespace

int AppStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                        QStyleHintReturn* answer) const
{
    if (hint == QStyle::SH_MenuBar_AltKeyNavigation)
        return 0;
    return QProxyStyle::styleHint(hint, option, widget, answer);
}

QIcon AppStyle::standardIcon(StandardPixmap which, const QStyleOption* option, const QWidget* widget) const
{
    // The engine gets baseStyle(), not this object, whose answer would be another deferred icon,
    // and so on without end.
    if (which == SP_ToolBarHorizontalExtensionButton || which == SP_ToolBarVerticalExtensionButton)
        return QIcon(new DeferredStandardIcon(baseStyle(), which));
    return QProxyStyle::standardIcon(which, option, widget);
}

void InstallAppStyle()
{
    QApplication::setStyle(new AppStyle);
}

} // namespace platform
