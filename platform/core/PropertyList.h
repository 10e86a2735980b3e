#pragma once

#include "platform/core/Result.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace platform {

// Property lists in their XML form. Values map to QVariant: dict to QVariantMap, array to
// QVariantList, string to QString, integer to qint64 (quint64 above its range), real to double,
// true/false to bool, date to a UTC QDateTime, data to QByteArray (kept distinct from strings).
// Dates are those of the years 1 to 9999 in UTC, to the millisecond; what is read can be written again
// and reads back equal.
// Errors are in the Cocoa domain and say where the text went wrong; nothing is partially returned.
class PropertyList {
public:
    // Files larger than this are refused unread.
    static constexpr qint64 MaximumFileSize = 16 * 1024 * 1024;

    static Result<QVariant> fromXml(const QByteArray& xml);
    // A regular file of at most MaximumFileSize bytes; a device or a pipe is refused unread.
    static Result<QVariant> readFile(const QString& path);
    // The same, refusing a symbolic link at the path: for files someone else may have placed (a bundle's
    // information file, what a download holds).
    static Result<QVariant> readRegularFile(const QString& path);

    // Fails for values with no property-list form (an invalid QVariant, a null date, a map with a
    // key that is not text, text with characters XML cannot carry).
    static Result<QByteArray> toXml(const QVariant& value);
    // Writes through a temporary file and renames it, so a failed write leaves the old file whole.
    static Status writeFile(const QVariant& value, const QString& path);
};

} // namespace platform
