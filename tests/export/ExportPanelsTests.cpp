/*
 * Drives the export panels as a user or a caller would and compares three things: the settings a
 * panel stores, what its controls show, and which panel the sidebar has on show. A panel is
 * fetched by its row and cast to the class expected there, so the order of the rows matters to
 * nearly everything here. choose() moves a pop-up and emits activated(), which makes the panel
 * store the choice, while a bare setCurrentIndex() moves only the display. Several tests use that
 * gap: they put a control out of step with the stored settings and then see whether the panel
 * refreshed it.
 */
#include "ExportPanelsTestSupport.h"
#include "export/panels/ExportPanelGIF.h"
#include "export/panels/ExportPanelProRes.h"
#include "export/panels/ExportPanelWebAndDevices.h"
#include "export/panels/ExportPanelYouTube.h"
#include "ui_ExportPanelProRes.h"
#include "ui_ExportPanelWebAndDevices.h"
#include "ui_ExportSidebarAndSettingsViewController.h"

#include <QFile>
#include <QMap>
#include <QXmlStreamReader>

using namespace exporttest;

namespace {

using TagSets = QMap<QString, QList<int>>;

// The itemTags of every pop-up button in an interface file, read from the file itself.
TagSets tagSetsOfInterfaceFile(const QString& name)
{
    // QMO_SOURCE_DIR has to be a string literal, because it is joined to the rest of the path at
    // compile time. The interface file is read from the source tree, not from the generated ui_
    // headers.
    QFile file(QStringLiteral(QMO_SOURCE_DIR "/export/panels/") + name + QStringLiteral(".ui"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    QXmlStreamReader xml(&file);
    TagSets sets;
    // The names of the widget elements still open, innermost last, so that a property found on the
    // way belongs to widgets.last().
    QStringList widgets;
    QString property;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"widget") {
            // A pop-up gets its entry as soon as its element opens. One without itemTags then
            // stands in the result with an empty list instead of being left out, which is how
            // audioSampleRatePopup is expected below.
            widgets << xml.attributes().value("name").toString();
            if (xml.attributes().value("class") == u"platform::PopUpButton")
                sets[widgets.last()] = {};
        } else if (xml.isEndElement() && xml.name() == u"widget") {
            // Without this, a property that follows a nested widget would be put down to that
            // child instead of its parent.
            widgets.removeLast();
        } else if (xml.isStartElement() && xml.name() == u"property") {
            // The name is an attribute of the property element but the value is the text of a
            // child element, so the name is kept until that child is reached.
            property = xml.attributes().value("name").toString();
        } else if (xml.isStartElement() && xml.name() == u"string" && property == u"itemTags") {
            // The tags are one comma-separated text: "3840, 1440" gives 3840 and 1440, in that
            // order.
            for (const QString& tag : xml.readElementText().split(',', Qt::SkipEmptyParts))
                sets[widgets.last()] << tag.trimmed().toInt();
            // Cleared so that no later string element is taken for tags before the next property
            // begins.
            property.clear();
        }
    }
    // atEnd() is also true after a parse error. The loop therefore ends quietly on a malformed
    // file, and only this check tells its partial result from a complete one.
    EXPECT_FALSE(xml.hasError()) << name.toStdString() << ": " << xml.errorString().toStdString();
    return sets;
}

// Lists compare in order, so these are also the order of the items in the pop-ups. A tag is either
// a pixel size or a percentage: in the service panel test 1080 stores 1920 x 1080 and 66 stores a
// scale of 0.6666.
const QList<int> FixedSizeTags{3840, 1440, 1080, 720, 100, 80, 75, 66, 50, 33, 25};
const QList<int> SizeTags = FixedSizeTags + QList<int>{0, -1};
// Rates are in hundredths of a frame per second, so 2997 is fps2997 and 2400 is fps24; 0 is the
// automatic rate.
const QList<int> FrameRateTags{0, 6000, 5994, 5000, 3000, 2997, 2500, 2400, 2398, 2000, 1500, 1000, 500};

} // namespace

TEST(ExportPanelInterfaceFiles, CarryTheTagsOfTheirChoices)
{
    // The three service panels offer the fixed sizes only, without the items tagged 0 and -1 that
    // Web & Devices and ProRes add.
    const TagSets service{
        {"dimensionsPopup", FixedSizeTags}, {"compressionPopup", {0, 1}}, {"frameRatePopup", FrameRateTags}};
    // An empty list beside a pop-up means that the pop-up exists but the file gives it no tags;
    // the sample rates, for one, are filled in while running. An empty set beside a file means
    // that it has no pop-up at all.
    const QMap<QString, TagSets> expected{
        {"ExportPanelWebAndDevices",
         {{"dimensionsPopup", SizeTags},
          {"formatPopup", {0, 1, 2, 3}},
          {"videoCodecPopup", {0, 1, 2, 3, 4, 5, 6, 7}},
          {"compressionPopup", {0, 1}},
          {"qualityPopup", {0, 1, 2}},
          {"frameRatePopup", FrameRateTags},
          {"audioCodecPopup", {0, 1, 2, 3}},
          {"audioSampleRatePopup", {}},
          {"audioBitRatePopup", {}}}},
        {"ExportPanelProRes",
         {{"dimensionsPopup", SizeTags},
          {"videoCodecPopup", {4, 5, 6, 7}},
          {"frameRatePopup", FrameRateTags},
          {"audioCodecPopup", {0, 1, 2, 3}},
          {"audioSampleRatePopup", {}},
          {"audioBitRatePopup", {}}}},
        {"ExportPanelGIF", {}},
        {"ExportPanelYouTube", service},
        {"ExportPanelVimeo", service},
        {"ExportPanelFacebook", service},
        {"ExportDimensionsPopoverViewController", {}},
        {"ExportSidebarAndSettingsViewController", {}},
    };
    // Whole maps are compared, so a pop-up added to a file without an entry above fails just as a
    // missing one does.
    for (auto file = expected.begin(); file != expected.end(); ++file)
        EXPECT_EQ(tagSetsOfInterfaceFile(file.key()), file.value()) << file.key().toStdString();
}

TEST(ExportSidebar, ListsTheSixDestinationsAndSwitchesBetweenThem)
{
    ShownSidebar shown;
    ExportSidebarAndSettingsViewController& sidebar = shown.sidebar;
    QListWidget& table = *sidebar.ui()->sidebarTableView;
    QStringList titles;
    for (int row = 0; row < table.count(); ++row)
        titles << table.item(row)->text();
    // The other tests reach panels by these rows: 0 for Web & Devices, 1 for ProRes, 3 to 5 for
    // the services. A new order here has to be followed there.
    EXPECT_EQ(titles, (QStringList{"Web & Devices", "ProRes", "GIF", "YouTube", "Vimeo", "Facebook"}));
    for (const auto& panel : sidebar.panels())
        EXPECT_EQ(panel->delegate(), &sidebar) << panel->identifier().toStdString();
    EXPECT_EQ(sidebar.selectedRow(), 0);
    // Compared by address: the panel on show must be the very object in the list, not an equal
    // one.
    EXPECT_EQ(sidebar.shownPanel(), &sidebar.panelAt(0));
    EXPECT_TRUE(sidebar.panelAt(0).view()->isVisible());

    // A change made on Web & Devices survives a visit to another panel.
    auto& web = static_cast<ExportPanelWebAndDevices&>(sidebar.panelAt(0));
    choose(*web.ui()->formatPopup, 1);
    table.setCurrentRow(4);
    EXPECT_EQ(sidebar.shownPanel()->identifier(), "Vimeo");
    EXPECT_TRUE(sidebar.panelAt(4).view()->isVisible());
    EXPECT_FALSE(web.view()->isVisible());
    table.setCurrentRow(0);
    EXPECT_EQ(sidebar.shownPanel(), &web);
    // Both halves are checked, the stored format and the pop-up, since either could be lost alone
    // when the panel is hidden and shown again.
    EXPECT_EQ(web.settings().asAVFoundation()->format(), ExportFileFormat::QuickTime);
    EXPECT_EQ(shownTag(*web.ui()->formatPopup), 1);

    // GIF is brought up first so that the fall back to Web & Devices is a real change.
    // clearSelection() leaves the current item as it is, so a sidebar that followed only the
    // current row would stay on GIF.
    table.setCurrentRow(2);
    table.clearSelection();
    EXPECT_EQ(sidebar.shownPanel(), &web);
    sidebar.selectTab("Audio"); // no panel of its own
    EXPECT_EQ(sidebar.shownPanel(), &web);
}

TEST(ExportPanelInterface, WritingBackWhatWasReadChangesNothing)
{
    ShownSidebar shown;
    for (const auto& panel : shown.sidebar.panels()) {
        // A copy, so that the comparison after setSettings() is with the old values and not with
        // the panel's own record.
        const ExportSettings before = panel->settings();
        panel->setSettings(before);
        EXPECT_EQ(*panel->settings().asAVFoundation(), *before.asAVFoundation())
            << panel->identifier().toStdString();
        // changeSettings() hands over the stored settings to be edited in place. The pointer is
        // used unchecked because each panel holds an AVFoundation record at this point.
        panel->changeSettings(
            [](ExportSettings& settings) { settings.asAVFoundation()->setMultipass(true); });
        EXPECT_TRUE(panel->settings().asAVFoundation()->multipass());
        EXPECT_FALSE(panel->isSettingSettings());
    }
    // An audio-only record is refused and the panel keeps what it had.
    ExportPanelWebAndDevices& web = static_cast<ExportPanelWebAndDevices&>(shown.sidebar.panelAt(0));
    // Copied by value for the same reason: the record is compared after the panel has been offered
    // another.
    const ExportSettingsAVFoundation kept = *web.settings().asAVFoundation();
    web.setSettings(ExportSettingsAudioOnly(ExportSettingsType::audio, ExporterIdentifier::audioOnly,
                                            ExportAudioFileFormat::m4a, ExportAudioCodec::AAC, 48000, 128000,
                                            false, ExportDimensions::fullSize()));
    EXPECT_EQ(*web.settings().asAVFoundation(), kept);
}

TEST(ExportPanelWebAndDevices, KeepsFormatAndCodecsConsistent)
{
    ShownSidebar shown;
    auto& web = static_cast<ExportPanelWebAndDevices&>(shown.sidebar.panelAt(0));
    EXPECT_EQ(*web.settings().asAVFoundation(), ExportPanelWebAndDevices::defaultSettings());
    EXPECT_EQ(web.settings().fileExtension(), "mp4");
    auto& ui = *web.ui();
    // isItemHidden() takes an index, not a tag. Items are hidden rather than removed, so the index
    // found here stays good through all the cases.
    const int jpeg = ui.videoCodecPopup->indexOfItemWithTag(3);

    struct Case {
        const char* name;
        ExportVideoCodec videoCodec;
        ExportAudioCodec audioCodec;
        int formatTag;
        ExportVideoCodec videoAfter;
        ExportAudioCodec audioAfter;
        bool jpegHidden;
    };
    // Only MPEG-4, tag 2, drops anything: linear PCM, Apple Lossless and JPEG each become
    // automatic, while H.264, H.265 and AAC stay. In the fourth case QuickTime with JPEG and AAC
    // is switched to tag 2, giving automatic video, AAC audio and a hidden JPEG item.
    const Case cases[] = {
        {"MPEG-4 turns linear PCM to automatic", ExportVideoCodec::H264, ExportAudioCodec::LPCM, 2,
         ExportVideoCodec::H264, ExportAudioCodec::automatic, true},
        {"MPEG-4 turns Apple Lossless to automatic", ExportVideoCodec::H264, ExportAudioCodec::AppleLossless,
         2, ExportVideoCodec::H264, ExportAudioCodec::automatic, true},
        {"MPEG-4 keeps AAC", ExportVideoCodec::H265, ExportAudioCodec::AAC, 2, ExportVideoCodec::H265,
         ExportAudioCodec::AAC, true},
        {"MPEG-4 turns JPEG to automatic", ExportVideoCodec::JPEG, ExportAudioCodec::AAC, 2,
         ExportVideoCodec::automatic, ExportAudioCodec::AAC, true},
        {"HEIF keeps linear PCM", ExportVideoCodec::JPEG, ExportAudioCodec::LPCM, 3, ExportVideoCodec::JPEG,
         ExportAudioCodec::LPCM, false},
        {"QuickTime keeps both", ExportVideoCodec::JPEG, ExportAudioCodec::AppleLossless, 1,
         ExportVideoCodec::JPEG, ExportAudioCodec::AppleLossless, false},
        {"automatic keeps both", ExportVideoCodec::JPEG, ExportAudioCodec::LPCM, 0, ExportVideoCodec::JPEG,
         ExportAudioCodec::LPCM, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case begins again from QuickTime, which accepts all the codecs in the table, so
        // nothing carries over from the case before and only the choice of format can alter the
        // pair.
        ExportSettingsAVFoundation start = ExportPanelWebAndDevices::defaultSettings();
        start.setFormat(ExportFileFormat::QuickTime);
        start.setVideoCodec(c.videoCodec);
        start.setAudioCodec(c.audioCodec);
        web.setSettings(start);
        choose(*ui.formatPopup, c.formatTag);
        const ExportSettingsAVFoundation after = *web.settings().asAVFoundation();
        EXPECT_EQ(rawValue(after.format()), c.formatTag);
        EXPECT_EQ(after.videoCodec(), c.videoAfter);
        EXPECT_EQ(after.audioCodec(), c.audioAfter);
        EXPECT_EQ(ui.videoCodecPopup->isItemHidden(jpeg), c.jpegHidden);
        // The tags of these pop-ups are the raw values of the enumerations, so the display can be
        // checked against the stored value directly.
        EXPECT_EQ(shownTag(*ui.videoCodecPopup), rawValue(c.videoAfter));
        EXPECT_EQ(shownTag(*ui.audioCodecPopup), rawValue(c.audioAfter));
        // An automatic audio codec has no sample rate to choose, and its pop-up goes away with it.
        EXPECT_EQ(ui.audioSampleRatePopup->isHidden(), c.audioAfter == ExportAudioCodec::automatic);
    }

    // Back to QuickTime after JPEG went: the item is offered again and the codec stays automatic.
    choose(*ui.formatPopup, 2);
    // The last case left JPEG stored under the automatic format, so this switch to MPEG-4 drops
    // it. The dropped codec is not remembered, as the return to QuickTime shows.
    EXPECT_EQ(web.settings().asAVFoundation()->videoCodec(), ExportVideoCodec::automatic);
    choose(*ui.formatPopup, 1);
    EXPECT_FALSE(ui.videoCodecPopup->isItemHidden(jpeg));
    EXPECT_EQ(web.settings().asAVFoundation()->videoCodec(), ExportVideoCodec::automatic);

    // A chosen codec is stored and nothing is refreshed.
    ui.formatPopup->setCurrentIndex(ui.formatPopup->indexOfItemWithTag(3)); // shown, not chosen
    choose(*ui.videoCodecPopup, 2);
    EXPECT_EQ(web.settings().asAVFoundation()->videoCodec(), ExportVideoCodec::H265);
    // The stored format is still QuickTime, so a refresh would have set this pop-up back to 1.
    EXPECT_EQ(shownTag(*ui.formatPopup), 3);
}

TEST(ExportPanelWebAndDevices, ShowsSettingsWrittenFromOutsideWithoutActing)
{
    ShownSidebar shown;
    auto& web = static_cast<ExportPanelWebAndDevices&>(shown.sidebar.panelAt(0));
    auto& ui = *web.ui();
    const ExportSettingsAVFoundation written(
        ExportSettingsType::AVFoundation, ExporterIdentifier::AVFoundation, ExportDimensions::scale(0.6666f),
        ExportFileFormat::QuickTime, ExportVideoCodec::H265, true, ExportVideoQualityChoice::bitRate, 40,
        8500000, ExportFrameRate::fps2997, ExportAudioCodec::AAC, 44100, 192000, false);
    // The user's signals of every control, none of which a refresh may send.
    int userSignals = 0;
    // Qt sends activated, textEdited and actionTriggered for user actions, not for
    // setCurrentIndex(), setText() or setValue(). A count above 0 therefore means that a refresh
    // went through the path of a user's choice, which could write settings back.
    for (auto* popup : web.view()->findChildren<platform::PopUpButton*>())
        QObject::connect(popup, &QComboBox::activated, [&] { ++userSignals; });
    QObject::connect(ui.qualityBitRateField, &QLineEdit::textEdited, [&] { ++userSignals; });
    QObject::connect(ui.qualityLevelSlider, &QSlider::actionTriggered, [&] { ++userSignals; });
    web.setSettings(written);
    EXPECT_EQ(userSignals, 0);
    EXPECT_EQ(*web.settings().asAVFoundation(), written);
    EXPECT_EQ(shownTag(*ui.dimensionsPopup), 66);
    EXPECT_EQ(shownTag(*ui.formatPopup), 1);
    EXPECT_EQ(shownTag(*ui.videoCodecPopup), 2);
    // Tag 1 stands for multipass being true.
    EXPECT_EQ(shownTag(*ui.compressionPopup), 1);
    EXPECT_EQ(shownTag(*ui.qualityPopup), 2);
    // The field is in megabits: 8500000 bits per second shows as 8.5.
    EXPECT_EQ(ui.qualityBitRateField->text(), "8.5");
    EXPECT_EQ(shownTag(*ui.frameRatePopup), 2997);
    EXPECT_EQ(shownTag(*ui.audioCodecPopup), 3);
    EXPECT_EQ(shownTag(*ui.audioSampleRatePopup), 44100);
    EXPECT_EQ(shownTag(*ui.audioBitRatePopup), 192000);

    // A level whose slider action would store a new estimate.
    ExportSettingsAVFoundation byLevel = written;
    byLevel.setVideoQualityChoice(ExportVideoQualityChoice::level);
    web.setSettings(byLevel);
    // The stored 8500000 has to survive the slider being placed at 40, and the label shows that
    // same rate.
    EXPECT_EQ(*web.settings().asAVFoundation(), byLevel);
    EXPECT_EQ(ui.qualityLevelSlider->value(), 40);
    EXPECT_EQ(ui.qualityLevelLabel->text(), "Low (8.5 Mbps)");
    EXPECT_EQ(userSignals, 0);

    // The settings of other panels, and showing the panel again.
    web.setSettings(shown.sidebar.panelAt(1).settings());
    EXPECT_EQ(shownTag(*ui.videoCodecPopup), 6);
    EXPECT_EQ(shownTag(*ui.audioCodecPopup), 1);
    // ProRes stores a rate of 0 and the pop-up shows 48000 for it. The comparison that follows
    // proves that the shown rate was not written into the settings.
    EXPECT_EQ(shownTag(*ui.audioSampleRatePopup), 48000);
    EXPECT_EQ(*web.settings().asAVFoundation(), *shown.sidebar.panelAt(1).settings().asAVFoundation());
    web.setSettings(shown.sidebar.panelAt(3).settings());
    EXPECT_EQ(shownTag(*ui.formatPopup), 1);
    EXPECT_EQ(shownTag(*ui.videoCodecPopup), 1);
    // Puts the display out of step with the stored QuickTime. Leaving the panel and coming back
    // has to refresh it to 1 and must not store the 0.
    ui.formatPopup->setCurrentIndex(0);
    shown.sidebar.ui()->sidebarTableView->setCurrentRow(3);
    shown.sidebar.ui()->sidebarTableView->setCurrentRow(0);
    EXPECT_EQ(shownTag(*ui.formatPopup), 1);
    EXPECT_EQ(*web.settings().asAVFoundation(), *shown.sidebar.panelAt(3).settings().asAVFoundation());
}

TEST(ExportPanelWebAndDevices, TakesSettingsWrittenBeforeItsViewLoads)
{
    // No ShownSidebar is built here to set the locale, so the test sets it itself.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    ExportPanelWebAndDevices web(fixedEncoderRates);
    ExportSettingsAVFoundation written = ExportPanelWebAndDevices::defaultSettings();
    written.setFormat(ExportFileFormat::HEIF);
    written.setAudioCodec(ExportAudioCodec::LPCM);
    written.setFrameRate(ExportFrameRate::fps24);
    web.setSettings(written);
    // Writing settings must not load the view. The first call of view() below does, and the
    // controls then have to start from the written record.
    EXPECT_FALSE(web.isViewLoaded());
    EXPECT_EQ(*web.settings().asAVFoundation(), written);
    web.view()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(web.view()));
    EXPECT_EQ(shownTag(*web.ui()->formatPopup), 3);
    EXPECT_EQ(shownTag(*web.ui()->audioCodecPopup), 1);
    EXPECT_EQ(shownTag(*web.ui()->frameRatePopup), 2400);
    EXPECT_EQ(*web.settings().asAVFoundation(), written);
}

TEST(ExportPanelProRes, StartsAsAMasterAndStoresItsCodecWithoutRefreshing)
{
    ShownSidebar shown;
    auto& prores = static_cast<ExportPanelProRes&>(shown.sidebar.panelAt(1));
    // isViewLoaded() is asked first because view() would load the view, and the check would alter
    // what it looks at.
    EXPECT_FALSE(prores.isViewLoaded() && prores.view()->isVisible());
    shown.sidebar.ui()->sidebarTableView->setCurrentRow(1);
    auto& ui = *prores.ui();
    EXPECT_EQ(*prores.settings().asAVFoundation(), ExportPanelProRes::defaultSettings());
    EXPECT_EQ(prores.settings().fileExtension(), "mov");
    EXPECT_EQ(shownTag(*ui.dimensionsPopup), 100);
    EXPECT_EQ(shownTag(*ui.videoCodecPopup), 6);
    EXPECT_EQ(shownTag(*ui.frameRatePopup), 0);
    EXPECT_EQ(shownTag(*ui.audioCodecPopup), 1);
    EXPECT_FALSE(ui.audioSampleRatePopup->isHidden());
    // Linear PCM has its own list of rates: 192000 is not among those that fixedEncoderRates
    // gives.
    EXPECT_EQ(tags(*ui.audioSampleRatePopup), (QList<int>{44100, 48000, 96000, 192000}));
    EXPECT_EQ(shownTag(*ui.audioSampleRatePopup), 48000);
    // 0 is kept in the settings although the pop-up shows 48000; showing a rate does not store it.
    EXPECT_EQ(prores.settings().asAVFoundation()->audioSampleRateHz(), 0);
    EXPECT_TRUE(ui.audioBitRatePopup->isHidden());
    EXPECT_EQ(ui.audioSeparateTracksCheckbox->state(), platform::CheckBox::State::On);

    ui.frameRatePopup->setCurrentIndex(ui.frameRatePopup->indexOfItemWithTag(2400)); // shown, not chosen
    choose(*ui.videoCodecPopup, 4);
    EXPECT_EQ(prores.settings().asAVFoundation()->videoCodec(), ExportVideoCodec::ProRes422);
    // Still 2400, although the stored rate is automatic: storing the codec left the other controls
    // alone.
    EXPECT_EQ(shownTag(*ui.frameRatePopup), 2400);
    choose(*ui.dimensionsPopup, 50); // a handler's change refreshes everything
    // The refresh read the stored automatic rate and replaced the 2400 that was only on display.
    EXPECT_EQ(shownTag(*ui.frameRatePopup), 0);
    QTest::mouseClick(ui.audioSeparateTracksCheckbox, Qt::LeftButton);
    EXPECT_FALSE(prores.settings().asAVFoundation()->audioSeparateTracks());
}

TEST(ExportPanelGIF, CarriesFixedSettingsAndNoControls)
{
    // This panel is made without a sidebar and without a source of encoder rates, as it has no
    // audio controls to fill.
    ExportPanelGIF gif;
    const ExportSettingsAVFoundation settings = *gif.settings().asAVFoundation();
    EXPECT_EQ(settings.format(), ExportFileFormat::QuickTime);
    EXPECT_EQ(settings.videoCodec(), ExportVideoCodec::H264);
    EXPECT_EQ(settings.videoQualityLevel(), 75);
    EXPECT_EQ(settings.audioCodec(), ExportAudioCodec::AAC);
    EXPECT_EQ(settings.audioSampleRateHz(), 48000);
    EXPECT_EQ(settings.audioBitsPerSecond(), 128000);
    EXPECT_FALSE(settings.audioSeparateTracks());
    EXPECT_EQ(gif.title(), "GIF");
    EXPECT_EQ(gif.identifier(), "GIF");
    EXPECT_TRUE(gif.view()->findChildren<platform::PopUpButton*>().isEmpty());
}

TEST(ExportServicePanels, StoreTheUsersChoicesAndNeverShowSettingsBack)
{
    ShownSidebar shown;
    shown.sidebar.ui()->sidebarTableView->setCurrentRow(3);
    auto& youtube = static_cast<ExportPanelYouTube&>(shown.sidebar.panelAt(3));
    EXPECT_EQ(*youtube.settings().asAVFoundation(), ExportServicePanel::defaultSettings());
    EXPECT_EQ(youtube.settings().fileExtension(), "mov");

    struct Case {
        int tag;
        ExportDimensions dimensions;
    };
    // A tag may name the height, as 1080 does for 1920 x 1080, or the width, as 3840 does for 3840
    // x 2160. Thirds are stored to four digits, 0.6666 and 0.3333, not as 0.66 and 0.33.
    const Case sizes[] = {{1080, ExportDimensions::custom({1920, 1080})},
                          {66, ExportDimensions::scale(0.6666f)},
                          {3840, ExportDimensions::custom({3840, 2160})},
                          {33, ExportDimensions::scale(0.3333f)},
                          {100, ExportDimensions::fullSize()}};
    for (const Case& c : sizes) {
        choose(*youtube.dimensionsPopup(), c.tag);
        EXPECT_EQ(youtube.settings().dimensions(), c.dimensions) << c.tag;
    }
    // Tag 1 is chosen first because tag 0 alone would prove nothing if multipass was off from the
    // start.
    choose(*youtube.compressionPopup(), 1);
    choose(*youtube.compressionPopup(), 0);
    EXPECT_FALSE(youtube.settings().asAVFoundation()->multipass());
    choose(*youtube.frameRatePopup(), 2997);
    EXPECT_EQ(youtube.settings().asAVFoundation()->frameRate(), ExportFrameRate::fps2997);
    choose(*youtube.frameRatePopup(), 0);
    EXPECT_EQ(youtube.settings().asAVFoundation()->frameRate(), ExportFrameRate::automatic);

    choose(*youtube.frameRatePopup(), 2400);
    ExportSettingsAVFoundation other = ExportServicePanel::defaultSettings();
    other.setFrameRate(ExportFrameRate::fps60);
    other.setDimensions(ExportDimensions::scale(0.5f));
    youtube.setSettings(other);
    EXPECT_EQ(*youtube.settings().asAVFoundation(), other);
    // The record now says fps60, yet the pop-up keeps the user's last choice: these panels store
    // what they are given without showing it.
    EXPECT_EQ(shownTag(*youtube.frameRatePopup()), 2400);
    // 100 is the last size chosen in the loop above, while the stored scale is 0.5.
    EXPECT_EQ(shownTag(*youtube.dimensionsPopup()), 100);

    const QList<QString> identifiers{"YouTube", "Vimeo", "Facebook"};
    for (int row = 3; row < 6; ++row) {
        EXPECT_EQ(shown.sidebar.panelAt(row).identifier(), identifiers[row - 3]);
        EXPECT_EQ(shown.sidebar.panelAt(row).title(), identifiers[row - 3]);
    }
}
