// Opens the export window over a movie for a try by hand, with the real save panel, and prints what the
// run ended with. Runs only when QMO_TRY_EXPORT_WINDOW is set: to a movie's path (a recording made with
// the test camera, say), or to 1 for a test movie made here.
#include "export/window/ExportWindowController.h"
#include "platform/ui/SavePanelPresenter.h"
#include "tests/support/TestMovie.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <iostream>

TEST(ByHand, ExportWindow)
{
    QString movie = qEnvironmentVariable("QMO_TRY_EXPORT_WINDOW");
    if (movie.isEmpty())
        GTEST_SKIP() << "QMO_TRY_EXPORT_WINDOW is not set";
    QTemporaryDir movies;
    if (!QFileInfo::exists(movie)) {
        movie = movies.filePath("Talk.mov");
        ASSERT_TRUE(qmotest::makeTestMovie(movie, {1280, 720}, 4, {2}));
    }

    ExportWindowController controller(platform::SavePanelPresenter::standard());
    ExportInput input;
    input.name = QFileInfo(movie).completeBaseName();
    input.creationDate = QFileInfo(movie).birthTime();
    input.sourceFrameDuration = platform::MediaTime(100, 3000);
    input.sourcePixelDimensions = IntSize{1280, 720};
    input.compositionBundle.composition = std::make_shared<platform::UrlAsset>(QUrl::fromLocalFile(movie));
    controller.setExportInput(input);

    const int code = controller.runModal();
    std::cout << "code " << code << '\n';
    if (code == 1) {
        std::cout << "destination " << controller.destinationURL()->toLocalFile().toStdString() << '\n'
                  << "strategy " << controller.exportStrategy().debugDescription().toStdString() << '\n';
    }
}
