/*
 * Checks KxControl as a queue of control codes whose waiting codes can be seen on a pollable read
 * handle. SetCtl adds a code, GetCtl takes the oldest and throws KxThreadCanceled once none is
 * left, and Clear drops all that waits. A code equal to the one just queued is not queued twice,
 * while the same code after another one is.
 */
#include <gtest/gtest.h>

#include <poll.h>

#include "utils/kx_control.h"
#include "utils/kx_exception.h"

using kavex::base::KxControl;
using kavex::base::KxThreadCanceled;

namespace {

// The zero timeout makes poll return at once, so this reports only what is already waiting on the
// read handle.
bool Readable(const KxControl& control)
{
    pollfd fd{control.ReadHandle(), POLLIN, 0};
    return ::poll(&fd, 1, 0) == 1;
}

} // namespace

TEST(ControlPipe, RepeatedCodeIsQueuedOnce)
{
    KxControl control("test");
    control.SetCtl(0x102);
    control.SetCtl(0x102);
    EXPECT_EQ(control.GetCtl(), 0x102u);
    EXPECT_FALSE(Readable(control));
    EXPECT_THROW(control.GetCtl(), KxThreadCanceled);
}

TEST(ControlPipe, CodesComeOutInOrder)
{
    KxControl control("test");
    for (unsigned code : {0x102u, 0x10au, 0x102u})
        control.SetCtl(code);
    EXPECT_EQ(control.GetCtl(), 0x102u);
    EXPECT_EQ(control.GetCtl(), 0x10au);
    EXPECT_EQ(control.GetCtl(), 0x102u);
    // Drained: the same code is queued again.
    control.SetCtl(0x102);
    EXPECT_TRUE(Readable(control));
    EXPECT_EQ(control.GetCtl(), 0x102u);
}

TEST(ControlPipe, ClearDropsEverything)
{
    KxControl control("test");
    // Clear on an empty queue must not fail or block.
    control.Clear();
    for (unsigned code : {0x102u, 0x10au, 0x10bu})
        control.SetCtl(code);
    control.Clear();
    EXPECT_FALSE(Readable(control));
    EXPECT_THROW(control.GetCtl(), KxThreadCanceled);
}

TEST(ControlPipe, SenderNeverBlocksOnAFullPipe)
{
    KxControl control("test");
    // Far more codes than a pipe holds, with nobody reading: each call
    // returns, and the queue stays paired with the bytes in the pipe.
    const int sent = 200000;
    for (int i = 0; i < sent; ++i)
        EXPECT_TRUE(control.SetCtl(i % 2 ? 0x102u : 0x10au)) << i;
    int read = 0;
    unsigned last = 0;
    for (;;) {
        try {
            const unsigned code = control.GetCtl();
            // Only alternating codes were sent, so two equal reads in a row would mean the queue
            // and the pipe bytes had come apart.
            EXPECT_NE(code, last) << "codes alternate";
            last = code;
            ++read;
        } catch (const KxThreadCanceled&) {
            break;
        }
    }
    EXPECT_GT(read, 0);
    // Fewer than sent come out: a full pipe keeps the rest from the queue instead of blocking the
    // sender.
    EXPECT_LT(read, sent);
    EXPECT_FALSE(Readable(control));
    // Still usable afterwards.
    control.SetCtl(0x101);
    EXPECT_EQ(control.GetCtl(), 0x101u);
}
