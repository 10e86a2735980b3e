/*
 * Looks texts up in one translation context; the QString overload goes through UTF-8, the encoding
 * translate() expects.
 */
#include "platform/core/Localization.h"

#include <QCoreApplication>

namespace platform {

namespace {
constexpr const char* catalogueContext = "Localizable";
}

QString localized(const char* englishText)
{
    return QCoreApplication::translate(catalogueContext, englishText);
}

QString localized(const QString& englishText)
{
    return localized(englishText.toUtf8().constData());
}

} // namespace platform
