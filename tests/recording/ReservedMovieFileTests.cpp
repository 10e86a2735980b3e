#include "recording/ReservedMovieFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString nameOf(const QUrl& url)
{
    return QFileInfo(url.toLocalFile()).fileName();
}

bool touch(const QString& path, const QByteArray& contents = {})
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

} // namespace

TEST(ReservedMovieFile, UniqueNamesNumberFromTwoWithOrWithoutAnExtension)
{
    QTemporaryDir folder;
    const QUrl movie = QUrl::fromLocalFile(folder.filePath(QStringLiteral("Quillmote Orvanta.mov")));
    const auto isFree = [](const QString& path) { return !QFileInfo::exists(path); };
    EXPECT_EQ(nameOf(ReservedMovieFile::uniqueFileURL(movie, isFree)),
              QStringLiteral("Quillmote Orvanta.mov"));
    ASSERT_TRUE(touch(movie.toLocalFile()));
    EXPECT_EQ(nameOf(ReservedMovieFile::uniqueFileURL(movie, isFree)),
              QStringLiteral("Quillmote Orvanta 2.mov"));
    ASSERT_TRUE(touch(folder.filePath(QStringLiteral("Quillmote Orvanta 2.mov"))));
    EXPECT_EQ(nameOf(ReservedMovieFile::uniqueFileURL(movie, isFree)),
              QStringLiteral("Quillmote Orvanta 3.mov"));

    const QUrl bare = QUrl::fromLocalFile(folder.filePath(QStringLiteral("take")));
    ASSERT_TRUE(touch(bare.toLocalFile()));
    EXPECT_EQ(nameOf(ReservedMovieFile::uniqueFileURL(bare, isFree)), QStringLiteral("take 2"));
}

// Two recorders in one folder: each reservation creates its file, so the second never gets the first's
// name, and a name that is a symbolic link (to anywhere) is skipped, never written through.
TEST(ReservedMovieFile, ReservationsInOneFolderNeverShareANameNorFollowALink)
{
    QTemporaryDir folder;
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath(QStringLiteral("victim"));
    const QUrl movie = QUrl::fromLocalFile(folder.filePath(QStringLiteral("Quillmote Orvanta.mov")));
    ASSERT_TRUE(QFile::link(target, movie.toLocalFile())); // dangling: the target does not exist yet

    const auto first = ReservedMovieFile::reserve(movie);
    const auto second = ReservedMovieFile::reserve(movie);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(nameOf(first->url()), QStringLiteral("Quillmote Orvanta 2.mov"));
    EXPECT_EQ(nameOf(second->url()), QStringLiteral("Quillmote Orvanta 3.mov"));
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_EQ(QFileInfo(first->url().toLocalFile()).size(), 0);
    EXPECT_EQ(QFileInfo(first->url().toLocalFile()).permissions() & QFileDevice::ReadOther, 0);
}

// The placeholder goes, and only it: once another recorder's movie stands at the name, or the
// placeholder has become a movie, nothing is removed.
TEST(ReservedMovieFile, RemovesOnlyItsOwnEmptyPlaceholder)
{
    QTemporaryDir folder;
    const QUrl movie = QUrl::fromLocalFile(folder.filePath(QStringLiteral("Quillmote Orvanta.mov")));

    const auto own = ReservedMovieFile::reserve(movie);
    ASSERT_TRUE(own);
    EXPECT_TRUE(own->removePlaceholder());
    EXPECT_FALSE(QFileInfo::exists(own->url().toLocalFile()));

    const auto replaced = ReservedMovieFile::reserve(movie);
    ASSERT_TRUE(replaced);
    const QString path = replaced->url().toLocalFile();
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(touch(path)); // another recorder's file under the same name, empty as a new movie is
    EXPECT_FALSE(replaced->removePlaceholder());
    EXPECT_TRUE(QFileInfo::exists(path));

    const auto written =
        ReservedMovieFile::reserve(QUrl::fromLocalFile(folder.filePath(QStringLiteral("b.mov"))));
    ASSERT_TRUE(written);
    ASSERT_TRUE(touch(written->url().toLocalFile(), "moov"));
    EXPECT_FALSE(written->removePlaceholder());
    EXPECT_TRUE(QFileInfo::exists(written->url().toLocalFile()));
}
