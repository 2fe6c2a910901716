#include "platform/net/Interfaces.h"

#include <gtest/gtest.h>

using namespace platform::net;

TEST(Interfaces, ListsLoopbackWithItsMask) {
    int error = -1;
    auto list = networkInterfaces(&error);
    EXPECT_EQ(error, 0);
    const InterfaceAddress* lo = nullptr;
    for (const auto& entry : list) {
        EXPECT_TRUE(entry.address.isValid());
        EXPECT_FALSE(entry.name.empty());
        if (entry.address == *Address::parse("127.0.0.1")) lo = &entry;
    }
    ASSERT_NE(lo, nullptr);
    EXPECT_EQ(lo->netmask.text(), "255.0.0.0");
    EXPECT_EQ(lo->prefixLength(), 8);
    EXPECT_TRUE(lo->isLoopback());
    EXPECT_TRUE(lo->isUp());
}

TEST(Interfaces, PrefixLengthCountsLeadingOnes) {
    struct Case {
        const char* mask;
        int prefix;
    };
    for (const Case& c :
         {Case{"255.255.255.0", 24}, Case{"255.255.128.0", 17}, Case{"255.255.255.255", 32}, Case{"0.0.0.0", 0},
          Case{"ffff:ffff:ffff:ffff::", 64}, Case{"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", 128}}) {
        SCOPED_TRACE(c.mask);
        InterfaceAddress entry;
        entry.netmask = *Address::parse(c.mask);
        EXPECT_EQ(entry.prefixLength(), c.prefix);
    }
    EXPECT_EQ(InterfaceAddress().prefixLength(), -1);
}
