/*
 * Finds the Qt base translation for a language folder's code and installs it in the application
 * object. Once that has succeeded, later calls answer from the installed translator and load
 * nothing. Shortcut texts are made by QKeySequence in its native form, whose key names come from
 * that translator.
 */
#include "platform/Translations.h"

#include <QCoreApplication>
#include <QKeySequence>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

namespace platform {

namespace {

// The locale name of a language folder's code; empty for an unknown code.
QString LocaleName(std::u16string_view code)
{
    // Upper-cased first, so "fr" and "FR" both find the entry "FR".
    const QString upper = QString::fromUtf16(code.data(), qsizetype(code.size())).toUpper();
    static const struct
    {
        const char* code;
        const char* locale;
    } kNames[] = {{"EN", "en"},     {"FR", "fr"},     {"DE", "de"},   {"NL", "nl"}, {"IT", "it"},
                  {"ES", "es"},     {"ESLA", "es"},   {"JA", "ja"},   {"RU", "ru"}, {"PT", "pt_PT"},
                  {"PB", "pt_BR"},  {"TR", "tr"},     {"EL", "el"},   {"KO", "ko"}, {"CN", "zh_CN"},
                  {"SCN", "zh_CN"}, {"SCH", "zh_CN"}, {"CH", "zh_TW"}};
    for (const auto& entry : kNames)
        if (upper == QLatin1String(entry.code))
            return QLatin1String(entry.locale);
    return {};
}

} // namespace

bool LoadToolkitTranslations(std::u16string_view code)
{
    // The application owns the translator: it goes with the application.
    static QPointer<QTranslator> installed;
    auto* app = QCoreApplication::instance();
    const QString locale = LocaleName(code);
    // With a translator in place the answer is true whatever the code; without one, a missing
    // application or an unknown code gives false, and a later call may still succeed.
    if (!app || locale.isEmpty() || installed)
        return !installed.isNull();
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto* translator = new QTranslator(app);
    // "PB" asks for qtbase_pt_BR in Qt's own translations folder.
    if (!translator->load(QLatin1String("qtbase_") + locale, folder) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    installed = translator;
    return true;
}

std::u16string ShownShortcut(char16_t key)
{
    const QKeySequence sequence(QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key(key)));
    const QString text = sequence.toString(QKeySequence::NativeText);
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()));
}

} // namespace platform
