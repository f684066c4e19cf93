/*
 * Checks a stats stripe drawn into a GTK drawing area from three PNG pieces. Its requested width
 * follows the set length and full size, its ends and middle come from the left, middle and right
 * pictures, and it keeps its size when the pictures are missing. The fixture writes solid red,
 * green and blue pieces and packs the area into an off-screen window that counts exposes.
 * drawn_width waits for a redraw at the requested width before colour_at reads pixels back. A last
 * test checks the packaged pieces for the same sizes.
 */
#include "kavex_test_paths.h"
#include <gtest/gtest.h>

#include <string>

#include "base/stats_stripe.h"
#include "gtk_test_support.h"
#include "main_loop_runner.h"
#include "temp_dir.h"

namespace {

// One solid colour per piece, so that the drawing can be read back exactly.
void write_piece(const std::string& path, int width, double r, double g, double b) {
    // 11 rows high, the height drawn_width expects of every stripe.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, 11);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, r, g, b);
    cairo_paint(cr);
    cairo_destroy(cr);
    ASSERT_EQ(CAIRO_STATUS_SUCCESS, cairo_surface_write_to_png(s, path.c_str()));
    cairo_surface_destroy(s);
}

class StatsStripe : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_GTK();
        // Red 3 px left end, green 1 px middle, blue 3 px right end, so each drawn pixel tells
        // which piece it came from.
        write_piece(left_, 3, 1, 0, 0);
        write_piece(middle_, 1, 0, 1, 0);
        write_piece(right_, 3, 0, 0, 1);
        // Off screen: tests that run at the same time on one display cover
        // each other's windows, and a covered window cannot be read back.
        window_ = gtk_offscreen_window_new();
        GtkWidget* box = gtk_hbox_new(FALSE, 0);
        area_ = gtk_drawing_area_new();
        // Neither expanded nor filled, so the area's allocation follows its size request and
        // drawn_width can compare the two.
        gtk_box_pack_start(GTK_BOX(box), area_, FALSE, FALSE, 0);
        gtk_container_add(GTK_CONTAINER(window_), box);
        g_signal_connect_after(area_, "expose-event", G_CALLBACK(&StatsStripe::exposed), this);
    }
    void TearDown() override {
        if (window_)
            gtk_widget_destroy(window_);
    }

    static gboolean exposed(GtkWidget* widget, GdkEventExpose*, StatsStripe* self) {
        // The count lets drawn_width tell a fresh expose from earlier ones.
        ++self->exposes_;
        GtkAllocation a;
        gtk_widget_get_allocation(widget, &a);
        self->exposed_width_ = a.width;
        // FALSE lets the expose go on to any other handlers.
        return FALSE;
    }

    // Shows the window if needed and waits until the stripe was drawn again
    // at the width it asks for.
    int drawn_width() {
        // Counted before showing, so only an expose after this call ends the wait.
        const int before = exposes_;
        gtk_widget_show_all(window_);
        EXPECT_TRUE(kavex_test::run_until([&] {
            int w = 0;
            gtk_widget_get_size_request(area_, &w, nullptr);
            // Needs both a new expose and the width now requested; after set_lenght(0.5) with full
            // 200 it waits for 112, not the earlier 12.
            return exposes_ > before && exposed_width_ == w;
        }));
        int w = 0, h = 0;
        gtk_widget_get_size_request(area_, &w, &h);
        EXPECT_EQ(11, h);
        return w;
    }

    // "r", "g", "b" or "-" for the colour of one pixel of the drawn stripe.
    std::string colour_at(int x) {
        GdkPixbuf* shot = gtk_offscreen_window_get_pixbuf(GTK_OFFSCREEN_WINDOW(window_));
        GtkAllocation a;
        gtk_widget_get_allocation(area_, &a);
        // Row a.y + 5 is the middle of the 11-pixel stripe; the offset uses the snapshot's own row
        // stride and channel count.
        const guchar* p = gdk_pixbuf_get_pixels(shot) + (a.y + 5) * gdk_pixbuf_get_rowstride(shot) +
                          (a.x + x) * gdk_pixbuf_get_n_channels(shot);
        std::string c = p[0] == 255 && p[1] == 0 && p[2] == 0   ? "r"
                        : p[0] == 0 && p[1] == 255 && p[2] == 0 ? "g"
                        : p[0] == 0 && p[1] == 0 && p[2] == 255 ? "b"
                                                                : "-";
        // Each call takes a new snapshot, released here.
        g_object_unref(shot);
        return c;
    }

    temp_dir_t dir_;
    // Declared after dir_, because members are built in declaration order and these paths are made
    // from it.
    std::string left_ = dir_ / "left.png", middle_ = dir_ / "middle.png", right_ = dir_ / "right.png";
    GtkWidget* window_ = nullptr;
    GtkWidget* area_ = nullptr;
    int exposes_ = 0;
    // -1 matches no requested width, so nothing counts as drawn before the first expose.
    int exposed_width_ = -1;
};

TEST_F(StatsStripe, WidthIsLengthTimesFullWidthPlusTwelve) {
    struct case_t {
        unsigned long full;
        double length;
        int width;
    };
    // Width is full × length + 12, the length held between 0 and 1 and the fraction dropped: 150 ×
    // 0.33 = 49.5 gives 49 + 12 = 61.
    const case_t cases[] = {
        {200, 0.0, 12},  {200, 0.5, 112}, {200, -0.5, 12}, {200, 3.0, 212},
        {200, 1.0, 212}, {0, 0.7, 12},    {150, 0.33, 61},
    };
    pel::stats_stripe_t stripe(area_, left_, middle_, right_);
    EXPECT_EQ(12, drawn_width()) << "a new stripe is empty";
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.full << " x " << c.length);
        stripe.set_max_size(c.full);
        stripe.set_lenght(c.length);
        EXPECT_EQ(c.width, drawn_width());
    }
}

TEST_F(StatsStripe, PaintsEndsAndMiddleFromThePieces) {
    pel::stats_stripe_t stripe(area_, left_, middle_, right_);
    // 100 × 0.5 + 12 = 62 pixels: 3 red from the left piece, 56 green from the repeated middle, 3
    // blue from the right.
    stripe.set_max_size(100);
    stripe.set_lenght(0.5);
    ASSERT_EQ(62, drawn_width());
    std::string row;
    for (int x = 0; x < 62; ++x)
        row += colour_at(x);
    EXPECT_EQ("rrr" + std::string(56, 'g') + "bbb", row);
}

TEST_F(StatsStripe, MissingPicturesPaintNothingButKeepTheSize) {
    pel::stats_stripe_t stripe(area_, dir_ / "no-left.png", dir_ / "no-middle.png", dir_ / "no-right.png");
    // With no set_max_size, 62 = 200 × 0.25 + 12 shows a default full size of 200.
    stripe.set_lenght(0.25);
    EXPECT_EQ(62, drawn_width());
    // Pixel 1 lies in the left end, left unpainted without its picture.
    EXPECT_EQ("-", colour_at(1));
}

TEST_F(StatsStripe, StripeGoneBeforeItsWidgetDrawsNoMore) {
    {
        pel::stats_stripe_t stripe(area_, left_, middle_, right_);
        stripe.set_lenght(0.5);
        EXPECT_EQ(112, drawn_width());
    }
    // The widget is exposed again with no stripe behind it.
    gtk_widget_set_size_request(area_, 30, 11);
    gtk_widget_hide(area_);
    EXPECT_EQ(30, drawn_width());
}

TEST(StripePieces, PackagedPiecesHaveTheirSizes) {
    const char* colours[] = {"grey", "grey_light", "turquoise", "turquoise_light", "violet", "violet_light"};
    struct piece_t {
        const char* part;
        int width;
    };
    const piece_t pieces[] = {{"left", 3}, {"middle", 1}, {"right", 3}};
    // For each of six colours, left and right must be 3 wide and the middle 1, all 11 high, as the
    // fixture writes them.
    const std::string dir = std::string(KAVEX_STAGING_ROOT) + "/opt/kavex/doc/kavex-pel/";
    for (const char* colour : colours) {
        for (const auto& p : pieces) {
            const std::string path = dir + p.part + "_" + colour + ".png";
            SCOPED_TRACE(path);
            GError* error = nullptr;
            GdkPixbuf* picture = gdk_pixbuf_new_from_file(path.c_str(), &error);
            ASSERT_NE(nullptr, picture) << (error ? error->message : "");
            EXPECT_EQ(p.width, gdk_pixbuf_get_width(picture));
            EXPECT_EQ(11, gdk_pixbuf_get_height(picture));
            g_object_unref(picture);
        }
    }
}

} // namespace
