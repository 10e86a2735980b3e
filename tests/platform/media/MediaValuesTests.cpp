/*
 * Checks two value types of the media layer: sample buffers compare and hash by the GstBuffer they
 * wrap, and video dimensions travel as a JSON array, where a bad array gives an error with its
 * kind and place.
 */
#include "platform/media/MediaFramework.h"
#include "platform/media/SampleBuffer.h"
#include "platform/media/VideoDimensionsSerialForm.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace platform;

TEST(SampleBuffer, EqualsOnlyItselfWhateverTheContents)
{
    MediaFramework::initialize();
    GstBuffer* first = gst_buffer_new_allocate(nullptr, 16, nullptr);
    // The deep copy holds equal bytes at another address, so a comparison of contents would fail
    // here.
    GstBuffer* second = gst_buffer_copy_deep(first);
    const SampleBuffer a(first, nullptr, HostTime(), MediaType::Audio);
    const SampleBuffer sameObject(first, nullptr, HostTime(), MediaType::Audio);
    const SampleBuffer sameContents(second, nullptr, HostTime(), MediaType::Audio);
    EXPECT_EQ(a, sameObject);
    EXPECT_NE(a, sameContents);
    const QSet<SampleBuffer> set{a, sameObject, sameContents};
    // Two entries remain because a and sameObject also hash alike.
    EXPECT_EQ(set.size(), 2);
    gst_buffer_unref(second);
    gst_buffer_unref(first);
}

TEST(VideoDimensionsSerialForm, ReadsTwoIntegersThatFitIn32Bits)
{
    EXPECT_EQ(videoDimensionsJson({3840, 2160}).dump(), "[3840,2160]");
    const auto read = [](const char* json) {
        return decodeVideoDimensions(JsonDecoder(nlohmann::json::parse(json)));
    };
    EXPECT_EQ(read("[3840, 2160, 1]").value(), (VideoDimensions{3840, 2160}));
    EXPECT_EQ(read("[-1, 0]").value(), (VideoDimensions{-1, 0}));
    EXPECT_EQ(decodingErrorKind(read("[3840]").error()), DecodingErrorKind::valueNotFound);
    // 3000000000 exceeds 2147483647, the largest signed 32-bit value.
    EXPECT_EQ(decodingErrorKind(read("[3840, 3000000000]").error()), DecodingErrorKind::dataCorrupted);
    EXPECT_EQ(read("[3840, 3000000000]").error().userInfoValue(CodingPathErrorKey).toString(),
              QStringLiteral("[1]"));
}
