#pragma once

#include <QRect>
#include <QSize>

// Where an export window button puts its image and its title, without any widget. The content
// rectangle is centred across the button and leaves its rounded background's edges free; the image
// and the title sit 8 points apart in it, vertically centred. Rectangles are in Qt's top-left
// coordinates.
//
// Threads: any.
class ExportWindowButtonLayout {
public:
    enum class ImagePosition {
        noImage,
        imageOnly,
        imageLeft,
        imageRight,
        imageBelow,
        imageAbove,
        imageOverlaps
    };
    static constexpr int Gap = 8;

    struct Input {
        QSize bounds;
        QSize titleFittingSize;
        QSize imageFittingSize;
        bool hasImage = false;
        bool hasTitle = false;
        ImagePosition imagePosition = ImagePosition::noImage;
        // The frames the subviews have now; kept where the position does not place them.
        QRect imageFrame;
        QRect titleFrame;
    };
    struct Result {
        QRect imageFrame;
        QRect titleFrame;
        bool imageHidden = true;
        bool titleHidden = true;
    };

    static QRect contentRect(const QSize& bounds, const QSize& titleFittingSize,
                             const QSize& imageFittingSize);
    static Result layout(const Input& input);
};
