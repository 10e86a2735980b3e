#pragma once

#include <QList>
#include <QWidget>

// A level meter: one row of ten squares per channel, lit green, yellow and red by the channel's level
// in dB relative to full scale. Rows are 4 points high with 3 between them, centred vertically.
//
// Threads: main thread only.
class AudioLevelIndicator : public QWidget {
    Q_OBJECT
public:
    explicit AudioLevelIndicator(QWidget* parent = nullptr);

    QList<float> channelLevels() const { return m_channelLevels; }
    void setChannelLevels(const QList<float>& levels);

    // The top of the first row in a view of that height.
    static int firstRowTop(int channelCount, int height);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<float> m_channelLevels{0.0f, 0.0f};
};
