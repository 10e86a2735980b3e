#pragma once

#include <QLoggingCategory>

// The session window's views and panels: canvas, countdown, output panel and preferences.
Q_DECLARE_LOGGING_CATEGORY(lcSessionViews)
