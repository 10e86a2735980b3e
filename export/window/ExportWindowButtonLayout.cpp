/*
 * Works out where a button's image and title go, as a pure calculation on the sizes and frames
 * passed in. The layout first asks for the content rectangle, turns it over into distances from
 * the bottom edge, centres or aligns the two items there, and turns each result back to top-left
 * coordinates. Inputs with no room for content, or with a position that is not laid out here, keep
 * the frames they came with.
 */
#include "export/window/ExportWindowButtonLayout.h"

#include <algorithm>
#include <cmath>

namespace {

// The button's design places its content from the bottom edge; the vertical offsets below are measured
// so and turned over once a frame is known.
QRect flipped(const QRect& fromBottom, int height)
{
    // Turning over twice gives the rectangle back, so the same function converts in both
    // directions. In a height of 32, a y of 2 with a height of 25 becomes 5, and 5 becomes 2
    // again.
    return {fromBottom.x(), height - fromBottom.y() - fromBottom.height(), fromBottom.width(),
            fromBottom.height()};
}

int centredFromBottom(const QRect& contentFromBottom, int height)
{
    const double midY = contentFromBottom.y() + contentFromBottom.height() * 0.5;
    // Rounds towards the bottom edge, so an odd spare pixel ends up above the item. For content at
    // 2 with height 25 and an item 16 high, 14.5 - 8 = 6.5 gives 6, which leaves 4 below and 5
    // above. Floor also rounds down when an item taller than the content makes the value negative,
    // where a plain cast would round up.
    return int(std::floor(midY - height * 0.5));
}

} // namespace

QRect ExportWindowButtonLayout::contentRect(const QSize& bounds, const QSize& titleFittingSize,
                                            const QSize& imageFittingSize)
{
    // The content is as wide as both items and the gap, but leaves at least 16 across the button.
    // With bounds of 120 x 32 and widths of 50 and 16 this is 74, so x is 23; bounds 60 wide cap
    // it at 44, with x at 8.
    const int width =
        std::min(int(std::ceil(double(titleFittingSize.width()) + imageFittingSize.width() + Gap)),
                 bounds.width() - 16);
    const int x = int(std::floor((bounds.width() - width) * 0.5));
    // From the bottom: 2 up, the height less 3 for the background and 4 more for the content.
    return flipped(QRect(x, 2, width, bounds.height() - 7), bounds.height());
}

ExportWindowButtonLayout::Result ExportWindowButtonLayout::layout(const Input& input)
{
    // Starts from the frames passed in, so whatever no branch below places stays where it was.
    Result result{input.imageFrame, input.titleFrame, !input.hasImage, !input.hasTitle};
    const int height = input.bounds.height();
    const QRect content = contentRect(input.bounds, input.titleFittingSize, input.imageFittingSize);
    const QRect contentFromBottom = flipped(content, height);
    // Bounds at most 16 wide or 7 high leave no content area; both items are then hidden and their
    // frames left alone.
    if (contentFromBottom.x() < 0 || contentFromBottom.y() < 0 || content.width() <= 0 ||
        content.height() <= 0) {
        result.imageHidden = true;
        result.titleHidden = true;
        return result;
    }
    const QSize title = input.titleFittingSize;
    const QSize image = input.imageFittingSize;
    const double midX = content.x() + content.width() * 0.5;
    const double midYFromBottom = contentFromBottom.y() + contentFromBottom.height() * 0.5;
    auto centred = [&](const QSize& size) {
        return flipped(QRect(int(std::floor(midX - size.width() * 0.5)),
                             int(std::floor(midYFromBottom - size.height() * 0.5)), size.width(),
                             size.height()),
                       height);
    };
    if (!input.hasImage || input.imagePosition == ImagePosition::noImage) {
        result.titleFrame = centred(title);
        result.titleHidden = !input.hasTitle;
        // With any other position this branch is reached only when there is no image, and the
        // image is already hidden.
        if (input.imagePosition == ImagePosition::noImage)
            result.imageHidden = true;
        return result;
    }
    const int minX = content.x();
    const int maxX = content.x() + content.width();
    switch (input.imagePosition) {
    case ImagePosition::imageOnly:
        result.imageFrame = centred(image);
        break;
    case ImagePosition::imageLeft: {
        const QRect imageFrame(minX, centredFromBottom(contentFromBottom, image.height()), image.width(),
                               image.height());
        const int titleX = imageFrame.x() + imageFrame.width() + Gap;
        result.imageFrame = flipped(imageFrame, height);
        // The image keeps its fitting width and the title takes what is left. With content from 23
        // to 97 and an image 16 wide, the title starts at 47 and is 50 wide; in the 44 wide
        // content above it gets only 20.
        result.titleFrame = flipped(QRect(titleX, centredFromBottom(contentFromBottom, title.height()),
                                          maxX - titleX, title.height()),
                                    height);
        break;
    }
    case ImagePosition::imageRight: {
        const QRect imageFrame(maxX - image.width(), centredFromBottom(contentFromBottom, image.height()),
                               image.width(), image.height());
        result.imageFrame = flipped(imageFrame, height);
        // The mirror case: the image ends at the content's right edge, and the title runs from the
        // left edge to the gap before it.
        result.titleFrame = flipped(QRect(minX, centredFromBottom(contentFromBottom, title.height()),
                                          imageFrame.x() - Gap - minX, title.height()),
                                    height);
        break;
    }
    // The first of these has already returned above; the others keep the frames passed in.
    case ImagePosition::noImage:
    case ImagePosition::imageBelow:
    case ImagePosition::imageAbove:
    case ImagePosition::imageOverlaps:
        break;
    }
    return result;
}
