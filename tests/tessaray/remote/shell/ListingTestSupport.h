// A shell site whose tree is read from listings, with the doubles of the
// file model (operations panel, application controller), and a prepared
// folder on the local disk whose real listings (GNU ls, uuencode) stand for
// what a host prints.
#pragma once

#include "tessaray/model/ModelTestDoubles.h"
#include "platform/core/Process.h"
#include "tessaray/remote/shell/TYListingParser.h"
#include "tessaray/remote/shell/TYRexecFileRep.h"
#include "tessaray/remote/shell/TYRexecFileSystemRep.h"
#include "support/TempPath.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace listingtest {

using namespace tessaray;
using platform::Ref;

// A shell site that records what it is asked to start.
class RecordingShellSite : public TYRexecFileSystemRep {
public:
    int validateAnswer = 0;
    std::vector<std::pair<Ref<TYFileRep>, TYOpCode>> validations;
    int validateDirectory(const Ref<TYFileRep>& rep, const std::string&, TYOpCode op) override {
        validations.emplace_back(rep, op);
        return validateAnswer;
    }
    int count(TYOpCode op) const {
        int n = 0;
        for (const auto& v : validations) n += v.second == op;
        return n;
    }
};

class ListingFixture : public modeltest::ModelFixture {
protected:
    Ref<RecordingShellSite> site;
    Ref<TYRexecFileRep> root;
    std::string scratch;

    void SetUp() override {
        ModelFixture::SetUp();
        site = platform::make<RecordingShellSite>();
        ASSERT_TRUE(site->init());
        site->remoteHostName("host");
        site->characterEncoding(platform::TextEncoding::UTF8);
        site->lsFlags("-la");
        site->ownerNameLength(0);
        root = std::dynamic_pointer_cast<TYRexecFileRep>(site->directoryForPath("/"));
        ASSERT_TRUE(root);
        std::string tmpl = testsupport::TempPath("ty-listing-XXXXXX");
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        scratch = tmpl;
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(scratch, ec);
        if (root) root->unload();
        site->unload();
        ModelFixture::TearDown();
    }

    Ref<TYRexecFileRep> folder(const std::string& path) {
        return std::dynamic_pointer_cast<TYRexecFileRep>(site->directoryForPath(path));
    }

    // Runs a command line of the test (never of the program) and answers
    // its output.
    static std::string run(const std::string& line, const std::string& input = "") {
        platform::Process::Options options;
        options.program = "/bin/sh";
        options.arguments = {"-c", line};
        options.environment = {{"LC_ALL", "C"}, {"TZ", "UTC"}};
        options.input = platform::Process::Stream::pipe();
        options.output = platform::Process::Stream::pipe();
        options.error = platform::Process::Stream::pipe();
        auto result = platform::Process::run(options, input);
        EXPECT_TRUE(result.started) << result.errorText;
        EXPECT_TRUE(result.status.success()) << line << ": " << result.error;
        return result.output;
    }
    // Shell-quotes a path for the test's own command lines.
    static std::string q(const std::string& path) {
        std::string out = "'";
        for (char c : path) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return out + "'";
    }
    // What the listing template sends back for the folder: the long
    // listing, uuencoded.
    std::string encodedListing(const std::string& path, const std::string& flags = "-la") {
        return run("cd " + q(path) + " && ls " + flags + " | uuencode listing");
    }
    static Ref<platform::Object> dataReply(const std::string& bytes) {
        return platform::box(platform::Value(platform::Data(bytes.begin(), bytes.end())));
    }
    static Ref<platform::Object> textReply(const std::string& text) { return platform::box(platform::Value(text)); }

    // Starts a row for the op on the rep, as the model does before it hands
    // the work to the site.
    std::string startRow(const Ref<TYFileRep>& rep, TYOpCode op) {
        auto key = rep->startOperation(op, nullptr, nullptr, 1, 0);
        EXPECT_FALSE(key.empty());
        return key;
    }
    bool hasRow(const std::string& key) const {
        for (const auto& row : panel->rows)
            if (row->key_ == key) return true;
        return false;
    }
    int rowsOf(TYOpCode op) const {
        int n = 0;
        for (const auto& row : panel->rows) n += row->op_ == op;
        return n;
    }
};

}   // namespace listingtest
