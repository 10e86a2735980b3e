/*
 * A logging rule for qmo.app.session* matches this category's name too.
 */
#include "app/SessionViewsLogging.h"

Q_LOGGING_CATEGORY(lcSessionViews, "qmo.app.session-views")
