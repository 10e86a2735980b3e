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

const QSet<QString>& relaunchNames()
{
    static const QSet<QString> names{
        QStringLiteral("DISPLAY"),
        QStringLiteral("WAYLAND_DISPLAY"),
        QStringLiteral("XAUTHORITY"),
        QStringLiteral("LANG"),
        QStringLiteral("LANGUAGE"),
        QStringLiteral("LC_ALL"),
        QStringLiteral("LC_CTYPE"),
        QStringLiteral("LC_NUMERIC"),
        QStringLiteral("LC_TIME"),
        QStringLiteral("LC_COLLATE"),
        QStringLiteral("LC_MONETARY"),
        QStringLiteral("LC_MESSAGES"),
        QStringLiteral("LC_PAPER"),
        QStringLiteral("LC_NAME"),
        QStringLiteral("LC_ADDRESS"),
        QStringLiteral("LC_TELEPHONE"),
        QStringLiteral("LC_MEASUREMENT"),
        QStringLiteral("LC_IDENTIFICATION"),
        QStringLiteral("XMODIFIERS"),
        QStringLiteral("QT_IM_MODULE"),
        QStringLiteral("GTK_IM_MODULE"),
        QStringLiteral("SDL_IM_MODULE"),
        QStringLiteral("QT_QPA_PLATFORM"),
        QStringLiteral("QT_QPA_PLATFORMTHEME"),
        QStringLiteral("QT_STYLE_OVERRIDE"),
        QStringLiteral("GTK_THEME"),
        QStringLiteral("XCURSOR_THEME"),
        QStringLiteral("XCURSOR_SIZE"),
        QStringLiteral("QT_SCALE_FACTOR"),
        QStringLiteral("QT_SCREEN_SCALE_FACTORS"),
        QStringLiteral("QT_AUTO_SCREEN_SCALE_FACTOR"),
        QStringLiteral("QT_ENABLE_HIGHDPI_SCALING"),
        QStringLiteral("QT_FONT_DPI"),
        QStringLiteral("GDK_SCALE"),
        QStringLiteral("GDK_DPI_SCALE"),
        QStringLiteral("PATH"),
        QStringLiteral("XDG_DATA_DIRS"),
        QStringLiteral("XDG_CONFIG_DIRS"),
        QStringLiteral("XDG_CURRENT_DESKTOP"),
        QStringLiteral("XDG_SESSION_TYPE"),
        QStringLiteral("XDG_SESSION_DESKTOP"),
        QStringLiteral("DESKTOP_SESSION"),
    };
    return names;
}

} // namespace

bool SessionEnvironment::isLoaderVariable(const QString& name)
{
    return name.startsWith(QStringLiteral("LD_")) || loaderVariables().contains(name);
}

bool SessionEnvironment::isRelaunchVariable(const QString& name)
{
    return relaunchNames().contains(name);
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

QMap<QString, QString> SessionEnvironment::relaunchVariables()
{
    QMap<QString, QString> environment;
    const QProcessEnvironment own = QProcessEnvironment::systemEnvironment();
    for (const QString& name : own.keys())
        if (isRelaunchVariable(name))
            environment.insert(name, own.value(name));
    return environment;
}

} // namespace platform
