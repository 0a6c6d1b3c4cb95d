// A line chart of thread scaling drawn into an RGB image and written with OpenImageIO: lines
// with markers for measured series, dashed lines for goals, axes with ticks and a legend.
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

// Writes chart as a width by height image to path (format by extension); false with a reason
// in *error when the file cannot be written.
bool write(const LineChart& chart, int width, int height, const std::string& path,
           std::string* error);

}  // namespace chart
