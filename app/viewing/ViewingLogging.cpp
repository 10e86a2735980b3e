/*
 * Holds the single definition behind the lcViewing declaration in the header.
 */
#include "app/viewing/ViewingLogging.h"

Q_LOGGING_CATEGORY(lcViewing, "qmo.app.viewing")
