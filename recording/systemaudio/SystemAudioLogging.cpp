/*
 * Defines the logging category that the system-audio sources write to.
 */
#include "recording/systemaudio/SystemAudioLogging.h"

Q_LOGGING_CATEGORY(lcSystemAudio, "qmo.systemaudio")
