// Draws the pieces of the statistics stripes: for every colour a left end
// (3 x 11 pixels, rounded), a middle (1 x 11) and a right end (3 x 11,
// rounded), each shaded from light at the top to dark at the bottom.
// Usage: make_stripe_pieces OUTPUT_DIRECTORY
#include <cairo.h>
#include <cmath>
#include <string>

#include "png_pictures.h"

namespace {

struct colour_t {
    const char* name;
    double r, g, b;
};

const colour_t colours[] = {
    {"grey", 0.55, 0.56, 0.58},      {"grey_light", 0.76, 0.77, 0.79},
    {"turquoise", 0.05, 0.58, 0.60}, {"turquoise_light", 0.40, 0.80, 0.80},
    {"violet", 0.44, 0.27, 0.64},    {"violet_light", 0.69, 0.56, 0.84},
};

const int height = 11;
const int end_width = 3;

double lighter(double c, double f) { return c + (1.0 - c) * f; }
double darker(double c, double f) { return c * (1.0 - f); }

void set_shading(cairo_t* cr, const colour_t& c) {
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, height);
    cairo_pattern_add_color_stop_rgb(p, 0.0, lighter(c.r, 0.45), lighter(c.g, 0.45), lighter(c.b, 0.45));
    cairo_pattern_add_color_stop_rgb(p, 0.45, c.r, c.g, c.b);
    cairo_pattern_add_color_stop_rgb(p, 1.0, darker(c.r, 0.25), darker(c.g, 0.25), darker(c.b, 0.25));
    cairo_set_source(cr, p);
    cairo_pattern_destroy(p);
}

// A bar with round ends spanning [x0, x1]; the piece's surface cuts out the
// part it shows.
void bar(cairo_t* cr, double x0, double x1) {
    const double r = end_width;
    cairo_new_path(cr);
    cairo_arc(cr, x0 + r, r, r, M_PI, 1.5 * M_PI);
    cairo_arc(cr, x1 - r, r, r, 1.5 * M_PI, 2 * M_PI);
    cairo_arc(cr, x1 - r, height - r, r, 0, 0.5 * M_PI);
    cairo_arc(cr, x0 + r, height - r, r, 0.5 * M_PI, M_PI);
    cairo_close_path(cr);
    cairo_fill(cr);
}

bool write_piece(const std::string& dir, const char* part, const colour_t& c, int width, double x0, double x1) {
    return draw_png(dir + "/" + part + "_" + c.name + ".png", width, height, [&](cairo_t* cr) {
        set_shading(cr, c);
        bar(cr, x0, x1);
    });
}

} // namespace

int main(int argc, char** argv) {
    const char* out = output_directory(argc, argv);
    if (!out)
        return 2;
    const std::string dir = out;
    for (const colour_t& c : colours) {
        // Each end piece shows one rounded end of a bar that runs on beyond
        // its edge; the middle shows the straight part.
        if (!write_piece(dir, "left", c, end_width, 0, 4 * end_width) ||
            !write_piece(dir, "middle", c, 1, -4 * end_width, 4 * end_width) ||
            !write_piece(dir, "right", c, end_width, -3 * end_width, end_width))
            return 1;
    }
    return 0;
}
