/*
 * Checks, without any widgets, the rules by which typed text, on/off items and the clock turn into
 * ExportMetadata and display strings. The tests that depend on the date inject a hand-moved clock,
 * so "now" is an exact value. State goes in through textDidChange, setIncluded and setTitle and is
 * read back through metadata(), which is handed the player's time as an argument, so no player is
 * needed. Tag splitting and the title fallback are run as tables of cases.
 */
#include "export/window/ExportInfoModel.h"

#include <gtest/gtest.h>

using Item = ExportInfoModel::Item;
using platform::MediaTime;

namespace {

const QDateTime firstNow(QDate(2026, 3, 4), QTime(10, 20, 30));

// A clock that the test moves by hand.
struct TestClock {
    QDateTime now = firstNow;
    ExportInfoModel::Clock clock()
    {
        // The closure holds a pointer to this object, so the TestClock must outlive the model and
        // must not be moved. The tests declare it before the model for that reason.
        return [this] { return now; };
    }
};

} // namespace

TEST(ExportInfoModel, TypingTurnsAnItemOnAndTurningItOffClearsIt)
{
    TestClock clock;
    ExportInfoModel model(clock.clock());
    model.reset();
    for (const Item item : {Item::description, Item::tags, Item::author}) {
        SCOPED_TRACE(int(item));
        EXPECT_FALSE(model.isIncluded(item));
        model.textDidChange(item, "typed");
        EXPECT_TRUE(model.isIncluded(item));
        model.textDidChange(item, ""); // emptied by typing: still on
        EXPECT_TRUE(model.isIncluded(item));
        // Text goes back in first, so that the empty string below can come only from switching the
        // item off.
        model.textDidChange(item, "again");
        model.setIncluded(item, false);
        EXPECT_EQ(model.text(item), "");
        model.setIncluded(item, true);
        EXPECT_EQ(model.text(item), "");
    }
    model.setCreationDate(QDateTime(QDate(2001, 1, 1), QTime(0, 0)));
    model.setIncluded(Item::creationDate, true);
    // Moving on to 10:21:30 keeps the expected date apart from both the picked 2001 date and the
    // starting time, which shows that the clock is read again at switch-off.
    clock.now = firstNow.addSecs(60);
    model.setIncluded(Item::creationDate, false);
    EXPECT_EQ(model.creationDate(), clock.now);
}

TEST(ExportInfoModel, MetadataHoldsTheItemsThatAreOn)
{
    TestClock clock;
    ExportInfoModel model(clock.clock());
    model.reset();
    model.setTitle(" Talk ");
    // A player time is passed although the poster is off. Comparing whole structs then proves that
    // it is ignored and that no other item slips in.
    const ExportMetadata none = model.metadata(MediaTime(1500, 1000));
    ExportMetadata onlyName;
    onlyName.name = " Talk ";
    EXPECT_EQ(none, onlyName);

    model.textDidChange(Item::description, "About it");
    model.textDidChange(Item::tags, "a,b");
    model.textDidChange(Item::author, "Me");
    // The three text items went on by typing. The date and the poster have no text, so they are
    // switched on directly.
    model.setIncluded(Item::creationDate, true);
    model.setIncluded(Item::poster, true);
    const ExportMetadata all = model.metadata(MediaTime(1500, 1000));
    EXPECT_EQ(all.name, " Talk ");
    EXPECT_EQ(all.description, "About it");
    EXPECT_EQ(all.tags, QStringList({"a", "b"}));
    EXPECT_EQ(all.author, "Me");
    EXPECT_EQ(all.creationDate, firstNow);
    EXPECT_EQ(all.posterImageTime, MediaTime(1500, 1000));
    // Without a player the poster is on but has no time.
    EXPECT_FALSE(model.metadata(std::nullopt).posterImageTime.has_value());
}

TEST(ExportInfoModel, TagsSplitAtEveryCommaAndBlank)
{
    // Each separator ends a piece and empty pieces are kept: in "a, b" the comma ends "a" and the
    // blank ends an empty piece, giving three tags. Empty text gives one empty tag, not an empty
    // list.
    const struct {
        QString text;
        QStringList tags;
    } cases[] = {
        {"a,b", {"a", "b"}},
        {"a, b", {"a", "", "b"}},
        {"", {""}},
        {"one two,three", {"one", "two", "three"}},
        {"tab\tstays", {"tab\tstays"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExportInfoModel::tags(c.text), c.tags) << c.text.toStdString();
}

TEST(ExportInfoModel, ABlankTitleGivesWayToTheRecordingsName)
{
    const struct {
        QString title;
        std::optional<QString> inputName;
        bool refused;
        QString after;
    } cases[] = {
        {"   ", QString("Recording 1"), true, "Recording 1"},
        {"", QString("Recording 1"), true, "Recording 1"},
        {" Talk", QString("Recording 1"), false, " Talk"},
        {"\t", QString("Recording 1"), false, "\t"}, // only spaces count as blanks
        {"  ", std::nullopt, true, "Untitled"},
    };
    for (const auto& c : cases) {
        ExportInfoModel model;
        model.setExportInputName(c.inputName);
        model.setTitle(c.title);
        EXPECT_EQ(model.finishTitleEditing(), c.refused) << c.title.toStdString();
        EXPECT_EQ(model.title(), c.after);
    }
}

TEST(ExportInfoModel, PosterLabelShowsThePlayersTimeWhileOn)
{
    ExportInfoModel model;
    model.reset();
    const ExportInfoModel::PosterLabel off = model.posterLabel(MediaTime(65250, 1000));
    EXPECT_EQ(off.text, "00:00:00");
    EXPECT_EQ(off.visible, false);
    model.setIncluded(Item::poster, true);
    // 65250/1000 is 65.25 seconds, hence one minute and 05.25.
    const ExportInfoModel::PosterLabel on = model.posterLabel(MediaTime(65250, 1000));
    EXPECT_EQ(on.text, "01:05.25");
    EXPECT_EQ(on.visible, true);
    const ExportInfoModel::PosterLabel noPlayer = model.posterLabel(std::nullopt);
    EXPECT_EQ(noPlayer.text, "00:00:00");
    // Visibility has three outcomes: without a player it is unset, which differs from false.
    EXPECT_FALSE(noPlayer.visible.has_value());
}
