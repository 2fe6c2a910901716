// An FTP site without a server, with the doubles of the file model, whose
// folders are read from listing texts given by the test. Listing dates are
// read against a fixed "now" (15 June 2024, noon UTC).
#pragma once

#include "tessaray/foundation/TYFunctions.h"
#include "tessaray/model/ModelTestDoubles.h"
#include "tessaray/remote/ftp/TYFTPFileRep.h"
#include "tessaray/remote/ftp/TYFTPFileSystemRep.h"
#include "tessaray/remote/ftp/TYFTPListing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ftpsitetest {

using namespace tessaray;
using platform::Ref;

inline platform::Date fixedNow() { return platform::Date::fromUnixTime(1718452800.0); }

class FtpSiteFixture : public modeltest::ModelFixture {
protected:
    Ref<TYFTPFileSystemRep> site;
    Ref<TYFTPFileRep> root;
    Ref<TYFTPFileRep> pub;

    void SetUp() override {
        ModelFixture::SetUp();
        setListingDateNow(&fixedNow);
        // The inherited document keys read the bundle's command templates.
        TYFileSystemRep::commandTemplatesPath(std::string(TY_SOURCE_DIR) + "/resources/tessaray/CommandTemplate.xml");
        site = newSite();
        site->remoteHostName("host");
        site->characterEncoding(platform::TextEncoding::UTF8);
        root = std::dynamic_pointer_cast<TYFTPFileRep>(site->directoryForPath("/"));
        ASSERT_TRUE(root);
        pub = folder("/pub");
        ASSERT_TRUE(pub);
    }
    void TearDown() override {
        for (auto& s : sites) s->unload();
        sites.clear();
        setListingDateNow(nullptr);
        TYFileSystemRep::commandTemplatesPath("");
        ModelFixture::TearDown();
    }
    Ref<TYFTPFileSystemRep> newSite() {
        auto s = platform::make<TYFTPFileSystemRep>();
        EXPECT_TRUE(s->init());
        sites.push_back(s);
        return s;
    }
    Ref<TYFTPFileRep> folder(const std::string& path) {
        return std::dynamic_pointer_cast<TYFTPFileRep>(site->directoryForPath(path));
    }
    // Reads the listing into the folder with the style and owner width.
    void read(const Ref<TYFTPFileRep>& into, const std::string& listing, TYFTPStyle style, int ownerWidth = 0) {
        site->ftpStyle(style);
        site->ownerNameLength(ownerWidth);
        std::vector<char> bytes(listing.begin(), listing.end());
        bytes.push_back('\0');
        std::string error;
        EXPECT_EQ(into->tokenize(bytes.data(), bytes.size(), site, into->fullPath(), into->isRoot() ? 1 : 0, 0, &error),
                  1);
    }
    static std::vector<std::string> names(const Ref<TYFileRep>& rep) {
        std::vector<std::string> out;
        for (const auto& child : rep->fileArray()) out.push_back(child->filename());
        return out;
    }

private:
    std::vector<Ref<TYFTPFileSystemRep>> sites;
};

}   // namespace ftpsitetest
