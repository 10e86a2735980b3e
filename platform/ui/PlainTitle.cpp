/*
 * Doubles each ampersand in a copy: "A & B" becomes "A && B".
 */
#include "platform/ui/PlainTitle.h"

namespace platform {

QString PlainTitle::escaped(const QString& title)
{
    QString text = title;
    return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}

} // namespace platform
