/*
 * Defines the category without a severity argument, leaving Qt's default threshold in force.
 */
#include "app/SessionLogging.h"

Q_LOGGING_CATEGORY(lcSession, "qmo.app.session")
