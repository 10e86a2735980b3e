/*
 * Copies the process's environment into a map sorted by name and leaves out the variables that
 * isLoaderVariable() picks. That test joins a prefix rule with a fixed set of names, which is
 * built once, on first use.
 */
#include "platform/core/SessionEnvironment.h"

#include <QProcessEnvironment>
#include <QSet>

namespace platform {

namespace {

const QSet<QString>& loaderVariables()
{
    static const QSet<QString> names{
        QStringLiteral("GCONV_PATH"),
        QStringLiteral("GIO_EXTRA_MODULES"),
        QStringLiteral("GTK_MODULES"),
        QStringLiteral("GTK_PATH"),
        QStringLiteral("QT_PLUGIN_PATH"),
        QStringLiteral("QT_QPA_PLATFORM_PLUGIN_PATH"),
        QStringLiteral("GST_PLUGIN_PATH"),
        QStringLiteral("GST_PLUGIN_PATH_1_0"),
        QStringLiteral("GST_PLUGIN_SYSTEM_PATH"),
        QStringLiteral("GST_PLUGIN_SYSTEM_PATH_1_0"),
        QStringLiteral("GST_PLUGIN_SCANNER"),
        QStringLiteral("GST_REGISTRY"),
        QStringLiteral("LOCPATH"),
        QStringLiteral("NLSPATH"),
        QStringLiteral("HOSTALIASES"),
        QStringLiteral("MALLOC_TRACE"),
        QStringLiteral("PYTHONPATH"),
        QStringLiteral("PERL5LIB"),
    };
    return names;
}

} // namespace

bool SessionEnvironment::isLoaderVariable(const QString& name)
{
    // The prefix catches the whole LD_ family, such as LD_PRELOAD, without listing it; the other
    // names must match exactly, case included. GTK_PATH is left out, for instance, while GTK_THEME
    // is kept.
    return name.startsWith(QStringLiteral("LD_")) || loaderVariables().contains(name);
}

QMap<QString, QString> SessionEnvironment::current()
{
    QMap<QString, QString> environment;
    const QProcessEnvironment own = QProcessEnvironment::systemEnvironment();
    for (const QString& name : own.keys())
        if (!isLoaderVariable(name))
            environment.insert(name, own.value(name));
    return environment;
}

} // namespace platform
