/*
 * Paints the meter from the last levels it was given. setChannelLevels() keeps the list and asks
 * for a repaint; paintEvent() then compares each channel's level with the ten thresholds, one row
 * per channel.
 */
#include "app/session/AudioLevelIndicator.h"

#include <QPainter>
#include <array>
#include <cmath>

namespace {

constexpr int squareSize = 4;
constexpr int squareStep = 7;

struct Square {
    // The lowest level, in dB, that lights the square.
    float threshold;
    QColor lit;
};

const QColor green = QColor::fromRgbF(0.31f, 1.0f, 0.0f);
const QColor yellow = QColor::fromRgbF(0.9f, 0.75f, 0.15f);
const QColor red = QColor::fromRgbF(1.0f, 0.231f, 0.188f); // the system red
const QColor unlit = QColor::fromRgbF(0.45f, 0.45f, 0.45f);

const std::array<Square, 10>& squares()
{
    // In rising order, 6 dB apart, so a row fills from the left: a level of -20 lights the six
    // squares from -54 to -24.
    static const std::array<Square, 10> table{{{-54, green},
                                               {-48, green},
                                               {-42, green},
                                               {-36, green},
                                               {-30, green},
                                               {-24, green},
                                               {-18, green},
                                               {-12, yellow},
                                               {-6, yellow},
                                               {0, red}}};
    return table;
}

} // namespace

AudioLevelIndicator::AudioLevelIndicator(QWidget* parent)
    : QWidget(parent)
{}

void AudioLevelIndicator::setChannelLevels(const QList<float>& levels)
{
    m_channelLevels = levels;
    update();
}

int AudioLevelIndicator::firstRowTop(int channelCount, int height)
{
    // Gaps lie only between rows: two channels take 4 * 2 + 3 * 1 = 11, and in a height of 20 the
    // first row starts at floor(10 - 5.5) = 4. A block taller than the view gives a negative top
    // and is cut at both ends.
    const int block = squareSize * channelCount + (squareStep - squareSize) * (channelCount - 1);
    return int(std::floor(height / 2.0 - block / 2.0));
}

void AudioLevelIndicator::paintEvent(QPaintEvent*)
{
    const int n = int(m_channelLevels.size());
    if (n == 0)
        return;
    QPainter painter(this);
    const int top = firstRowTop(n, height());
    for (int k = 0; k < n; ++k) {
        const float level = m_channelLevels[k];
        for (size_t j = 0; j < squares().size(); ++j) {
            const Square& square = squares()[j];
            painter.fillRect(QRect(int(j) * squareStep, top + squareStep * k, squareSize, squareSize),
                             level >= square.threshold ? square.lit : unlit);
        }
    }
}
