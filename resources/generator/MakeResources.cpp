// Writes the application's generated resources into a folder: the countdown's tick and clapper as
// 48 kHz mono WAV files (encoded afterwards by the build), the canvas artwork and the export sidebar's
// icons as PNG images.
// Usage: MakeResources <folder>
#include <QColor>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRandomGenerator>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

namespace {

constexpr int sampleRate = 48000;

bool writeWav(const QString& path, const std::vector<float>& samples)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    const quint32 dataBytes = quint32(samples.size() * 2);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + dataBytes);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << quint32(sampleRate) << quint32(sampleRate * 2)
        << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << dataBytes;
    for (const float sample : samples)
        out << qint16(std::lround(std::clamp(sample, -1.0f, 1.0f) * 32767.0f));
    return out.status() == QDataStream::Ok && file.flush();
}

// A short sine click that dies away within a few milliseconds.
std::vector<float> tick()
{
    std::vector<float> samples(sampleRate / 10);
    for (size_t i = 0; i < samples.size(); ++i) {
        const double t = double(i) / sampleRate;
        samples[i] = float(0.6 * std::sin(2 * std::numbers::pi * 1500 * t) * std::exp(-t / 0.012));
    }
    return samples;
}

// A clapper board: a burst of noise with a sharp attack, twice in quick succession.
std::vector<float> clapper()
{
    std::vector<float> samples(sampleRate * 3 / 10);
    QRandomGenerator random(0x51ab); // fixed seed: the same file on every build
    for (size_t i = 0; i < samples.size(); ++i) {
        const double t = double(i) / sampleRate;
        const double second = t >= 0.018 ? std::exp(-(t - 0.018) / 0.03) : 0.0;
        const double envelope = 0.5 * std::exp(-t / 0.02) + 0.4 * second;
        samples[i] = float(envelope * (random.generateDouble() * 2.0 - 1.0));
    }
    return samples;
}

// The pause bezel: a dark rounded square with two white bars, at twice its 190-point size.
QImage pauseBezel()
{
    QImage image(380, 380, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath square;
    square.addRoundedRect(QRectF(0, 0, 380, 380), 48, 48);
    painter.fillPath(square, QColor(0, 0, 0, 150));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 230));
    painter.drawRoundedRect(QRectF(125, 100, 46, 180), 10, 10);
    painter.drawRoundedRect(QRectF(209, 100, 46, 180), 10, 10);
    return image;
}

// A dark tile with a faint diagonal line, repeated behind the canvas.
QImage canvasBackground()
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(QColor(38, 38, 40));
    QPainter painter(&image);
    painter.setPen(QColor(46, 46, 49));
    painter.drawLine(0, 15, 15, 0);
    return image;
}

enum class Symbol { Play, Film, Letters, Upload };

// An export destination's sidebar icon at twice its 24-point size: a white symbol on a rounded square.
QImage exportPanelIcon(const QColor& colour, Symbol symbol)
{
    QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawRoundedRect(QRectF(2, 2, 44, 44), 10, 10);
    painter.setBrush(Qt::white);
    switch (symbol) {
    case Symbol::Play:
        painter.drawPolygon(QPolygonF({QPointF(18, 13), QPointF(36, 24), QPointF(18, 35)}));
        break;
    case Symbol::Film:
        painter.drawRect(QRectF(12, 14, 24, 20));
        painter.setBrush(colour);
        for (int hole = 0; hole < 4; ++hole) {
            painter.drawRect(QRectF(14 + hole * 5.5, 15.5, 3, 3));
            painter.drawRect(QRectF(14 + hole * 5.5, 29.5, 3, 3));
        }
        break;
    case Symbol::Letters: {
        QFont font = painter.font();
        font.setPixelSize(15);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRectF(2, 2, 44, 44), Qt::AlignCenter, QStringLiteral("GIF"));
        break;
    }
    case Symbol::Upload:
        painter.drawPolygon(QPolygonF({QPointF(24, 10), QPointF(35, 22), QPointF(28, 22), QPointF(28, 32),
                                       QPointF(20, 32), QPointF(20, 22), QPointF(13, 22)}));
        painter.drawRect(QRectF(13, 35, 22, 3));
        break;
    }
    return image;
}

bool writeExportPanelIcons(const QDir& folder)
{
    const struct {
        const char* name;
        QColor colour;
        Symbol symbol;
    } icons[] = {
        {"ExportPanelWebAndDevices", QColor(40, 110, 220), Symbol::Play},
        {"ExportPanelProRes", QColor(90, 60, 150), Symbol::Film},
        {"ExportPanelGIF", QColor(40, 150, 90), Symbol::Letters},
        {"ExportPanelYouTube", QColor(200, 50, 50), Symbol::Upload},
        {"ExportPanelVimeo", QColor(30, 150, 180), Symbol::Upload},
        {"ExportPanelFacebook", QColor(60, 90, 160), Symbol::Upload},
    };
    for (const auto& icon : icons)
        if (!exportPanelIcon(icon.colour, icon.symbol)
                 .save(folder.filePath(QString::fromLatin1(icon.name) + ".png")))
            return false;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: MakeResources <folder>\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(folder.path()))
        return 1;
    const bool written = writeWav(folder.filePath("Countdown.wav"), tick()) &&
                         writeWav(folder.filePath("Clapper.wav"), clapper()) &&
                         pauseBezel().save(folder.filePath("PauseBezel.png")) &&
                         canvasBackground().save(folder.filePath("CanvasBackground.png")) &&
                         writeExportPanelIcons(folder);
    if (!written)
        std::fprintf(stderr, "MakeResources: a resource could not be written into %s\n", argv[1]);
    return written ? 0 : 1;
}
