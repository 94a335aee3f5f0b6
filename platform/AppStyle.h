#pragma once

// The program's widget style: the platform's own, with two changes. A press of Alt
// alone does not hand the keyboard to a menu bar (Alt is Option, a painting
// modifier), and the menu bar's overflow button gets its standard icon only when it
// is first drawn: making that icon at once reads an image file and scans Qt's image
// plug-ins, a noticeable share of start-up for a button a window of ordinary width
// never shows.

#include <QProxyStyle>

namespace platform {

class AppStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* answer) const override;
    QIcon standardIcon(StandardPixmap which, const QStyleOption* option,
                       const QWidget* widget) const override;
};

// Makes an AppStyle the application's style; once, right after the application
// object, before any window exists.
void InstallAppStyle();

} // namespace platform
