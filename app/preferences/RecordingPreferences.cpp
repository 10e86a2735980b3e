/*
 * Converts the countdown length between the stored integer and the field's text, correcting each
 * entry before it is stored.
 */
#include "app/preferences/RecordingPreferences.h"

#include "app/canvas/CaptureCountdownLayerController.h"
#include "foundation/QuillmoteIdentifiers.h"
#include "platform/core/UserDefaults.h"

RecordingPreferences::RecordingPreferences(std::shared_ptr<platform::UserDefaults> defaults)
    : m_defaults(std::move(defaults))
{}

QString RecordingPreferences::countdownText() const
{
    return QString::number(m_defaults->integerValue(QuillmoteIdentifiers::CountdownSecondsKey));
}

QString RecordingPreferences::storeCountdown(const QString& entry)
{
    bool number = false;
    // A number too large for 64 bits fails to parse, so it stores the default, while one that
    // parses but is too long is cut to the maximum.
    qint64 seconds = entry.trimmed().toLongLong(&number);
    if (!number || seconds <= 0)
        seconds = CaptureCountdownLayerController::defaultDuration;
    seconds = std::min(seconds, CaptureCountdownLayerController::maximumDuration);
    m_defaults->setValue(QuillmoteIdentifiers::CountdownSecondsKey, seconds);
    return QString::number(seconds);
}
