/*
 * Compares the sample rates that AudioEncoderSampleRates reports for AAC with those parsed from
 * the text that gst-inspect-1.0 prints for avenc_aac.
 */
#include "platform/media/AudioEncoderSampleRates.h"
#include "platform/media/MediaSettingsKeys.h"

#include <QProcess>
#include <QRegularExpression>
#include <algorithm>
#include <gtest/gtest.h>

using namespace platform;

// The installed encoder's rates as GStreamer's own inspector prints them.
TEST(AudioEncoderSampleRates, AreThoseTheInstalledAacEncoderTakes)
{
    const auto rates = AudioEncoderSampleRates::forFormat(AudioFormatMPEG4AAC);
    ASSERT_TRUE(rates) << rates.error().localizedDescription().toStdString();
    QProcess inspect;
    inspect.start("gst-inspect-1.0", {"avenc_aac"});
    ASSERT_TRUE(inspect.waitForFinished(60000));
    const QString printed = QString::fromUtf8(inspect.readAllStandardOutput());
    // Cuts the text down to the sink template, so that a rate list of the source template cannot
    // match.
    const QString sink = printed.section("SINK template", 1).section("SRC template", 0, 0);
    const auto line = QRegularExpression(R"(rate: \{([^}]*)\})").match(sink);
    ASSERT_TRUE(line.hasMatch()) << printed.toStdString();
    QList<int> expected;
    // Each entry looks like "(int)48000"; what follows the bracket is the number.
    for (const QString& rate : line.captured(1).split(','))
        expected << rate.section(')', 1).trimmed().toInt();
    // The list comparison depends on order, so forFormat has to return its rates ascending.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(*rates, expected);
    EXPECT_FALSE(AudioEncoderSampleRates::forFormat(fourCharCode("none")));
}
