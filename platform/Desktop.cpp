/*
 * Checks a URL, then hands it to the hook if one is set, otherwise to Qt's desktop services. Web
 * URLs need a host; file URLs must have none or "localhost"; other schemes give false.
 */
#include "platform/Desktop.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QString>
#include <QUrl>

namespace platform {

namespace {

OpenHook gOpenHook = nullptr;
void* gOpenUser = nullptr;

} // namespace

void SetOpenHook(OpenHook hook, void* user)
{
    gOpenHook = hook;
    gOpenUser = user;
}

bool OpenWithSystem(std::u16string_view url)
{
    QString text(reinterpret_cast<const QChar*>(url.data()), qsizetype(url.size()));
    QUrl parsed(text, QUrl::StrictMode);
    if (!parsed.isValid())
        return false;
    QString scheme = parsed.scheme().toLower();
    bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https");
    if (web && parsed.host().isEmpty())
        return false;
    if (!web && !(scheme == QLatin1String("file") &&
                  (parsed.host().isEmpty() || parsed.host() == QLatin1String("localhost"))))
        return false;
    // The hook comes after the checks but before the application test, so it receives only URLs
    // that passed and works without a graphical application.
    if (gOpenHook)
        return gOpenHook(url, gOpenUser);
    // The desktop services need the program's graphical application object.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    return QDesktopServices::openUrl(parsed);
}

} // namespace platform
