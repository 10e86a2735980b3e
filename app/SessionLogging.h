#pragma once

#include <QLoggingCategory>

// "qmo.app.session": the session window and the application's launch and quit.
Q_DECLARE_LOGGING_CATEGORY(lcSession)
