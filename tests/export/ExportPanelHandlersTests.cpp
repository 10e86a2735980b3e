/*
 * Drives the Web & Devices panel through its controls and checks both what is stored and what is
 * shown afterwards. WebPanel brings up the sidebar and gives each test the panel's form and a copy
 * of its settings. choose() picks a popup item by its tag, shownTag() reads the tag on display,
 * and key events act on the slider and the bit-rate field. Taking the export input away makes the
 * slider and the custom size do nothing. The last test needs no panel and calls the sample rate
 * lookup with encoder queries of its own.
 */
#include "ExportPanelsTestSupport.h"
#include "export/panels/ExportPanelProRes.h"
#include "export/panels/ExportPanelWebAndDevices.h"
#include "platform/media/MediaSettingsKeys.h"
#include "platform/ui/NumberField.h"
#include "ui_ExportPanelProRes.h"
#include "ui_ExportPanelWebAndDevices.h"

#include <QLabel>

using namespace exporttest;

namespace {

// The members are initialized in order: the base's sidebar exists first, then web, then ui, which
// reads web. The cast is unchecked, so the first panel of the sidebar has to be this one. stored()
// returns a copy, which lets a test keep it as a snapshot.
struct WebPanel : ShownSidebar {
    ExportPanelWebAndDevices& web = static_cast<ExportPanelWebAndDevices&>(sidebar.panelAt(0));
    Ui::ExportPanelWebAndDevices& ui = *web.ui();
    ExportSettingsAVFoundation stored() const { return *web.settings().asAVFoundation(); }
};

} // namespace

TEST(ExportPanelQualityHandler, EditsLevelAndBitRateAndNamesTheLevel)
{
    WebPanel panel;
    auto& ui = panel.ui;
    EXPECT_TRUE(ui.qualityLevelLabel->text().isEmpty());
    for (QWidget* control :
         {static_cast<QWidget*>(ui.qualityBitRateField), static_cast<QWidget*>(ui.qualityBitRateLabel),
          static_cast<QWidget*>(ui.qualityLevelSlider), static_cast<QWidget*>(ui.qualityLevelLabel)})
        EXPECT_TRUE(control->isHidden()) << control->objectName().toStdString();

    // The level choice keeps the stored rate until the slider moves.
    choose(*ui.qualityPopup, 1);
    EXPECT_EQ(panel.stored().videoQualityChoice(), ExportVideoQualityChoice::level);
    EXPECT_EQ(panel.stored().videoBitsPerSecond(), 0);
    // The name comes from the level, 75, and the number from the stored rate, which is still 0.
    EXPECT_EQ(ui.qualityLevelLabel->text(), "High (0.0 Mbps)");
    EXPECT_FALSE(ui.qualityLevelSlider->isHidden());
    EXPECT_TRUE(ui.qualityBitRateField->isHidden());

    struct Level {
        int level;
        const char* label;
    };
    // The names change at 25, 50, 75 and 100, so each band is tested at its edges. The numbers
    // follow the estimate at 1920 x 1080 and 30 frames per second: level 24 gives 6 + 5.76 =
    // 11.76, shown as 11.8.
    const Level levels[] = {{24, "Least (11.8 Mbps)"}, {25, "Low (12.0 Mbps)"},   {49, "Low (17.8 Mbps)"},
                            {50, "Med (18.0 Mbps)"},   {74, "Med (23.8 Mbps)"},   {75, "High (24.0 Mbps)"},
                            {99, "High (49.0 Mbps)"},  {100, "Best (50.0 Mbps)"}, {0, "Least (6.0 Mbps)"}};
    for (const Level& l : levels) {
        ui.qualityLevelSlider->setFocus();
        // The slider starts one step away so that the key press is a real change: 24 is reached
        // from 23 with Right. Nothing lies below 0, so that level is reached from 1 with Home.
        ui.qualityLevelSlider->setValue(l.level == 0 ? 1 : l.level - 1);
        QTest::keyClick(ui.qualityLevelSlider, l.level == 0 ? Qt::Key_Home : Qt::Key_Right);
        EXPECT_EQ(panel.stored().videoQualityLevel(), l.level);
        EXPECT_EQ(ui.qualityLevelLabel->text(), l.label);
    }
    // The loop ended at level 0, so the slider goes back to 75 to leave a known rate of 24 Mbps
    // for the field below.
    ui.qualityLevelSlider->setValue(74);
    QTest::keyClick(ui.qualityLevelSlider, Qt::Key_Right);
    EXPECT_EQ(panel.stored().videoBitsPerSecond(), 24000000);

    // The bit-rate choice shows that rate; typing stores each step and the field keeps what is typed.
    choose(*ui.qualityPopup, 2);
    EXPECT_EQ(ui.qualityBitRateField->text(), "24");
    EXPECT_FALSE(ui.qualityBitRateField->isHidden());
    EXPECT_FALSE(ui.qualityBitRateLabel->isHidden());
    EXPECT_TRUE(ui.qualityLevelSlider->isHidden());
    ui.qualityBitRateField->setFocus();
    ui.qualityBitRateField->selectAll();
    QTest::keyClicks(ui.qualityBitRateField, "2.5");
    EXPECT_EQ(panel.stored().videoBitsPerSecond(), 2500000);
    EXPECT_EQ(ui.qualityBitRateField->text(), "2.5");
    // Added behind "2.5", this makes 2.50000001, which is still 2,500,000 whole bits. Writing the
    // stored rate back into the field would cut the text to "2.5" while the user types.
    QTest::keyClicks(ui.qualityBitRateField, "0000001");
    EXPECT_EQ(ui.qualityBitRateField->text(), "2.50000001");
    ui.qualityBitRateField->selectAll();
    QTest::keyClicks(ui.qualityBitRateField, "x");
    // Text that is no number stores 0 but stays in the field.
    EXPECT_EQ(panel.stored().videoBitsPerSecond(), 0);
    EXPECT_EQ(ui.qualityBitRateField->text(), "x");
    ui.qualityBitRateField->selectAll();
    // Typed key by key: "1e4" is stored, "1e40" is no bit rate and leaves it.
    QTest::keyClicks(ui.qualityBitRateField, "1e40");
    // 10,000 Mbps are 10,000,000,000 bits, so the stored rate needs more than 32 bits.
    EXPECT_EQ(panel.stored().videoBitsPerSecond(), 10000000000);
    EXPECT_EQ(ui.qualityBitRateField->text(), "1e40");

    // Without a recording the slider stores nothing.
    choose(*ui.qualityPopup, 1);
    panel.sidebar.setExportInput(std::nullopt);
    const ExportSettingsAVFoundation before = panel.stored();
    ui.qualityLevelSlider->setValue(10);
    QTest::keyClick(ui.qualityLevelSlider, Qt::Key_Right);
    // The whole record is compared, so neither the level nor the bit rate may have moved.
    EXPECT_EQ(panel.stored(), before);
}

TEST(ExportPanelMultipassHandler, StoresThePassesAndKeepsTheChoiceShown)
{
    WebPanel panel;
    // The tag is 1 for multipass and 0 for a single pass; going back to 1 tests the change in both
    // directions.
    for (const int tag : {1, 0, 1}) {
        choose(*panel.ui.compressionPopup, tag);
        EXPECT_EQ(panel.stored().multipass(), tag == 1);
        EXPECT_EQ(shownTag(*panel.ui.compressionPopup), tag);
    }
}

TEST(ExportPanelDimensionsHandler, StoresSizesAndShowsThemBack)
{
    WebPanel panel;
    auto& popup = *panel.ui.dimensionsPopup;
    // The item tagged -1 shows a stored size that has no item to show it, and is hidden the rest
    // of the time.
    const int currentCustom = popup.indexOfItemWithTag(-1);
    EXPECT_TRUE(popup.isItemHidden(currentCustom));
    struct Case {
        int tag;
        ExportDimensions stored;
        int shown;
        QString currentCustomTitle;
    };
    // 3840 is the odd one: choosing it stores 3840 x 2160, but the popup then shows the -1 item
    // with the size as its title. The 1440 case after it checks that this item is hidden again.
    const Case cases[] = {
        {66, ExportDimensions::scale(0.6666f), 66, {}},
        {33, ExportDimensions::scale(0.3333f), 33, {}},
        {80, ExportDimensions::scale(0.8f), 80, {}},
        {25, ExportDimensions::scale(0.25f), 25, {}},
        {3840, ExportDimensions::custom({3840, 2160}), -1, "3840 x 2160"},
        {1440, ExportDimensions::custom({2560, 1440}), 1440, {}},
        {1080, ExportDimensions::custom({1920, 1080}), 1080, {}},
        {720, ExportDimensions::custom({1280, 720}), 720, {}},
        {100, ExportDimensions::fullSize(), 100, {}},
    };
    for (const Case& c : cases) {
        choose(popup, c.tag);
        EXPECT_EQ(panel.stored().dimensions(), c.stored) << c.tag;
        EXPECT_EQ(shownTag(popup), c.shown) << c.tag;
        EXPECT_EQ(popup.isItemHidden(currentCustom), c.shown != -1) << c.tag;
        if (!c.currentCustomTitle.isEmpty()) {
            EXPECT_EQ(popup.itemText(currentCustom), c.currentCustomTitle);
        }
    }
}

TEST(ExportPanelDimensionsHandler, TakesACustomSizeOfPositiveWholeNumbers)
{
    WebPanel panel;
    auto& popup = *panel.ui.dimensionsPopup;
    ExportDimensionsPopoverRunner& runner = panel.web.dimensionsHandler()->dimensionsPopoverRunner();
    platform::NumberField& width = *runner.viewController().widthField();
    platform::NumberField& height = *runner.viewController().heightField();
    EXPECT_TRUE(runner.popover().hasLightAppearance());

    struct Case {
        const char* width;
        const char* height;
        ExportDimensions stored;
    };
    const ExportDimensions previous = ExportDimensions::scale(0.5f);
    // The first pair is the only one stored. The others must leave the previous size alone: a
    // zero, negative, fractional or missing side, text, and a size equal to the source's.
    const Case cases[] = {
        {"640", "360", ExportDimensions::custom({640, 360})},
        {"0", "360", previous},
        {"640", "", previous},
        {"-640", "360", previous},
        {"640", "-360", previous},
        {"640.5", "360", previous},
        {"abc", "360", previous},
        {"1920", "1080", previous}, // the source's own size
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.width) + " x " + c.height);
        // Each case starts again from half size, so a refused entry shows up as 0.5 and not as the
        // size left by the case before.
        choose(popup, 50);
        width.setText(c.width);
        height.setText(c.height);
        // Item 0 opens the popover, and the size is taken when it closes. The fields can be filled
        // beforehand because showing the popover keeps their text.
        choose(popup, 0);
        ASSERT_TRUE(runner.popover().isShown());
        runner.popover().close();
        EXPECT_FALSE(runner.isWaiting());
        EXPECT_EQ(panel.stored().dimensions(), c.stored);
    }
    // Shown again, the fields hold what was typed last; a closing without a showing stores nothing.
    choose(popup, 50);
    choose(popup, 0);
    EXPECT_EQ(width.text(), "1920");
    runner.popover().close();
    // This reports a second closing for a popover that is no longer waiting.
    runner.popoverDidClose();
    EXPECT_EQ(panel.stored().dimensions(), previous);

    width.setText("640");
    height.setText("360");
    choose(popup, 0);
    runner.popover().close();
    // 640 x 360 has no item of its own, so the -1 item shows it.
    EXPECT_EQ(shownTag(popup), -1);
    EXPECT_EQ(popup.currentText(), "640 x 360");

    // On a 1280 x 720 source 1920 x 1080 is a size of its own, shown by its fixed item.
    ExportInput small = input1080p();
    // The typed size is compared with the current input, so a new source changes which size is
    // refused.
    small.sourcePixelDimensions = {1280, 720};
    panel.sidebar.setExportInput(small);
    width.setText("1920");
    height.setText("1080");
    choose(popup, 0);
    runner.popover().close();
    EXPECT_EQ(panel.stored().dimensions(), ExportDimensions::custom({1920, 1080}));
    EXPECT_EQ(shownTag(popup), 1080);

    // Without a recording the custom item shows no popover.
    panel.sidebar.setExportInput(std::nullopt);
    choose(popup, 0);
    EXPECT_FALSE(runner.popover().isShown());
}

TEST(ExportPanelFrameRateHandler, StoresTheRateAndSelectsIt)
{
    WebPanel panel;
    // The tags are the raw values of the rates, with 0 for automatic, so one number checks both
    // the stored rate and the shown item.
    for (const int tag : {2997, 6000, 2398, 0}) {
        choose(*panel.ui.frameRatePopup, tag);
        EXPECT_EQ(rawValue(panel.stored().frameRate()), tag);
        EXPECT_EQ(shownTag(*panel.ui.frameRatePopup), tag);
    }
}

TEST(ExportPanelAudioHandler, RebuildsTheRatesForTheCodec)
{
    WebPanel panel;
    auto& ui = panel.ui;
    EXPECT_TRUE(ui.audioSampleRatePopup->isHidden());
    EXPECT_TRUE(ui.audioBitRatePopup->isHidden());

    // Picking AAC fills in 48 kHz and 128 kbps and builds both popups, which have been hidden
    // until now.
    choose(*ui.audioCodecPopup, 3);
    EXPECT_EQ(panel.stored().audioSampleRateHz(), 48000);
    EXPECT_EQ(panel.stored().audioBitsPerSecond(), 128000);
    // The encoder's rates in ascending order, without 7350 Hz, which has no bit rate.
    EXPECT_EQ(tags(*ui.audioSampleRatePopup),
              (QList<int>{8000, 11025, 16000, 22050, 32000, 44100, 48000, 96000}));
    EXPECT_EQ(ui.audioSampleRatePopup->itemText(1), "11.025 kHz");
    EXPECT_EQ(ui.audioSampleRatePopup->itemText(5), "44.100 kHz");
    EXPECT_EQ(ui.audioSampleRatePopup->itemText(7), "96 kHz");
    EXPECT_EQ(tags(*ui.audioBitRatePopup), (QList<int>{64000, 96000, 128000, 192000, 320000}));
    EXPECT_EQ(ui.audioBitRatePopup->currentText(), "128 kbps");
    EXPECT_FALSE(ui.audioBitRatePopup->isHidden());

    struct Band {
        int rate;
        QList<int> bitRates;
        int shown;
    };
    // The bit rates offered depend on the sample rate. At 8000 Hz only 32 kbps is left, so the
    // popup shows 32 while 128 stays stored; at 16000 Hz 128 is offered again and shown.
    const Band bands[] = {{8000, {32000}, 32000},
                          {16000, {64000, 96000, 128000}, 128000},
                          {32000, {64000, 96000, 128000, 192000}, 128000},
                          {44100, {64000, 96000, 128000, 192000, 320000}, 128000}};
    for (const Band& b : bands) {
        choose(*ui.audioSampleRatePopup, b.rate);
        EXPECT_EQ(panel.stored().audioSampleRateHz(), b.rate);
        EXPECT_EQ(panel.stored().audioBitsPerSecond(), 128000) << "kept until the user picks one";
        EXPECT_EQ(tags(*ui.audioBitRatePopup), b.bitRates) << b.rate;
        EXPECT_EQ(shownTag(*ui.audioBitRatePopup), b.shown) << b.rate;
    }
    choose(*ui.audioBitRatePopup, 320000);
    EXPECT_EQ(panel.stored().audioBitsPerSecond(), 320000);
    // This function counts in kbps while the popup tags are in bits per second. 8000 Hz still
    // belongs to the lowest band and offers 32 alone; 8001 is the first rate of the next band.
    EXPECT_EQ(availableEncodeBitRates(platform::fourCharCode("aac "), 8001), (QList<int>{32, 64}));
    // Below 8000 Hz there is no band, which is why 7350 Hz is missing from the popup.
    EXPECT_TRUE(availableEncodeBitRates(platform::fourCharCode("aac "), 7999).isEmpty());
    EXPECT_TRUE(availableEncodeBitRates(platform::AudioFormatLinearPCM, 48000).isEmpty());

    // Linear PCM moves an MPEG-4 movie to QuickTime, keeps the rates and has no bit rate.
    choose(*ui.formatPopup, 2);
    choose(*ui.audioCodecPopup, 1);
    // The format was set to MPEG-4 just before, so the codec choice itself has changed it. The
    // 44100 Hz left by the last band is in the new list too and stays.
    EXPECT_EQ(panel.stored().format(), ExportFileFormat::QuickTime);
    EXPECT_EQ(panel.stored().audioSampleRateHz(), 44100);
    EXPECT_EQ(tags(*ui.audioSampleRatePopup), (QList<int>{44100, 48000, 96000, 192000}));
    EXPECT_TRUE(tags(*ui.audioBitRatePopup).isEmpty());
    EXPECT_TRUE(ui.audioBitRatePopup->isHidden());
    choose(*ui.formatPopup, 0);
    choose(*ui.audioCodecPopup, 3);
    // AAC fits the automatic format, so choosing it leaves the format alone.
    EXPECT_EQ(panel.stored().format(), ExportFileFormat::automatic);

    // Automatic hides both and leaves their items.
    choose(*ui.audioCodecPopup, 0);
    EXPECT_TRUE(ui.audioSampleRatePopup->isHidden());
    EXPECT_TRUE(ui.audioBitRatePopup->isHidden());
    // Eight is the number of AAC rates listed above: the items stay while the popup is hidden.
    EXPECT_EQ(ui.audioSampleRatePopup->count(), 8);
}

TEST(ExportPanelAudioHandler, FallsBackWhenNoEncoderAnswers)
{
    // A query that fails gives the fixed list for the codec, and the lossless one reaches up to
    // 192 kHz.
    const auto none = [](quint32) { return platform::Result<QList<int>>(platform::Error("Test", 1)); };
    EXPECT_EQ(availableEncodeSampleRates(platform::AudioFormatMPEG4AAC, none), (QList<int>{44100, 48000}));
    EXPECT_EQ(availableEncodeSampleRates(platform::AudioFormatLossless, none),
              (QList<int>{44100, 48000, 96000, 192000}));
    // Here the query succeeds but finds no rates. That counts as an answer, so the result is empty
    // and the fixed list is not used.
    const auto spans = [](quint32) { return platform::Result<QList<int>>(QList<int>{}); };
    EXPECT_TRUE(availableEncodeSampleRates(platform::AudioFormatMPEG4AAC, spans).isEmpty());
}
