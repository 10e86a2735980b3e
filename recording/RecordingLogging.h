#pragma once

#include <QLoggingCategory>

// "qmo.recording": what the recording engine could not do, with the reason.
Q_DECLARE_LOGGING_CATEGORY(lcRecording)
