/*
 * Tests the frame animations that hand frames to a setter on a main-loop timer: pel_animation_t
 * with pixbufs and pel_app_indicator_animation_t with catalogue records. SetUp installs a fresh
 * pel_io_t as the global pel::pel_io and makes three pixbufs whose widths differ, so their
 * pointers are distinct. Each case runs the loop with run_until until the setter has seen enough
 * frames, then with run_past to show that nothing more arrives after a stop. shown_indices maps
 * the pointers the setter received back to positions in frames.
 */
#include <gtest/gtest.h>

#include <glib.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/bind/bind.hpp>
#include <boost/signals2/signal.hpp>

#include "desktop/pel_animation.h"
#include "desktop/pel_app_indicator_animation.h"
#include "base/pel_io.h"
#include "desktop/pel_pictures.h"
#include "main_loop_runner.h"

using kavex_test::run_past;
using kavex_test::run_until;

namespace {

class Animation : public testing::Test {
protected:
    void SetUp() override {
        queue.reset(new pel::pel_io_t);
        // TearDown clears this global before it releases the queue, so the global never points at
        // a freed object.
        pel::pel_io = queue.get();
        for (int i = 0; i < 3; ++i)
            frames.push_back(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 4 + i, 4));
    }
    void TearDown() override {
        for (GdkPixbuf* f : frames)
            g_object_unref(f);
        pel::pel_io = nullptr;
        queue.reset();
    }

    // Indices into `frames` of what the setter was given, in order.
    std::vector<int> shown_indices(const std::vector<GdkPixbuf*>& given) const {
        std::vector<int> out;
        for (GdkPixbuf* p : given) {
            // Stays -1 for a pointer that is not among the frames, so a stray pixbuf fails the
            // comparison instead of matching.
            int index = -1;
            for (size_t i = 0; i < frames.size(); ++i)
                if (frames[i] == p)
                    index = int(i);
            out.push_back(index);
        }
        return out;
    }

    std::unique_ptr<pel::pel_io_t> queue;
    std::vector<GdkPixbuf*> frames;
};

} // namespace

TEST_F(Animation, FramesCycleOnePerTickAndWrapAround) {
    struct cycle_case {
        const char* name;
        size_t frame_count;
        size_t ticks;
        std::vector<int> expected;
    };
    // Five ticks over three frames wrap after the last one, giving 0,1,2,0,1; with a single frame,
    // every tick repeats index 0.
    const cycle_case cases[] = {
        {"three frames", 3, 5, {0, 1, 2, 0, 1}},
        {"one frame", 1, 3, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<GdkPixbuf*> given;
        std::unique_ptr<pel::pel_animation_t> anim;
        // Held through a pointer so the setter can stop the animation from inside the tick that
        // delivers the wanted count.
        anim.reset(new pel::pel_animation_t(
            [&](GdkPixbuf* p) {
                given.push_back(p);
                if (given.size() == c.ticks)
                    anim->stop();
            },
            std::vector<GdkPixbuf*>(frames.begin(), frames.begin() + c.frame_count), 10));
        anim->start();
        ASSERT_TRUE(run_until([&] { return given.size() == c.ticks; }));
        // Running on past the stop proves no further frame comes: the expected vector has exactly
        // ticks entries.
        ASSERT_TRUE(run_past(200));
        EXPECT_EQ(c.expected, shown_indices(given));
    }
}

// The updater's start and finish signals hold copies of one animation: the
// copy that stops it stops the timer the other one started, the frame index
// is kept across the stop, and a restart goes on with the next frame.
TEST_F(Animation, CopiesInSignalSlotsShareTimerAndIndex) {
    boost::signals2::signal<void()> started, finished;
    std::vector<GdkPixbuf*> given;
    pel::pel_animation_t anim(
        [&](GdkPixbuf* p) {
            given.push_back(p);
            if (given.size() == 2)
                finished();
        },
        frames, 10);
    {
        // Both copies are bound by value into the slots; when this scope ends, only those slot
        // copies and anim remain.
        pel::pel_animation_t starter(anim), stopper(anim);
        started.connect(boost::bind(&pel::pel_animation_t::start, starter));
        finished.connect(boost::bind(&pel::pel_animation_t::stop, stopper));
    }

    started();
    ASSERT_TRUE(run_until([&] { return given.size() == 2; }));
    ASSERT_TRUE(run_past(200));
    EXPECT_EQ((std::vector<int>{0, 1}), shown_indices(given));

    // The restart goes on from index 2 instead of going back to 0.
    started();
    ASSERT_TRUE(run_until([&] { return given.size() == 3; }));
    // Stopped through the original, since the finished signal only fires at the second frame.
    anim.stop();
    EXPECT_EQ(2, shown_indices(given).back());
}

TEST_F(Animation, SecondStartWhileRunningKeepsOneTimerAndTheIndex) {
    std::vector<GdkPixbuf*> given;
    std::unique_ptr<pel::pel_animation_t> anim;
    anim.reset(new pel::pel_animation_t(
        [&](GdkPixbuf* p) {
            given.push_back(p);
            // A start from inside the first tick; had it reset the index, the second frame would
            // be 0 again instead of 1.
            if (given.size() == 1)
                anim->start();
            if (given.size() == 4)
                anim->stop();
        },
        frames, 10));
    anim->start();
    ASSERT_TRUE(run_until([&] { return given.size() == 4; }));
    ASSERT_TRUE(run_past(200));
    EXPECT_EQ((std::vector<int>{0, 1, 2, 0}), shown_indices(given));
}

// Frames missing from the installation give an empty list: nothing starts
// and nothing is shown.
TEST_F(Animation, EmptyFrameListStartsNothing) {
    int calls = 0;
    // Both kinds of animation get an empty list; calls must stay 0 through run_past.
    pel::pel_animation_t images([&](GdkPixbuf*) { ++calls; }, {}, 10);
    pel::pel_app_indicator_animation_t tray([&](const pel_pictures::icon_data_t*) { ++calls; }, {}, 10);
    images.start();
    tray.start();
    ASSERT_TRUE(run_past(200));
    images.stop();
    tray.stop();
    EXPECT_EQ(0, calls);
}

TEST_F(Animation, LastCopyGoneStopsTheTicks) {
    int calls = 0;
    {
        // The only copy, which goes out of scope while its timer runs; calls must not grow
        // afterwards.
        pel::pel_animation_t anim([&](GdkPixbuf*) { ++calls; }, frames, 10);
        anim.start();
        ASSERT_TRUE(run_until([&] { return calls > 0; }));
    }
    const int before = calls;
    ASSERT_TRUE(run_past(200));
    EXPECT_EQ(before, calls);
}

// The tray's animation over the packaged updating frames hands the records
// over in the catalogue's order, with their paths.
TEST_F(Animation, TrayAnimationShowsTheCatalogueRecordsInOrder) {
    const auto& records = pel_pictures::updater_tray_icon_datas();
    ASSERT_FALSE(records.empty());
    std::vector<const pel_pictures::icon_data_t*> given;
    // One more than the records, so the last frame handed over must wrap round to the first
    // record.
    const size_t wanted = records.size() + 1;
    std::unique_ptr<pel::pel_app_indicator_animation_t> anim;
    anim.reset(new pel::pel_app_indicator_animation_t(
        [&](const pel_pictures::icon_data_t* r) {
            given.push_back(r);
            if (given.size() == wanted)
                anim->stop();
        },
        records, 10));
    anim->start();
    ASSERT_TRUE(run_until([&] { return given.size() == wanted; }));
    for (size_t i = 0; i < records.size(); ++i)
        EXPECT_EQ(records[i], given[i]) << i;
    EXPECT_EQ(records.front(), given.back());
    // The first record in the catalogue's order is the path ending in tray-updating-1.png.
    EXPECT_NE(std::string::npos, given.front()->path.find("tray-updating-1.png"));
}
