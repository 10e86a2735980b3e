// The floor every Qt Widgets application pays: one empty window, its first paint marked like ours.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPaintEvent>
#include <QWidget>
#include <time.h>

namespace {

class MarkedWindow : public QWidget {
protected:
    void paintEvent(QPaintEvent* event) override
    {
        QWidget::paintEvent(event);
        // Later paints, such as those after a resize, leave here, so the file keeps the time of
        // the first one.
        if (std::exchange(m_marked, true))
            return;
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        // The time is written as one decimal number of nanoseconds: 12 s and 345 ns give
        // 12000000345. With the variable unset the file name is empty, the open fails and nothing
        // is written.
        QFile file(qEnvironmentVariable("QMO_FIRST_PAINT_FILE"));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(QByteArray::number(qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec) + '\n');
    }

private:
    bool m_marked = false;
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    MarkedWindow window;
    window.resize(960, 600);
    window.show();
    return QApplication::exec();
}
