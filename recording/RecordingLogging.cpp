/*
 * Defines the one logging category that the recording code shares.
 */
#include "recording/RecordingLogging.h"

Q_LOGGING_CATEGORY(lcRecording, "qmo.recording")
