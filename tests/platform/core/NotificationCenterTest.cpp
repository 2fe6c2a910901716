/*
 * Checks that posted notifications reach the observers whose name and object both match, in the
 * order they were registered. Delivery is finished when post returns, which is why results can be
 * compared on the next line. The other tests change registrations from inside a handler, let an
 * observed object die, and register and post from several threads at once. Apart from the last
 * test, each uses its own center, so no observers carry over.
 */
#include "platform/core/NotificationCenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace platform;

namespace {

struct Thing : Object {};

TEST(NotificationCenter, ObserversFilterByNameAndObject) {
    NotificationCenter center;
    auto rep = make<Thing>();
    auto other = make<Thing>();
    std::vector<std::string> got;
    center.addObserver("TY_INIT_1", [&](const Notification& n) { got.push_back("name:" + n.name); });
    center.addObserver("", rep, [&](const Notification& n) { got.push_back("object:" + n.name); });
    center.addObserver("TY_INIT_1", rep, [&](const Notification& n) { got.push_back("both:" + n.name); });
    // An empty name and a null object are wildcards. The four registrations cover each combination
    // of filter and wildcard.
    center.addObserver("", nullptr, [&](const Notification& n) { got.push_back("any:" + n.name); });

    center.post("TY_INIT_1", rep);
    EXPECT_EQ(got, (std::vector<std::string>{"name:TY_INIT_1", "object:TY_INIT_1", "both:TY_INIT_1", "any:TY_INIT_1"}));
    got.clear();
    center.post("TY_INIT_1", other);
    EXPECT_EQ(got, (std::vector<std::string>{"name:TY_INIT_1", "any:TY_INIT_1"}));
    got.clear();
    center.post("Mounted", rep);
    EXPECT_EQ(got, (std::vector<std::string>{"object:Mounted", "any:Mounted"}));
    got.clear();
    center.post("Mounted");
    // A post without an object reaches no observer that asks for a particular one, and the name
    // filter does not match here.
    EXPECT_EQ(got, (std::vector<std::string>{"any:Mounted"}));
}

TEST(NotificationCenter, DeliversObjectAndUserInformation) {
    NotificationCenter center;
    auto rep = make<Thing>();
    Notification seen;
    center.addObserver("NSWorkspaceDidMountNotification", [&](const Notification& n) { seen = n; });
    center.post("NSWorkspaceDidMountNotification", rep, Value::dictionary({{"NSDevicePath", "/media/disk"}}));
    EXPECT_EQ(seen.object, rep);
    EXPECT_EQ(seen.userInfo["NSDevicePath"].stringValue(), "/media/disk");
}

TEST(NotificationCenter, RemovedObserversAreNotCalledEvenDuringAPost) {
    NotificationCenter center;
    std::vector<std::string> got;
    // The handlers hold these by reference, so they see the tokens assigned further down by the
    // time post runs. The initial 0 stands for no observer.
    NotificationCenter::Token second = 0, self = 0;
    center.addObserver("N", [&](const Notification&) {
        got.push_back("first");
        center.removeObserver(second);   // removed before its turn in this post
        center.addObserver("N", [&](const Notification&) { got.push_back("late"); });
    });
    second = center.addObserver("N", [&](const Notification&) { got.push_back("second"); });
    self = center.addObserver("N", [&](const Notification&) {
        got.push_back("self");
        center.removeObserver(self);
    });
    center.post("N");
    EXPECT_EQ(got, (std::vector<std::string>{"first", "self"}));   // "late" waits for the next post
    got.clear();
    center.post("N");
    // In this post "first" registers another "late", which again has to wait; the single one seen
    // here comes from the first post. "self" removed itself while it was running.
    EXPECT_EQ(got, (std::vector<std::string>{"first", "late"}));
    center.removeObserver(0);        // ignored
    center.removeObserver(second);   // already gone: ignored
}

TEST(NotificationCenter, ObserverOfAGoneObjectMatchesNothing) {
    NotificationCenter center;
    int calls = 0;
    auto rep = make<Thing>();
    center.addObserver("", rep, [&](const Notification&) { ++calls; });
    // The registration must not turn into a wildcard once its object is gone: neither a new object
    // at the same address nor a post without an object may match.
    rep.reset();
    for (int i = 0; i < 10; ++i) center.post("N", make<Thing>());   // new objects may reuse the address
    center.post("N");
    EXPECT_EQ(calls, 0);
}

TEST(NotificationCenter, RegistrationAndPostingFromManyThreads) {
    NotificationCenter center;
    std::atomic<int> calls{0};
    std::vector<std::thread> threads;
    // Each thread uses a name of its own, so a handler hears only its own thread's posts. Of the
    // two posts in a round only the first is observed, which makes 4 * 300 = 1200 calls.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            const std::string name = "N" + std::to_string(t);
            for (int i = 0; i < 300; ++i) {
                auto token = center.addObserver(name, [&](const Notification&) { ++calls; });
                center.post(name);
                center.removeObserver(token);
                center.post(name);   // no longer observed
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(calls.load(), 4 * 300);
}

TEST(NotificationCenter, DefaultCenterIsOneObject) {
    EXPECT_EQ(&NotificationCenter::defaultCenter(), &NotificationCenter::defaultCenter());
}

}   // namespace
