#pragma once

#include <QLoggingCategory>

// "qmo.export.panels": what the export window's panels refused or could not find.
Q_DECLARE_LOGGING_CATEGORY(lcExportPanels)
