#pragma once

#include <QString>

namespace platform {

// The user's text for an English text: the English text is the key of the translation catalogues
// installed with QCoreApplication::installTranslator; without a translation it is returned as is.
QString localized(const char* englishText);
QString localized(const QString& englishText);

} // namespace platform
