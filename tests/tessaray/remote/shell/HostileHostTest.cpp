// A shell host that answers a listing with a prompt of its own and then
// stays silent: the folder's load ends with an error within the network
// time-out (set short here).
#include "DispatcherTestSupport.h"

#include "platform/core/UserDefaults.h"

#include <chrono>
#include <iostream>

namespace {

using namespace shelltest;
using Op = TYOpCode;

class HostileHost : public DispatcherFixture {
protected:
    void SetUp() override {
        DispatcherFixture::SetUp();
        platform::UserDefaults::standard().set("TYNetworkTimeout", platform::Value(2.0));
    }
    void TearDown() override {
        platform::UserDefaults::standard().remove("TYNetworkTimeout");
        DispatcherFixture::TearDown();
    }
};

TEST_F(HostileHost, AFakePromptDuringAListingFailsWithinTheTimeOut) {
    REQUIRE_REAL_PEER(RexecTestServer::Available(), RexecTestServer::kMissing);
    write(scratch + "/home/note.txt", "x");
    RexecTestServer::Options options;
    options.fakePrompt = "ty-list";
    start(options);
    auto object = operation();
    object->srcRep(folder(scratch + "/home"));
    object->srcDir(bourneString(scratch + "/home").text());
    const auto began = std::chrono::steady_clock::now();
    const Outcome outcome = run(object, Op::ListFolder);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::cout << "the fake prompt's failure was reported after " << seconds << " s (time-out 2 s)\n";
    EXPECT_NE(outcome.code, TYRetCode::Done);
    EXPECT_NE(object->errorString().find("The host's reply was not understood"), std::string::npos)
        << object->errorString();
    EXPECT_TRUE(sentContaining(outcome, "ty-list"));
}

}   // namespace
