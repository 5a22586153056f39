#include <gtest/gtest.h>

#include <cerrno>

#include "card/CardDevice.h"
#include "card/MemoryMedia.h"
#include "CardTestUtil.h"

namespace corvid {
namespace {

using test::PatternByte;
using test::PatternDevice;

// Registers a medium for one test and forgets it afterwards.
struct Registered {
    Registered(const std::string& n, std::shared_ptr<BlockDevice> medium) : name(n) {
        ok = RegisterMemoryMedium(name, std::move(medium));
    }
    ~Registered() { UnregisterMemoryMedium(name); }
    std::string name;
    bool ok = false;
};

// A registered medium opens by name as a card image does, for reading and (when the
// medium allows it) for writing; a read-only one is write-protected as a read-only image.
TEST(MemoryMedia, RegisteredMediumOpensByNameWithWriteProtection) {
    for (bool writable : {true, false}) {
        SCOPED_TRACE(writable ? "writable" : "read-only");
        auto mem = PatternDevice(8, writable);
        Registered reg("memory:card-device-test", mem);
        ASSERT_TRUE(reg.ok);

        CCardDevice r;
        r.isDrive = true;
        ASSERT_TRUE(r.Open(reg.name));
        EXPECT_EQ(r.SourcePath(), reg.name);
        EXPECT_EQ(r.SectorCount, 8u);
        EXPECT_NE(r.Device(), mem);  // a handle of its own on the same bytes, named as opened
        EXPECT_EQ(r.Device()->Path(), reg.name);
        std::vector<uint8_t> buf(512);
        ASSERT_TRUE(r.ReadSector(buf, 5));
        EXPECT_EQ(buf[17], PatternByte(5 * 512 + 17));

        CCardDevice w;
        w.isDrive = true;
        const std::vector<uint8_t> ones(512, 0x11);
        if (writable) {
            ASSERT_TRUE(w.OpenForWrite(reg.name));
            EXPECT_EQ(w.DiskSize, 8u * 512);
            ASSERT_EQ(w.WriteSector(ones, 5), kWriteOk);
            EXPECT_EQ(mem->Bytes()[5 * 512 + 17], 0x11);  // written through to the medium
        } else {
            EXPECT_FALSE(w.OpenForWrite(reg.name));
            EXPECT_FALSE(w.IsOpen());
            EXPECT_EQ(w.DiskSize, kDiskSizeWriteProtected);
            EXPECT_EQ(w.LastError(), EROFS);
            EXPECT_EQ(r.WriteSector(ones, 5), kWriteProtected);
            EXPECT_EQ(mem->Bytes()[5 * 512 + 17], PatternByte(5 * 512 + 17));
        }
    }
}

// A "memory:" name nobody registered (or no longer registered) fails to open, for
// reading and writing, as a missing file does; names without the prefix are refused.
TEST(MemoryMedia, UnregisteredNameFailsCleanly) {
    {
        Registered reg("memory:gone", PatternDevice(2));
        ASSERT_TRUE(reg.ok);
    }
    for (const std::string name : {"memory:never-registered", "memory:gone", "memory:"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(OpenMemoryMedium(name), nullptr);
        for (bool drive : {true, false}) {
            CCardDevice d;
            d.isDrive = drive;
            EXPECT_FALSE(d.Open(name));
            EXPECT_FALSE(d.IsOpen());
            EXPECT_EQ(d.LastError(), ENOENT);
            EXPECT_FALSE(d.OpenForWrite(name));
            EXPECT_FALSE(d.IsOpen());
            EXPECT_EQ(d.LastError(), ENOENT);
        }
    }
    EXPECT_FALSE(RegisterMemoryMedium("card-device-test", PatternDevice(2)));
    EXPECT_FALSE(RegisterMemoryMedium("/tmp/memory:card", PatternDevice(2)));
    EXPECT_FALSE(RegisterMemoryMedium("memory:null", nullptr));
    EXPECT_EQ(OpenMemoryMedium("card-device-test"), nullptr);
}

} // namespace
} // namespace corvid
