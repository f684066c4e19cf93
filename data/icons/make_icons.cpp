// Draws the program's icons and animation frames: plain shapes in a few
// colours, so that every picture the windows and the tray ask for exists.
// Animation frames are numbered so that their names sort as text in frame
// order (tray-updating-1 to 8, update_48_01 to 12, scan_128_01 to 12).
// Usage: make_icons OUTPUT_DIRECTORY
#include <cairo.h>
#include <cmath>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>

#include "png_pictures.h"

namespace {

// A colour as cairo takes it, each component from 0 to 1.
struct rgb_t {
    double r, g, b;
};

const rgb_t green = {0.20, 0.62, 0.25};
const rgb_t red = {0.80, 0.16, 0.14};
const rgb_t yellow = {0.95, 0.75, 0.10};
const rgb_t orange = {0.93, 0.47, 0.10};
const rgb_t blue = {0.20, 0.42, 0.75};
const rgb_t grey = {0.55, 0.56, 0.58};
const rgb_t dark = {0.20, 0.22, 0.25};
const rgb_t paper = {0.97, 0.97, 0.95};
const rgb_t cardboard = {0.80, 0.62, 0.35};

// Sets the source for the next fill or stroke; alpha defaults to fully opaque.
void set(cairo_t* cr, const rgb_t& c, double alpha = 1.0) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

// Moves a component 45% of the way to white; green's red of 0.20 becomes 0.20 + 0.80 × 0.45 =
// 0.56.
double lighter(double c) { return c + (1.0 - c) * 0.45; }

// A fill shaded from light at the top to the colour at the bottom.
void shade(cairo_t* cr, const rgb_t& c, double top, double bottom) {
    // The gradient runs along y only, so every shaded shape is light at `top` and full colour at
    // `bottom`. The pattern can be released at once because cairo_set_source keeps its own
    // reference.
    cairo_pattern_t* p = cairo_pattern_create_linear(0, top, 0, bottom);
    cairo_pattern_add_color_stop_rgb(p, 0, lighter(c.r), lighter(c.g), lighter(c.b));
    cairo_pattern_add_color_stop_rgb(p, 1, c.r, c.g, c.b);
    cairo_set_source(cr, p);
    cairo_pattern_destroy(p);
}

void stroke(cairo_t* cr, const rgb_t& c, double width, double alpha = 1.0) {
    set(cr, c, alpha);
    cairo_set_line_width(cr, width);
    cairo_stroke(cr);
}

// Round caps stay set for the rest of the picture.
void stroke_round(cairo_t* cr, const rgb_t& c, double width) {
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    stroke(cr, c, width);
}

// The outline is the dark colour at 85% opacity.
void outline(cairo_t* cr, double width) { stroke(cr, dark, width, 0.85); }

// Fills the path shaded over [top, bottom] and outlines it.
void fill_outlined(cairo_t* cr, const rgb_t& c, double top, double bottom, double line = 0.05) {
    // cairo_fill_preserve keeps the path so that the outline strokes the very shape just filled;
    // the stroke then clears it.
    shade(cr, c, top, bottom);
    cairo_fill_preserve(cr);
    outline(cr, line);
}

struct point_t {
    double x, y;
};

// A new path: the closed outline through the points.
void polygon(cairo_t* cr, std::initializer_list<point_t> points) {
    cairo_new_path(cr);
    // The first line_to, with no current point, moves there.
    for (const point_t& p : points)
        cairo_line_to(cr, p.x, p.y);
    cairo_close_path(cr);
}

// A new path: one straight line.
void segment(cairo_t* cr, point_t from, point_t to) {
    cairo_new_path(cr);
    cairo_move_to(cr, from.x, from.y);
    cairo_line_to(cr, to.x, to.y);
}

// Adds a closed sub-path without clearing the current path, going round the corners from the top
// right. Callers that need a fresh path call cairo_new_path first.
void rounded(cairo_t* cr, double x, double y, double w, double h, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 1.5 * M_PI);
    cairo_close_path(cr);
}

// Shapes drawn in a square of side 1; the caller scales.
void shield(cairo_t* cr, const rgb_t& c) {
    // The outline is symmetric about x = 0.5, with its point at the bottom (y = 0.95) and its top
    // notch at y = 0.06.
    cairo_new_path(cr);
    cairo_move_to(cr, 0.5, 0.06);
    cairo_curve_to(cr, 0.65, 0.16, 0.80, 0.18, 0.90, 0.18);
    cairo_curve_to(cr, 0.90, 0.60, 0.75, 0.82, 0.5, 0.95);
    cairo_curve_to(cr, 0.25, 0.82, 0.10, 0.60, 0.10, 0.18);
    cairo_curve_to(cr, 0.20, 0.18, 0.35, 0.16, 0.5, 0.06);
    cairo_close_path(cr);
    fill_outlined(cr, c, 0.06, 0.95);
}

void page(cairo_t* cr, const rgb_t& c) {
    polygon(cr, {{0.20, 0.06}, {0.62, 0.06}, {0.82, 0.26}, {0.82, 0.94}, {0.20, 0.94}});
    fill_outlined(cr, c, 0.06, 0.94);
    // fill_outlined's stroke has cleared the path, so this move_to starts a new one for the folded
    // corner's two edges.
    cairo_move_to(cr, 0.62, 0.06);
    cairo_line_to(cr, 0.62, 0.26);
    cairo_line_to(cr, 0.82, 0.26);
    outline(cr, 0.04);
}

void folder(cairo_t* cr) {
    polygon(cr, {{0.06, 0.22}, {0.38, 0.22}, {0.46, 0.32}, {0.94, 0.32}, {0.94, 0.84}, {0.06, 0.84}});
    fill_outlined(cr, yellow, 0.22, 0.84);
}

void disc(cairo_t* cr, double x, double y, double r, const rgb_t& c) {
    cairo_new_path(cr);
    cairo_arc(cr, x, y, r, 0, 2 * M_PI);
    // The shading spans the disc's own height, so small and large discs shade alike.
    fill_outlined(cr, c, y - r, y + r);
}

// An exclamation mark in white, centred on x.
void exclamation(cairo_t* cr, double x, double top, double bottom) {
    // The bar takes the top 62% of the span and the dot sits 12% of it above `bottom`; bar width
    // and dot radius are absolute. For top 0.26 and bottom 0.80 the bar ends at 0.595 and the dot
    // is centred at 0.735.
    const double h = bottom - top;
    set(cr, paper);
    cairo_new_path(cr);
    cairo_rectangle(cr, x - 0.05, top, 0.10, h * 0.62);
    cairo_fill(cr);
    cairo_arc(cr, x, bottom - h * 0.12, 0.06, 0, 2 * M_PI);
    cairo_fill(cr);
}

void magnifier(cairo_t* cr, const rgb_t& glass) {
    // The handle is drawn first, so the half-transparent glass covers its inner end.
    segment(cr, {0.60, 0.60}, {0.90, 0.90});
    stroke_round(cr, dark, 0.14);
    cairo_new_path(cr);
    cairo_arc(cr, 0.40, 0.40, 0.30, 0, 2 * M_PI);
    set(cr, glass, 0.55);
    cairo_fill_preserve(cr);
    stroke(cr, dark, 0.08);
}

void cross(cairo_t* cr, const rgb_t& c) {
    cairo_new_path(cr);
    cairo_move_to(cr, 0.2, 0.2);
    cairo_line_to(cr, 0.8, 0.8);
    cairo_move_to(cr, 0.8, 0.2);
    cairo_line_to(cr, 0.2, 0.8);
    stroke_round(cr, c, 0.18);
}

void plus(cairo_t* cr, const rgb_t& c) {
    cairo_new_path(cr);
    cairo_rectangle(cr, 0.38, 0.12, 0.24, 0.76);
    cairo_rectangle(cr, 0.12, 0.38, 0.76, 0.24);
    // The two rectangles overlap in the centre; the winding rule fills the overlap, where even-odd
    // would leave a hole. The rule stays set for the rest of the picture.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    shade(cr, c, 0.12, 0.88);
    cairo_fill(cr);
}

void box(cairo_t* cr, const rgb_t& c) {
    cairo_new_path(cr);
    cairo_rectangle(cr, 0.12, 0.30, 0.76, 0.58);
    fill_outlined(cr, c, 0.30, 0.88);
    cairo_new_path(cr);
    cairo_rectangle(cr, 0.06, 0.16, 0.88, 0.16);
    fill_outlined(cr, c, 0.16, 0.32);
    // The lid's outline stroke cleared the path, so this rectangle, the handle slot, is the whole
    // path for the dark fill.
    cairo_rectangle(cr, 0.40, 0.40, 0.20, 0.08);
    set(cr, dark);
    cairo_fill(cr);
}

// A curved arrow turning anticlockwise from `from` to `to` (radians) about
// the centre.
void round_arrow(cairo_t* cr, double from, double to, double r, const rgb_t& c) {
    cairo_new_path(cr);
    // cairo_arc_negative runs toward decreasing angles, which on the y-down surface turns
    // anticlockwise.
    cairo_arc_negative(cr, 0.5, 0.5, r, from, to);
    stroke(cr, c, 0.13);
    const double x = 0.5 + r * std::cos(to), y = 0.5 + r * std::sin(to);
    // Decreasing the angle moves a point on the circle along (sin, −cos), so the head's tip points
    // the way the arc was drawn; its base spans 0.14 either side along the radius. The fill reuses
    // the colour the stroke left as source.
    const double tx = std::sin(to), ty = -std::cos(to); // direction of travel
    polygon(cr, {{x + tx * 0.16, y + ty * 0.16},
                 {x + std::cos(to) * 0.14, y + std::sin(to) * 0.14},
                 {x - std::cos(to) * 0.14, y - std::sin(to) * 0.14}});
    cairo_fill(cr);
}

void gear(cairo_t* cr, const rgb_t& c) {
    cairo_new_path(cr);
    const int teeth = 8;
    // Sixteen steps of π/8: even steps lie on the outer radius 0.44 (teeth), odd ones on 0.34
    // (gaps), each spanning ±0.15 radians. The first line_to, with no current point, acts as a
    // move.
    for (int i = 0; i < teeth * 2; ++i) {
        const double a = i * M_PI / teeth;
        const double r = (i % 2) ? 0.34 : 0.44;
        cairo_line_to(cr, 0.5 + r * std::cos(a - 0.15), 0.5 + r * std::sin(a - 0.15));
        cairo_line_to(cr, 0.5 + r * std::cos(a + 0.15), 0.5 + r * std::sin(a + 0.15));
    }
    cairo_close_path(cr);
    cairo_new_sub_path(cr);
    // The hole is traced against the direction of the teeth, so under the winding rule it nets to
    // zero and stays unfilled.
    cairo_arc_negative(cr, 0.5, 0.5, 0.13, 2 * M_PI, 0);
    fill_outlined(cr, c, 0.06, 0.94, 0.04);
}

void wrench(cairo_t* cr, const rgb_t& c) {
    segment(cr, {0.30, 0.70}, {0.82, 0.18});
    stroke_round(cr, c, 0.16);
    disc(cr, 0.26, 0.74, 0.18, c);
    // A paper disc over the ring makes the hole at the wrench's head.
    disc(cr, 0.26, 0.74, 0.06, paper);
}

void eye(cairo_t* cr, bool crossed) {
    cairo_new_path(cr);
    cairo_move_to(cr, 0.06, 0.5);
    // Two mirrored curves meet at both corners to make the almond outline.
    cairo_curve_to(cr, 0.30, 0.18, 0.70, 0.18, 0.94, 0.5);
    cairo_curve_to(cr, 0.70, 0.82, 0.30, 0.82, 0.06, 0.5);
    cairo_close_path(cr);
    set(cr, paper);
    cairo_fill_preserve(cr);
    outline(cr, 0.05);
    disc(cr, 0.5, 0.5, 0.16, blue);
    if (crossed) {
        segment(cr, {0.15, 0.85}, {0.85, 0.15});
        stroke(cr, red, 0.10);
    }
}

void key(cairo_t* cr) {
    disc(cr, 0.30, 0.35, 0.20, yellow);
    disc(cr, 0.30, 0.35, 0.07, paper);
    cairo_new_path(cr);
    // Shaft and two bits are separate sub-paths drawn by the one round-capped stroke.
    cairo_move_to(cr, 0.42, 0.48);
    cairo_line_to(cr, 0.86, 0.86);
    cairo_move_to(cr, 0.70, 0.72);
    cairo_line_to(cr, 0.62, 0.82);
    cairo_move_to(cr, 0.80, 0.80);
    cairo_line_to(cr, 0.72, 0.90);
    stroke_round(cr, orange, 0.10);
}

void triangle_warning(cairo_t* cr, const rgb_t& c) {
    polygon(cr, {{0.5, 0.08}, {0.94, 0.90}, {0.06, 0.90}});
    fill_outlined(cr, c, 0.08, 0.90);
    exclamation(cr, 0.5, 0.32, 0.84);
}

void diamond(cairo_t* cr, const rgb_t& c) {
    polygon(cr, {{0.5, 0.06}, {0.94, 0.5}, {0.5, 0.94}, {0.06, 0.5}});
    fill_outlined(cr, c, 0.06, 0.94);
    exclamation(cr, 0.5, 0.24, 0.78);
}

void bug(cairo_t* cr) {
    cairo_new_path(cr);
    // Three legs on each side (side −1 then +1) start on the centre line and are stroked before
    // the body, so the body hides their inner ends.
    for (int side = -1; side <= 1; side += 2)
        for (int i = 0; i < 3; ++i) {
            cairo_move_to(cr, 0.5, 0.40 + i * 0.16);
            cairo_line_to(cr, 0.5 + side * 0.42, 0.30 + i * 0.22);
        }
    stroke(cr, dark, 0.06);
    disc(cr, 0.5, 0.58, 0.28, red);
    disc(cr, 0.5, 0.24, 0.14, red);
}

void hdd(cairo_t* cr) {
    cairo_new_path(cr);
    rounded(cr, 0.08, 0.30, 0.84, 0.40, 0.06);
    fill_outlined(cr, grey, 0.30, 0.70, 0.02);
    cairo_new_path(cr);
    cairo_arc(cr, 0.80, 0.58, 0.03, 0, 2 * M_PI);
    set(cr, green);
    cairo_fill(cr);
    cairo_new_path(cr);
    // Six vertical vents, thin and at 60% opacity.
    for (int i = 0; i < 6; ++i) {
        cairo_move_to(cr, 0.16 + i * 0.05, 0.40);
        cairo_line_to(cr, 0.16 + i * 0.05, 0.60);
    }
    stroke(cr, dark, 0.015, 0.6);
}

void clock(cairo_t* cr, double x, double y, double r) {
    disc(cr, x, y, r, blue);
    cairo_new_path(cr);
    // The hour hand points up (0.7 r) and the minute hand right (0.55 r); line width scales with
    // r.
    cairo_move_to(cr, x, y - r * 0.7);
    cairo_line_to(cr, x, y);
    cairo_line_to(cr, x + r * 0.55, y);
    stroke(cr, paper, r * 0.25);
}

// The tile's label bubble: a round-ended bar of the given width.
void bubble(cairo_t* cr, double width, double height) {
    cairo_new_path(cr);
    // Drawn in pixels: inset by half a pixel so the 1-pixel white stroke stays inside the surface,
    // with a radius of half the height for round ends. For height 20 the bar spans 0.5 to 19.5
    // with radius 9.5.
    rounded(cr, 0.5, 0.5, width - 1, height - 1, (height - 1) / 2);
    shade(cr, red, 0, height);
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.9);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

bool write(const std::string& dir, const std::string& name, int w, int h, const std::function<void(cairo_t*)>& draw,
           bool unit_square = true) {
    return draw_png(dir + "/" + name, w, h, [&](cairo_t* cr) {
        // Scaling by w and h lets the unit-square shapes fill the picture; bubble passes false
        // because it works in pixels.
        if (unit_square)
            cairo_scale(cr, w, h);
        draw(cr);
    });
}

std::string two_digits(int n) {
    char buf[8];
    // Zero-padding makes frames 1 to 12 read 01 to 12, so their names sort as text in frame order.
    std::snprintf(buf, sizeof buf, "%02d", n);
    return buf;
}

} // namespace

int main(int argc, char** argv) {
    const char* out = output_directory(argc, argv);
    // A null directory ends with status 2 before anything is drawn.
    if (!out)
        return 2;
    const std::string dir = out;
    bool ok = true;
    auto icon = [&](const std::string& name, int size, const std::function<void(cairo_t*)>& draw) {
        // write comes before && so one failed picture does not skip the later ones; ok records any
        // failure.
        ok = write(dir, name, size, size, draw) && ok;
    };

    icon("tray.png", 22, [](cairo_t* cr) { shield(cr, green); });
    icon("tray-warning.png", 22, [](cairo_t* cr) {
        shield(cr, yellow);
        exclamation(cr, 0.5, 0.26, 0.80);
    });
    for (int f = 1; f <= 8; ++f)
        icon("tray-updating-" + std::to_string(f) + ".png", 22, [f](cairo_t* cr) {
            shield(cr, blue);
            // Each frame turns the arrow by π/4, eight frames a full turn; the arc sweeps 1.6π
            // down to a.
            const double a = f * M_PI / 4;
            round_arrow(cr, a + 1.6 * M_PI, a, 0.24, paper);
        });
    icon("start.png", 16, [](cairo_t* cr) {
        polygon(cr, {{0.22, 0.12}, {0.88, 0.5}, {0.22, 0.88}});
        fill_outlined(cr, green, 0.1, 0.9, 0.06);
    });
    icon("stop.png", 16, [](cairo_t* cr) {
        rounded(cr, 0.16, 0.16, 0.68, 0.68, 0.08);
        fill_outlined(cr, red, 0.16, 0.84, 0.06);
    });
    icon("hdd128.png", 128, hdd);
    icon("archive-threat.png", 24, [](cairo_t* cr) {
        box(cr, cardboard);
        disc(cr, 0.72, 0.72, 0.22, red);
        exclamation(cr, 0.72, 0.56, 0.90);
    });
    icon("hide-hidden-files.png", 24, [](cairo_t* cr) { eye(cr, true); });
    icon("show-hidden-files.png", 24, [](cairo_t* cr) { eye(cr, false); });
    // The arrow sweeps 1.1π, from 0.2π down to −0.9π.
    icon("undo.png", 24, [](cairo_t* cr) { round_arrow(cr, 0.2 * M_PI, -0.9 * M_PI, 0.32, blue); });
    icon("undo-to-path.png", 24, [](cairo_t* cr) {
        // The folder is drawn at 70% and offset; save and restore return the arrow to the full
        // unit square.
        cairo_save(cr);
        cairo_translate(cr, 0.25, 0.3);
        cairo_scale(cr, 0.7, 0.7);
        folder(cr);
        cairo_restore(cr);
        round_arrow(cr, 0.2 * M_PI, -0.9 * M_PI, 0.32, blue);
    });
    icon("automate-tools.png", 24, [](cairo_t* cr) { gear(cr, grey); });
    icon("manual-tools.png", 24, [](cairo_t* cr) { wrench(cr, grey); });
    icon("lupa.png", 48, [](cairo_t* cr) { magnifier(cr, blue); });
    icon("lupa-warn.png", 48, [](cairo_t* cr) {
        magnifier(cr, blue);
        disc(cr, 0.78, 0.24, 0.20, red);
        exclamation(cr, 0.78, 0.10, 0.40);
    });
    icon("move_to_quarantine.png", 16, [](cairo_t* cr) {
        box(cr, cardboard);
        segment(cr, {0.5, 0.0}, {0.5, 0.30});
        stroke(cr, blue, 0.16);
    });
    icon("remove.png", 16, [](cairo_t* cr) { cross(cr, red); });
    icon("cure.png", 16, [](cairo_t* cr) { plus(cr, green); });
    icon("32.png", 32, key);
    icon("shield_red.png", 48, [](cairo_t* cr) { shield(cr, red); });
    icon("shield_green.png", 48, [](cairo_t* cr) { shield(cr, green); });
    icon("shield_yellow.png", 48, [](cairo_t* cr) {
        shield(cr, yellow);
        exclamation(cr, 0.5, 0.26, 0.80);
    });
    icon("file.png", 16, [](cairo_t* cr) { page(cr, paper); });
    icon("scanner-16.png", 16, [](cairo_t* cr) { magnifier(cr, blue); });
    icon("warlin-16.png", 16, [](cairo_t* cr) { shield(cr, blue); });
    icon("not-checked.png", 16, [](cairo_t* cr) {
        disc(cr, 0.5, 0.5, 0.42, grey);
        set(cr, paper);
        cairo_rectangle(cr, 0.24, 0.42, 0.52, 0.16);
        cairo_fill(cr);
    });
    icon("suspicious.png", 16, [](cairo_t* cr) { triangle_warning(cr, yellow); });
    icon("infected.png", 16, bug);
    icon("threat.png", 16, [](cairo_t* cr) { diamond(cr, orange); });
    icon("archive.png", 16, [](cairo_t* cr) { box(cr, cardboard); });
    icon("folder.png", 16, folder);
    icon("temporary.png", 16, [](cairo_t* cr) {
        page(cr, paper);
        clock(cr, 0.62, 0.68, 0.26);
    });

    const int bubble_height = 20;
    const struct {
        const char* name;
        int width;
    } bubbles[] = {{"2-round.png", 20}, {"2-medium.png", 28}, {"2-long.png", 36}, {"2-longx2.png", 52}};
    for (const auto& b : bubbles)
        ok =
            write(
                dir, b.name, b.width, bubble_height, [&](cairo_t* cr) { bubble(cr, b.width, bubble_height); }, false) &&
            ok;

    for (int f = 1; f <= 12; ++f) {
        const double a = f * M_PI / 6;
        icon("update_48_" + two_digits(f) + ".png", 48, [a](cairo_t* cr) {
            // The second arc's end, a + π, lies above its start, so cairo takes it as a − π: two
            // opposite arrows, each sweeping 0.9π, with heads at a and a + π. Each frame advances
            // π/6.
            round_arrow(cr, a + 0.9 * M_PI, a, 0.34, green);
            round_arrow(cr, a - 0.1 * M_PI, a + M_PI, 0.34, green);
        });
        icon("scan_128_" + two_digits(f) + ".png", 128, [f](cairo_t* cr) {
            cairo_save(cr);
            cairo_translate(cr, 0.1, 0.05);
            cairo_scale(cr, 0.8, 0.9);
            page(cr, paper);
            cairo_restore(cr);
            // The glass goes round over the page, once in twelve frames.
            const double a = f * M_PI / 6;
            cairo_save(cr);
            // The glass's centre moves on a circle of radius 0.12; the later scale and translate
            // shrink it to 75% and shift it by 0.15 in outer units.
            cairo_translate(cr, 0.12 * std::cos(a) - 0.05, 0.12 * std::sin(a) - 0.05);
            cairo_scale(cr, 0.75, 0.75);
            cairo_translate(cr, 0.2, 0.2);
            magnifier(cr, blue);
            cairo_restore(cr);
        });
    }
    // Status 1 if any picture failed to write.
    return ok ? 0 : 1;
}
