/*
 * Defines the logging category used for the panels' warnings.
 */
#include "export/panels/ExportPanelsLogging.h"

Q_LOGGING_CATEGORY(lcExportPanels, "qmo.export.panels")
