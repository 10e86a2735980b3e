#pragma once

#include <QStringList>
#include <gst/gst.h>

// Launch-line descriptions of configured elements, so that a baseline pipeline can be given exactly
// the elements and properties that the capture layer builds.
namespace recordbench {

// The factory name and every property that differs from its default; a caps filter as its caps.
QStringList describeElement(GstElement* element);
// The elements of a linear bin, source side first, separated by links.
QStringList describeChain(GstElement* bin);
QString capsDescription(const GstCaps* caps);

} // namespace recordbench
