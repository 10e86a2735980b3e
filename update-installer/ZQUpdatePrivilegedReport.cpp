/*
 * Writes and reads the line protocol between helper and installer; both sides share the two
 * prefixes, so a change to one must reach both programs.
 */
#include "update-installer/ZQUpdatePrivilegedReport.h"

namespace {

const QByteArray LogPrefix = QByteArrayLiteral("log ");
const QByteArray RefusalPrefix = QByteArrayLiteral("refused ");

QByteArray line(const QByteArray& prefix, const QString& text)
{
    // A line break left in the text would start a new entry; "a\r\nb" becomes "a", two blanks and
    // "b".
    QString flat = text;
    flat.replace(u'\r', u' ').replace(u'\n', u' ');
    return prefix + flat.toUtf8() + '\n';
}

} // namespace

QByteArray ZQUpdatePrivilegedReport::logLine(const QString& text)
{
    return line(LogPrefix, text);
}

QByteArray ZQUpdatePrivilegedReport::refusalLine(const QString& reason)
{
    return line(RefusalPrefix, reason);
}

ZQUpdatePrivilegedReport::Parsed ZQUpdatePrivilegedReport::parse(const QByteArray& output)
{
    Parsed parsed;
    // The final line break yields an empty last piece, which is skipped. If several refusals
    // arrive, the last one stays.
    for (const QByteArray& raw : output.split('\n')) {
        if (raw.isEmpty())
            continue;
        if (raw.startsWith(RefusalPrefix))
            parsed.refusal = QString::fromUtf8(raw.mid(RefusalPrefix.size()));
        else if (raw.startsWith(LogPrefix))
            parsed.log.append(QString::fromUtf8(raw.mid(LogPrefix.size())));
        else
            parsed.log.append(QString::fromUtf8(raw));
    }
    return parsed;
}
