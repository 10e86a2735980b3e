#pragma once

#include <QString>

// The domain of the update framework's own errors, all with code 0.
inline const QString ZQUpdaterErrorDomain = QStringLiteral("ZQUpdater");
