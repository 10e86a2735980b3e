#pragma once

namespace platform {

// An ease curve: a cubic Bézier from (0, 0) to (1, 1) through two control points, mapping the fraction
// of an animation's time that has passed to the fraction of its change that is shown.
class TimingFunction {
public:
    static TimingFunction linear() { return {0.0, 0.0, 1.0, 1.0}; }
    static TimingFunction easeIn() { return {0.42, 0.0, 1.0, 1.0}; }
    static TimingFunction easeOut() { return {0.0, 0.0, 0.58, 1.0}; }
    static TimingFunction easeInEaseOut() { return {0.42, 0.0, 0.58, 1.0}; }

    constexpr TimingFunction(double x1, double y1, double x2, double y2)
        : m_x1(x1)
        , m_y1(y1)
        , m_x2(x2)
        , m_y2(y2)
    {}

    // Fractions outside [0, 1] are clamped.
    double value(double fraction) const;

private:
    static double bezier(double t, double p1, double p2);
    double parameterForX(double x) const;

    double m_x1, m_y1, m_x2, m_y2;
};

} // namespace platform
