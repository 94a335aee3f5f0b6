/*
 * Copies UTF-16 text into a QString, lets Qt map its case or normalise it, and copies the units
 * back; composition runs after the case mapping, because mapped characters may themselves need
 * composing.
 */
#include "platform/TextConvert.h"

#include <QString>

namespace platform {

namespace {

QString View(std::u16string_view text)
{
    return QString(reinterpret_cast<const QChar*>(text.data()), qsizetype(text.size()));
}

std::u16string Units(const QString& s)
{
    return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), size_t(s.size()));
}

} // namespace

std::u16string ComposeNFC(std::u16string_view text)
{
    return Units(View(text).normalized(QString::NormalizationForm_C));
}

std::u16string LowerCaseNFC(std::u16string_view text)
{
    return Units(View(text).toLower().normalized(QString::NormalizationForm_C));
}

std::u16string UpperCaseNFC(std::u16string_view text)
{
    return Units(View(text).toUpper().normalized(QString::NormalizationForm_C));
}

} // namespace platform
