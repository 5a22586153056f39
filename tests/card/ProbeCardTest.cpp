/*
 * Checks ProbeCard on sparse image files of chosen sizes and on paths that cannot be opened or are
 * not mounted. Sizes of 6 GiB and up are usable, smaller ones are too small, and both report the
 * file's size with an empty message. Failures carry kUnreadable, then the point and the error in
 * hex.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "card/ProbeCard.h"
#include "CardTestUtil.h"

namespace corvid {
namespace {

const std::string kUnreadable =
    "このSDカードの記録データを読み込むことができません。\n実行ユーザの権限などを確認してください。";

TEST(ProbeCard, SixGibibyteBoundaryOnSparseImages) {
    test::TempDir dir;
    struct Case {
        uint64_t size;
        uint8_t code;
    };
    // 6442450944 is 6 << 30, so 6442450943 sits one byte under the boundary. A zero-length file
    // still probes, reports size 0 and gives no failure message.
    const Case cases[] = {
        {6442450944ull, kProbeUsable},
        {6442450943ull, kProbeTooSmall},
        {64ull << 30, kProbeUsable}, // no upper limit
        {0, kProbeTooSmall},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const std::string img = dir / "card.img";
        // One path is reused for every case: O_TRUNC empties it and ftruncate sets the exact
        // length, so the file stays sparse, even at 64 GiB.
        int fd = ::open(img.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(c.size)), 0);
        ::close(fd);
        ProbeResult r = ProbeCard(img);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.diskSize, c.size);
        EXPECT_EQ(r.message, "");
    }
}

TEST(ProbeCard, FailuresCarryTheMessageWithPointAndErrorInHex) {
    test::TempDir dir;
    ProbeResult missing = ProbeCard(dir / "nothing");
    EXPECT_EQ(missing.code, kProbeFailed);
    EXPECT_EQ(missing.message, kUnreadable + "(1:2)\n"); // ENOENT

    ProbeResult notMounted = ProbeCard(dir.path()); // a folder that is no mount point
    EXPECT_EQ(notMounted.code, kProbeFailed);
    EXPECT_EQ(notMounted.message, kUnreadable + "(2:13)\n"); // ENODEV = 19

    EXPECT_EQ(ProbeFailureMessage(1, 5), kUnreadable + "(1:5)\n");
    // The error is written in lowercase hex without padding: 0x1a becomes "1a" and 5 stays "5".
    EXPECT_EQ(ProbeFailureMessage(3, 0x1a), kUnreadable + "(3:1a)\n");
}

} // namespace
} // namespace corvid
