#include "UiTestSupport.h"
#include "platform/media/GstRef.h"
#include "platform/media/MediaFramework.h"
#include "platform/media/PlayerDecoderThreadLimit.h"
#include "platform/ui/Player.h"
#include "platform/ui/PlayerView.h"
#include "tests/support/TestMovie.h"

#include <QImage>
#include <QMediaPlayer>
#include <QProcess>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QThread>
#include <QToolButton>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>
#include <algorithm>
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

using namespace platform;
using namespace uitest;

namespace {

// The video decoders added anywhere while it lives, with the name of their top-level pipeline.
// Threads: the hook runs on whichever thread adds an element.
class DecoderWatch {
public:
    DecoderWatch()
        : m_binClass(initializedBinClass())
        , m_signal(g_signal_lookup("deep-element-added", GST_TYPE_BIN))
        , m_hook(g_signal_add_emission_hook(m_signal, 0, &DecoderWatch::added, this, nullptr))
    {}
    ~DecoderWatch()
    {
        g_signal_remove_emission_hook(m_signal, m_hook);
        g_type_class_unref(m_binClass);
    }

    std::vector<ElementRef> inPipeline(const std::string& name) const
    {
        const std::lock_guard lock(m_mutex);
        std::vector<ElementRef> found;
        for (const auto& [pipeline, decoder] : m_decoders)
            if (pipeline == name)
                found.push_back(decoder);
        return found;
    }

private:
    // The class holds the signal; it may be made only once GStreamer has registered its own types.
    static gpointer initializedBinClass()
    {
        MediaFramework::initialize();
        return g_type_class_ref(GST_TYPE_BIN);
    }

    static gboolean added(GSignalInvocationHint*, guint, const GValue* values, gpointer watch)
    {
        GstObject* const bin = GST_OBJECT(g_value_get_object(&values[0]));
        GstElement* const element = GST_ELEMENT(g_value_get_object(&values[2]));
        GstElementFactory* const factory = gst_element_get_factory(element);
        const Ref<GstObject> parent = Ref<GstObject>::adopt(gst_object_get_parent(bin));
        if (!parent && factory &&
            gst_element_factory_list_is_type(factory, GST_ELEMENT_FACTORY_TYPE_DECODER |
                                                          GST_ELEMENT_FACTORY_TYPE_MEDIA_VIDEO)) {
            auto* const self = static_cast<DecoderWatch*>(watch);
            const OwnedString name(gst_object_get_name(bin));
            const std::lock_guard lock(self->m_mutex);
            self->m_decoders.emplace_back(name.get(), ElementRef::retain(element));
        }
        return TRUE;
    }

    const gpointer m_binClass;
    const guint m_signal;
    const gulong m_hook;
    mutable std::mutex m_mutex;
    std::vector<std::pair<std::string, ElementRef>> m_decoders;
};

int maxThreads(const ElementRef& decoder)
{
    int threads = -1;
    g_object_get(decoder.get(), "max-threads", &threads, nullptr);
    return threads;
}

} // namespace

TEST(Player, TellsThePresentationSizeAndPlaysInItsView)
{
    QTemporaryDir folder;
    const QString movie = folder.filePath("movie.mov");
    ASSERT_TRUE(qmotest::makeTestMovie(movie, {320, 240}, 2, {1, 2}));
    PlayerView view;
    view.resize(640, 520);
    view.show();
    Player player(QUrl::fromLocalFile(movie));
    QSignalSpy sizes(&player, &Player::presentationSizeChanged);
    view.setPlayer(&player);
    ASSERT_TRUE(waitUntil([&] { return !player.presentationSize().isEmpty(); }));
    EXPECT_EQ(player.presentationSize(), QSize(320, 240));
    EXPECT_EQ(sizes.size(), 1); // told once, however many ways it learns it

    view.playButton()->click();
    EXPECT_TRUE(waitUntil([&] { return player.isPlaying(); }));
    EXPECT_TRUE(waitUntil([&] { return view.positionSlider()->value() > 0; }));
    EXPECT_EQ(view.positionSlider()->maximum(), 2000);
    view.playButton()->click();
    EXPECT_TRUE(waitUntil([&] { return !player.isPlaying(); }));
}

// A movie just opened shows its first picture before it is played.
TEST(Player, ShowsTheFirstPictureBeforeItPlays)
{
    QTemporaryDir folder;
    const QString movie = folder.filePath("movie.mov");
    ASSERT_TRUE(qmotest::makeTestMovie(movie, {320, 240}, 2, {1, 2}));
    QVideoSink sink;
    Player player(QUrl::fromLocalFile(movie));
    player.setVideoOutput(&sink);
    ASSERT_TRUE(waitUntil([&] { return sink.videoFrame().isValid(); }));
    EXPECT_EQ(sink.videoFrame().size(), QSize(320, 240));
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(player.mediaPlayer()->position(), 0);
}

// An HD movie reaches the view's display in the colours it was made with, not in those of a wrong matrix:
// 4:2:0 H.264, and 10-bit 4:2:2 ProRes, which reaches the view as 8-bit 4:2:2 with a chroma row a line.
TEST(Player, ShowsAnHdMovieInItsOwnColours)
{
    struct Case {
        const char* name;
        QStringList encoding;
    };
    const Case cases[] = {
        {"h264.mov", {"format=yuv420p", "-c:v", "libx264"}},
        {"prores.mov", {"format=yuv422p10le", "-c:v", "prores_ks"}},
    };
    QTemporaryDir folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cyan above red: a wrong matrix shows azure and orange, chroma read from the wrong row purple.
        const QString movie = folder.filePath(c.name);
        QProcess ffmpeg;
        ffmpeg.start(
            "ffmpeg",
            QStringList{"-v", "error", "-f", "lavfi", "-i",
                        "color=c=0x00FFFF:s=1280x360:d=1[top];color=c=0xFF0000:s=1280x360:d=1[bottom];"
                        "[top][bottom]vstack",
                        "-vf", "scale=out_color_matrix=bt709:out_range=tv," + c.encoding.front()} +
                c.encoding.mid(1) +
                QStringList{"-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709",
                            movie});
        ASSERT_TRUE(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0)
            << ffmpeg.readAllStandardError().data();
        PlayerView view;
        view.resize(640, 400);
        view.show();
        auto* display = view.findChild<QVideoWidget*>();
        ASSERT_NE(display, nullptr);
        Player player(QUrl::fromLocalFile(movie));
        view.setPlayer(&player);
        ASSERT_TRUE(waitUntil([&] { return display->videoSink()->videoFrame().isValid(); }));
        const QVideoFrame frame = display->videoSink()->videoFrame();
        ASSERT_EQ(frame.pixelFormat(), QVideoFrameFormat::Format_RGBX8888); // no matrix left to get wrong
        const QImage shown = frame.toImage();
        const QColor cyan = shown.pixelColor(shown.width() / 2, shown.height() / 4);
        EXPECT_LE(cyan.red(), 3);
        EXPECT_GE(cyan.green(), 252);
        EXPECT_GE(cyan.blue(), 252);
        const QColor red = shown.pixelColor(shown.width() / 2, shown.height() * 3 / 4);
        EXPECT_GE(red.red(), 252);
        EXPECT_LE(red.green(), 3);
        EXPECT_LE(red.blue(), 3);
    }
}

// A movie shown in a window decodes on a few threads, not on one per core; other pipelines keep them all.
TEST(Player, DecodesOnAFewThreadsAndLeavesOtherPipelinesTheirs)
{
    QTemporaryDir folder;
    const QString movie = folder.filePath("movie.mov");
    ASSERT_TRUE(qmotest::makeTestMovie(movie, {320, 240}, 1, {1}));
    const DecoderWatch watch;
    QVideoSink sink;
    Player player(QUrl::fromLocalFile(movie));
    player.setVideoOutput(&sink);
    ASSERT_TRUE(waitUntil([&] { return sink.videoFrame().isValid(); }));
    const std::vector<ElementRef> played = watch.inPipeline("playerPipeline");
    ASSERT_EQ(played.size(), 1);
    EXPECT_EQ(maxThreads(played.front()),
              std::min(PlayerDecoderThreadLimit::maximumThreads, QThread::idealThreadCount()));

    const QByteArray description = "filesrc location=\"" + movie.toUtf8() +
                                   "\" ! qtdemux ! h264parse ! avdec_h264 name=decoder ! fakesink";
    const ElementRef other = ElementRef::adopt(gst_parse_launch(description.constData(), nullptr));
    ASSERT_TRUE(other);
    ASSERT_NE(gst_element_set_state(other.get(), GST_STATE_PAUSED), GST_STATE_CHANGE_FAILURE);
    EXPECT_EQ(gst_element_get_state(other.get(), nullptr, nullptr, 10 * GST_SECOND),
              GST_STATE_CHANGE_SUCCESS);
    gst_element_set_state(other.get(), GST_STATE_NULL);
    const ElementRef decoder = ElementRef::adopt(gst_bin_get_by_name(GST_BIN(other.get()), "decoder"));
    EXPECT_EQ(maxThreads(decoder), 0); // the decoder's own choice: a thread per core
}
