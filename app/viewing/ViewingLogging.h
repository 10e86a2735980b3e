#pragma once

#include <QLoggingCategory>

// "qmo.app.viewing": what the viewing window and saving could not do, and why.
Q_DECLARE_LOGGING_CATEGORY(lcViewing)
