// Line charts of thread scaling drawn into an RGB image and written with OpenImageIO: lines
// with markers for measured series, dashed lines for goals, axes with ticks and a legend. The
// measured series of a chart are drawn from the widest line to the narrowest, in their order,
// so that a series that lies on another leaves the other's edges showing.
#pragma once

#include <string>
#include <vector>

namespace chart {

struct Rgb {
    float r, g, b;
};

struct Series {
    std::string label;
    Rgb color;
    std::vector<double> x, y;  // same length; points in increasing x
    bool dashed = false;
};

struct LineChart {
    std::string title;
    std::string xLabel, yLabel;
    double xMin = 0, xMax = 1, yMin = 0, yMax = 1;
    std::vector<double> xTicks, yTicks;
    std::vector<Series> series;
};

// Writes the charts one above the other, each width by panelHeight, as one image to path
// (format by extension); false with a reason in *error when the file cannot be written.
bool write(const std::vector<LineChart>& charts, int width, int panelHeight,
           const std::string& path, std::string* error);

}  // namespace chart
