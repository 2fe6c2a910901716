/*
 * Checks the free helper functions that extend the platform's arrays, dictionaries, dates, files,
 * user defaults and deferred calls, mostly by comparing small worked results. A global environment
 * points the user defaults at a scratch folder before the first test runs, and file tests work in
 * a scratch folder of their own. Deferred calls run on a virtual clock that a fixture installs as
 * the main run loop, so time moves only when a test advances it. Counter records the calls it
 * gets, and Box compares by value, which lets the tests tell equal objects from identical ones.
 */
#include "tessaray/foundation/NSArrayAdditions.h"
#include "tessaray/foundation/NSCalendarDateAdditions.h"
#include "tessaray/foundation/NSDictionaryAdditions.h"
#include "tessaray/foundation/NSFileManagerAdditions.h"
#include "tessaray/foundation/NSObjectAdditions.h"
#include "tessaray/foundation/NSUserDefaultsAdditions.h"
#include "tessaray/foundation/TYTypeTable.h"

#include "platform/core/FileManager.h"
#include "platform/core/PropertyList.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "platform/core/VirtualClock.h"

#include "support/ScratchFolder.h"
#include "support/TempPath.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace tessaray;

namespace fs = std::filesystem;
using platform::Value;

namespace {

// The user defaults of these tests live in a scratch config folder.
class ScratchConfig : public ::testing::Environment {
public:
    // The config folder must be set before anything asks for the standard defaults. mkdtemp writes
    // the final name into the text it is given, so tmpl has to be a buffer that can be changed.
    // The last argument 1 replaces a config folder already in the environment, which keeps the
    // user's own settings out of the tests.
    void SetUp() override {
        std::string tmpl = testsupport::TempPath("ty-foundation-config-XXXXXX");
        folder = mkdtemp(tmpl.data());
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        platform::UserDefaults::setStandardIdentifier("com.tessaray.foundation-tests");
    }
    // With the error code, a folder that cannot be removed neither throws nor fails the run.
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    std::string folder;
};
// The variable exists so that the environment is registered during static initialisation, before
// the tests start. GoogleTest takes ownership and deletes the object, so it must not be deleted
// here.
[[maybe_unused]] auto* const gScratchConfig = ::testing::AddGlobalTestEnvironment(new ScratchConfig);

// Adds a reader to the shared fixture of the same name, which supplies dir.
class ScratchFolder : public testsupport::ScratchFolder {
protected:
    // Reads the bytes as they are, without line-end conversion. A file that cannot be opened gives
    // an empty string, so an empty result alone does not prove that the file exists.
    static std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
};

// ---- mergeDataFromDict ---------------------------------------------------------

TEST(MergeDataFromDict, OtherWinsAndNestedDictionariesMerge) {
    // Each key stands for one rule: a key only in the receiver stays, a scalar is replaced,
    // dictionaries merge key by key, and a scalar replaces a dictionary.
    const Value receiver = Value::dictionary({
        {"keep", "mine"},
        {"scalar", "old"},
        {"nested", Value::dictionary({{"a", 1}, {"b", 2}, {"deep", Value::dictionary({{"x", "1"}})}})},
        {"becomesScalar", Value::dictionary({{"z", 0}})},
    });
    // In nested, b goes from 2 to 20, c is added and a stays. In deep, x and y end up side by
    // side, so merging goes on below the second level. The null under "ignored" must not add a
    // key.
    const Value other = Value::dictionary({
        {"scalar", "new"},
        {"nested", Value::dictionary({{"b", 20}, {"c", 30}, {"deep", Value::dictionary({{"y", "2"}})}})},
        {"becomesScalar", "plain"},
        {"added", Value::array({"q"})},
        {"ignored", Value()},
    });
    const Value merged = mergeDataFromDict(receiver, other);
    EXPECT_EQ(
        merged,
        Value::dictionary({
            {"keep", "mine"},
            {"scalar", "new"},
            {"nested", Value::dictionary(
                           {{"a", 1}, {"b", 20}, {"c", 30}, {"deep", Value::dictionary({{"x", "1"}, {"y", "2"}})}})},
            {"becomesScalar", "plain"},
            {"added", Value::array({"q"})},
        }));
    // The receiver is not changed.
    EXPECT_EQ(receiver["scalar"], Value("old"));
    // The nested value is checked too, since a merge that worked on a shared inner dictionary
    // would leave 20 here while the top level looked untouched.
    EXPECT_EQ(receiver["nested"]["b"], Value(2));
    // A dictionary replaces a scalar.
    EXPECT_EQ(
        mergeDataFromDict(Value::dictionary({{"k", "s"}}), Value::dictionary({{"k", Value::dictionary({{"d", 1}})}})),
        Value::dictionary({{"k", Value::dictionary({{"d", 1}})}}));
}

// An empty dictionary, one with only null values and a null value all count as nothing to merge. A
// null receiver acts as an empty dictionary, so the result is then the other side.
TEST(MergeDataFromDict, NothingToMergeAnswersTheReceiver) {
    const Value receiver = Value::dictionary({{"a", 1}});
    EXPECT_EQ(mergeDataFromDict(receiver, Value::dictionary()), receiver);
    EXPECT_EQ(mergeDataFromDict(receiver, Value::dictionary({{"n", Value()}})), receiver);
    EXPECT_EQ(mergeDataFromDict(receiver, Value()), receiver);
    EXPECT_EQ(mergeDataFromDict(Value(), Value::dictionary({{"a", 1}})), receiver);
    EXPECT_EQ(mergeDataFromDict(platform::Dictionary{{"a", 1}}, platform::Dictionary{{"b", 2}}),
              (platform::Dictionary{{"a", 1}, {"b", 2}}));
}

// ---- Deferred calls ---------------------------------------------------------------

class Counter : public platform::Object {
public:
    void tick() { ++ticks; }
    // Keeps the arguments in the order of the calls, so a test can check both how many calls ran
    // and which came first.
    void take(const platform::Ref<platform::Object>& arg) { args.push_back(arg); }
    int ticks = 0;
    std::vector<platform::Ref<platform::Object>> args;
};

// Two boxes with the same number are equal but not identical. The tests lean on this to show which
// helpers compare by value and which by identity.
class Box : public platform::Object {
public:
    explicit Box(int v) : value(v) {}
    bool isEqual(const Object& other) const override {
        auto* b = dynamic_cast<const Box*>(&other);
        return b && b->value == value;
    }
    std::string description() const override { return "Box" + std::to_string(value); }
    int value;
};

// Every test gets a fresh clock, run loop and counter. The previous main loop is put back
// afterwards, so that later tests do not inherit a clock that nobody moves.
class DeferredCalls : public ::testing::Test {
protected:
    void SetUp() override {
        clock = std::make_shared<platform::VirtualClock>();
        previous = platform::RunLoop::setMain(std::make_shared<platform::RunLoop>(clock, clock));
        counter = platform::make<Counter>();
    }
    void TearDown() override { platform::RunLoop::setMain(previous); }

    std::shared_ptr<platform::VirtualClock> clock;
    std::shared_ptr<platform::RunLoop> previous;
    platform::Ref<Counter> counter;
    const platform::Selector tick = platform::Selector::method<Counter>("tick", &Counter::tick);
    const platform::Selector take = platform::Selector::method<Counter>("take:", &Counter::take);
};

// Each request replaces the one still waiting. The last is made at 0.45 s and the loop ends at
// 0.50 s. Nothing has run at 0.549 s and one call has at 0.551 s, so the delay is about 0.1 s
// counted from the last request.
TEST_F(DeferredCalls, BurstOfRequestsEndsInOneCallAfterTheLast) {
    for (int i = 0; i < 10; ++i) {
        queueSelector(*counter, tick);
        clock->advance(0.05);
    }
    EXPECT_EQ(counter->ticks, 0);   // the last request was 0.05 s ago
    clock->advance(0.049);
    EXPECT_EQ(counter->ticks, 0);
    clock->advance(0.002);
    EXPECT_EQ(counter->ticks, 1);
    // A long wait shows that none of the nine earlier requests is still pending.
    clock->advance(5);
    EXPECT_EQ(counter->ticks, 1);
}

// A waiting call is replaced only when target, selector and argument all match, the argument by
// equality. The third request drops the first Box 1 and joins the end, so the calls arrive as
// Box2, Box1 and the tick is unaffected.
TEST_F(DeferredCalls, RequestsWithDifferentArgumentsEachRun) {
    queueSelector(*counter, take, platform::make<Box>(1));
    queueSelector(*counter, take, platform::make<Box>(2));
    queueSelector(*counter, take, platform::make<Box>(1));   // equal to the first: replaces it
    queueSelector(*counter, tick);                           // another selector is not touched
    clock->advance(0.2);
    ASSERT_EQ(counter->args.size(), 2u);
    EXPECT_EQ(counter->args[0]->description(), "Box2");
    EXPECT_EQ(counter->args[1]->description(), "Box1");
    EXPECT_EQ(counter->ticks, 1);
}

TEST_F(DeferredCalls, PerformWithAndWithoutCancellingPrevious) {
    // With true as the last argument the second request cancels the first, though its Box is
    // another object of equal value. The call moves from 1.0 s to 1.5 s: nothing has come at 1.4
    // s, and one call has at 1.6 s.
    perform(*counter, take, platform::make<Box>(7), 1.0, true);
    clock->advance(0.5);
    perform(*counter, take, platform::make<Box>(7), 1.0, true);
    clock->advance(0.9);
    EXPECT_TRUE(counter->args.empty());
    clock->advance(0.2);
    EXPECT_EQ(counter->args.size(), 1u);

    counter->args.clear();
    // With false the equal requests do not cancel each other, so both run when their second is
    // over.
    perform(*counter, take, platform::make<Box>(7), 1.0, false);
    perform(*counter, take, platform::make<Box>(7), 1.0, false);
    clock->advance(1.0);
    EXPECT_EQ(counter->args.size(), 2u);
}

TEST(ObjectAdditions, SheetEndAndDescription) {
    // The return code lands in a global, where each call overwrites the last one. The other two
    // arguments may be null.
    sheetDidEnd(nullptr, -1, nullptr);
    EXPECT_EQ(globalAlertSheetReturn, -1);
    sheetDidEnd(nullptr, 1, nullptr);
    EXPECT_EQ(globalAlertSheetReturn, 1);
    EXPECT_EQ(longDescription(Box(3)), "Box3");
}

// ---- Arrays -----------------------------------------------------------------------

TEST(ArrayAdditions, TextsAndTokenLists) {
    // Items are joined by a bare comma, and a null reference is written as (null) instead of being
    // skipped.
    EXPECT_EQ(textDescription(StringArray{}), "");
    EXPECT_EQ(textDescription(StringArray{"one"}), "one");
    EXPECT_EQ(textDescription(StringArray{"a", "b c"}), "a,b c");
    EXPECT_EQ(textDescription(platform::Array{Value("x"), Value(2)}), "x,2");
    EXPECT_EQ(textDescription(std::vector<platform::Ref<Box>>{platform::make<Box>(1), nullptr}), "Box1,(null)");
    // Commas and line breaks both split, blanks around a piece are dropped, and so are empty
    // pieces. A text of separators alone therefore gives an empty list, not a list of empty
    // strings.
    EXPECT_EQ(parseList("a, b\nc,,d"), (StringArray{"a", "b", "c", "d"}));
    EXPECT_EQ(parseList(" ,\n\t, "), StringArray{});
}

TEST(ArrayAdditions, EqualityAndIdentity) {
    // otherOne equals one but is a separate object, which is what separates the checks by equality
    // from those by identity below.
    auto one = platform::make<Box>(1), two = platform::make<Box>(2), otherOne = platform::make<Box>(1);
    std::vector<platform::Ref<Box>> boxes{one, two};
    EXPECT_TRUE(hasObject(boxes, otherOne));   // equal, not identical
    EXPECT_FALSE(hasObject(boxes, platform::make<Box>(3)));
    // The answer is the number of objects added, so 0 means that an equal one was already there
    // and the list is unchanged.
    EXPECT_EQ(tyAddObjectIfAbsent(boxes, otherOne), 0);
    EXPECT_EQ(boxes.size(), 2u);

    StringArray names{"a"};
    EXPECT_EQ(tyAddObjectIfAbsent(names, std::string("a")), 0);
    EXPECT_EQ(tyAddObjectIfAbsent(names, std::string("b")), 1);
    // New names are added at the end in the order they come, and those already present keep their
    // place.
    addObjectsFromArrayIfAbsent(names, StringArray{"b", "c", "a", "d"});
    EXPECT_EQ(names, (StringArray{"a", "b", "c", "d"}));

    // The intersection takes identical objects only, duplicates twice.
    EXPECT_EQ(intersectWithArray(std::vector<platform::Ref<Box>>{one}, std::vector<platform::Ref<Box>>{otherOne}),
              std::nullopt);
    // The result follows the first list, so one comes out twice although the second list has it
    // once, and two is dropped. An intersection with nothing in it is nullopt, not an empty list.
    const auto both =
        intersectWithArray(std::vector<platform::Ref<Box>>{one, two, one}, std::vector<platform::Ref<Box>>{one});
    ASSERT_TRUE(both);
    EXPECT_EQ(*both, (std::vector<platform::Ref<Box>>{one, one}));
    EXPECT_EQ(intersectWithArray(std::vector<platform::Ref<Box>>{}, boxes), std::nullopt);

    // The union compares by equality and keeps the first list's order, then adds what is new from
    // the second. Two empty lists give nullopt.
    EXPECT_EQ(unionWithArray(StringArray{"a", "b"}, StringArray{"b", "c", "a", "d"}),
              (StringArray{"a", "b", "c", "d"}));
    EXPECT_EQ(unionWithArray(StringArray{}, StringArray{}), std::nullopt);
}

TEST(ArrayAdditions, SearchesByAnswer) {
    auto one = platform::make<Box>(1), two = platform::make<Box>(2);
    const std::vector<platform::Ref<Box>> boxes{one, two};
    const auto name = [](const platform::Ref<Box>& b) { return b->description(); };
    const auto value = [](const platform::Ref<Box>& b) { return b->value; };
    // Calls the function on each item and returns the first whose answer equals the wanted value,
    // or null when none does.
    EXPECT_EQ(firstFor(boxes, name, std::string("Box2")), two);
    EXPECT_EQ(firstFor(boxes, name, std::string("Box9")), nullptr);
    EXPECT_EQ(firstFor(boxes, value, 1), one);
    const platform::Array dicts{Value::dictionary({{"n", "7"}}), Value::dictionary({{"n", "8"}})};
    // The dictionaries hold the text "8" while the number 8 is asked for, so the comparison must
    // match a number with its text form.
    EXPECT_EQ(firstFor(
                  dicts, [](const Value& v) { return v["n"]; }, 8),
              dicts[1]);
    EXPECT_EQ(firstReturningTrueFor(boxes, [](const platform::Ref<Box>& b) { return b->value > 1; }), two);
    EXPECT_EQ(firstReturningTrueFor(
                  boxes, [](const platform::Ref<Box>& b, int v) { return b->value == v; }, 1),
              one);
    EXPECT_EQ(firstReturningTrueFor(boxes, [](const platform::Ref<Box>&) { return false; }), nullptr);

    std::vector<int> sent;
    // The second function is a filter: the action runs only for items it accepts, so Box 1 is
    // passed over and only 2 is recorded.
    send(
        boxes, [&](const platform::Ref<Box>& b) { sent.push_back(b->value); },
        [](const platform::Ref<Box>& b) { return b->value != 1; });
    EXPECT_EQ(sent, std::vector<int>{2});

    auto counter = platform::make<Counter>();
    // The same counter is in the list twice and must get the message twice, as the list is not
    // reduced to distinct objects.
    std::vector<platform::Ref<Counter>> counters{counter, counter};
    makeObjectsPerform(counters, platform::Selector::method<Counter>("take:", &Counter::take), one);
    EXPECT_EQ(counter->args.size(), 2u);
    int total = 0;
    // The extra arguments go to every call after the item: 1 * 10 + 1 is 11 and 2 * 10 + 1 is 21,
    // together 32.
    makeObjectsPerform(
        boxes, [&](const platform::Ref<Box>& b, int a, int c) { total += b->value * a + c; }, 10, 1);
    EXPECT_EQ(total, 32);

    // Collects one answer per item in order, from a dictionary key or from a function. The
    // dictionary values keep their type, so the texts stay texts.
    EXPECT_EQ(tyValueForKey(dicts, "n"), (platform::Array{Value("7"), Value("8")}));
    EXPECT_EQ(tyValueForKey(boxes, value), (std::vector<int>{1, 2}));
}

TEST_F(ScratchFolder, LineFilesAndExtensions) {
    const std::string path = dir + "/lines.txt";
    // A missing file and an empty one give the same nullopt, so a caller cannot tell them apart by
    // the result.
    EXPECT_EQ(lineArrayFromTextFile(path), std::nullopt);
    std::ofstream(path).close();
    EXPECT_EQ(lineArrayFromTextFile(path), std::nullopt);   // empty

    // Every line gets a line break, the last one too. Reading takes that final break as the end of
    // a line and does not answer an extra empty one.
    EXPECT_TRUE(writeLinesToTextFile({"first", "second line"}, path));
    EXPECT_EQ(read(path), "first\nsecond line\n");
    EXPECT_EQ(lineArrayFromTextFile(path), (StringArray{"first", "second line"}));
    // A failed write leaves no file and answers NO.
    EXPECT_FALSE(writeLinesToTextFile({"x"}, dir + "/no/such/folder/file"));
    EXPECT_EQ(read(path), "first\nsecond line\n");

    // Filters the list in place and minds the case, so TXT goes. A file merely called txt has no
    // extension, and only the last extension counts, so w.txt.gz goes as well.
    StringArray paths{"/a/x.txt", "/b/y.TXT", "/c/z.txt", "/d/txt", "/e/w.txt.gz"};
    filterByExtension(paths, "txt");
    EXPECT_EQ(paths, (StringArray{"/a/x.txt", "/c/z.txt"}));
}

// ---- File manager ---------------------------------------------------------------------

TEST_F(ScratchFolder, CreateRecursiveDirPath) {
    const std::string deep = dir + "/a/b/c";
    EXPECT_TRUE(createRecursiveDirPath(deep));
    EXPECT_TRUE(fs::is_directory(deep));
    // A folder that already exists counts as success, so callers need not check first. Doubled and
    // trailing slashes are accepted too.
    EXPECT_TRUE(createRecursiveDirPath(deep));   // already there
    EXPECT_TRUE(createRecursiveDirPath(dir + "//a/b/d/"));
    EXPECT_TRUE(fs::is_directory(dir + "/a/b/d"));

    std::ofstream(dir + "/file").close();
    // A plain file in the middle of the path stops the creation, since nothing can be made below
    // it.
    EXPECT_FALSE(createRecursiveDirPath(dir + "/file/y"));
    // A name of 300 characters is longer than the 255 bytes that common file systems allow, so the
    // failure comes halfway, after "made" has been created.
    EXPECT_FALSE(createRecursiveDirPath(dir + "/made/" + std::string(300, 'n') + "/y"));
    EXPECT_TRUE(fs::is_directory(dir + "/made"));   // made before the failure, kept
}

TEST_F(ScratchFolder, CreateEmptyFile) {
    // The flag is a global that picks between two ways of making the file, so its value is kept
    // and put back at the end for other tests.
    const int saved = needsFileManagerFix;
    const std::string target = dir + "/empty";

    // With the flag off, an existing file is emptied and the call succeeds.
    needsFileManagerFix = 0;
    std::ofstream(target) << "old contents";
    EXPECT_TRUE(_createEmptyFileAtPath(target));
    EXPECT_EQ(fs::file_size(target), 0u);

    // With the flag on, a dummy file is made in the same folder and moved to the wanted path.
    // After a success the dummy's name must be free again.
    needsFileManagerFix = 1;
    const std::string fresh = dir + "/fresh";
    EXPECT_TRUE(_createEmptyFileAtPath(fresh));
    EXPECT_EQ(fs::file_size(fresh), 0u);
    EXPECT_FALSE(fs::exists(dir + "/____dummy____"));
    // The work-around moves onto the path, which refuses an existing item.
    std::ofstream(target) << "old contents";
    EXPECT_FALSE(_createEmptyFileAtPath(target));
    EXPECT_EQ(read(target), "old contents");
    // When the move is refused the dummy stays behind in the folder and the existing file keeps
    // its contents.
    EXPECT_TRUE(fs::exists(dir + "/____dummy____"));
    EXPECT_FALSE(_createEmptyFileAtPath(dir + "/missing-folder/file"));

    // EXPECT checks do not leave the test, so this line is reached even after one of them fails.
    needsFileManagerFix = saved;
}

TEST_F(ScratchFolder, OpenWriteProcessFeedsStandardInput) {
    // After -c and its script, the shell takes the next argument as $0. The path thus arrives as a
    // separate argument, and the quotes in the script keep it whole even with blanks in it.
    const std::string out = dir + "/out";
    const std::string data = "bytes for the child\n";
    const platform::Data input(data.begin(), data.end());
    // The file name is an argument of its own, never part of a command line.
    EXPECT_EQ(openWriteProcess("/bin/sh", {"-c", "cat > \"$0\"", out}, input), 1);
    // The output is read straight after the call, so openWriteProcess must not return before the
    // child has written all its input.
    EXPECT_EQ(read(out), data);
    // With an empty program name the first argument is taken as the program and the rest as its
    // arguments. With no arguments either there is nothing to run, and the answer is 0.
    EXPECT_EQ(openWriteProcess("", {"/bin/sh", "-c", "cat > \"$0\"", out + "2"}, input), 1);
    EXPECT_EQ(read(out + "2"), data);
    EXPECT_EQ(openWriteProcess(dir + "/no-such-program", {}, input), 0);
    EXPECT_EQ(openWriteProcess("", {}, input), 0);
}

// ---- User defaults ------------------------------------------------------------------------

TEST(UserDefaultsAdditions, WritesGoStraightToThePersistentDomain) {
    auto& defaults = platform::UserDefaults::standard();
    // The saved file is read from this path directly, so the checks do not depend on what the
    // defaults object holds in memory.
    const std::string file = defaults.path();

    writePersistentDefaults("TYTestKey", Value("value"));
    EXPECT_EQ(defaults.object("TYTestKey"), Value("value"));
    // No separate save is asked for: the value must already be on disk when the write call
    // returns.
    auto saved = platform::PropertyList::read(file);
    ASSERT_TRUE(saved);
    EXPECT_EQ((*saved)["TYTestKey"], Value("value"));

    writePersistentDefaults("TYTestKey", Value());   // a null value changes nothing
    // An empty key is ignored in the same way, both here and in the removal below.
    writePersistentDefaults("", Value("x"));
    EXPECT_EQ(defaults.object("TYTestKey"), Value("value"));

    // Writing a dictionary adds its keys to the domain and does not replace it, so TYTestKey must
    // still be in the file afterwards.
    writeDictPersistentDefaults({{"TYOne", 1}, {"TYTwo", Value::array({"a"})}});
    saved = platform::PropertyList::read(file);
    ASSERT_TRUE(saved);
    EXPECT_EQ((*saved)["TYOne"], Value(1));
    EXPECT_EQ((*saved)["TYTestKey"], Value("value"));

    removeFromPersistentDefaults("TYTestKey");
    removeFromPersistentDefaults("");
    // saved is a snapshot of the file, so it has to be read again after each write or removal.
    saved = platform::PropertyList::read(file);
    ASSERT_TRUE(saved);
    EXPECT_FALSE(saved->contains("TYTestKey"));
    EXPECT_TRUE(saved->contains("TYTwo"));
    // The key must be gone from the live defaults as well, not just from the file.
    EXPECT_TRUE(defaults.object("TYTestKey").isNull());
}

// ---- Dates ---------------------------------------------------------------------------------

TEST(DateAdditions, UnixTimesAndArithmetic) {
    const auto epoch = initWithUnixTime(0);
    EXPECT_EQ(epoch.format("%Y-%m-%d %H:%M:%S"), "1970-01-01 00:00:00");
    EXPECT_EQ(epoch.secondsFromGMT(), 0);
    // One day plus 3661 seconds, which is one hour, one minute and one second, so each field of
    // the result is checked by a 1.
    EXPECT_EQ(dateWithUnixTime(86400 + 3661).format("%Y-%m-%d %H:%M:%S"), "1970-01-02 01:01:01");

    // unixTime reads the date's own fields as local time.
    const auto local = platform::CalendarDate(platform::Date::fromUnixTime(1700000000), platform::TimeZone::local());
    EXPECT_EQ(unixTime(local), 1700000000);
    // This date's fields are in GMT, yet unixTime takes them as local time, so the result is off
    // by the zone's offset. The fields read 22:13:20, and in a zone two hours ahead of GMT the
    // answer is 1699992800, not 1700000000. The expected value is built from the same fields, so
    // the test holds in any zone.
    const auto gmt = dateWithUnixTime(1700000000);
    EXPECT_EQ(unixTime(gmt),
              static_cast<long long>(platform::CalendarDate::fromComponents(gmt.year(), gmt.month(), gmt.day(),
                                                                            gmt.hour(), gmt.minute(), gmt.second())
                                         .unixTime()));

    // Only the time of day is cleared. The day stays the one in the date's own zone.
    const auto day = beginningOfDay(local);
    EXPECT_EQ(day.format("%H:%M:%S"), "00:00:00");
    EXPECT_EQ(day.day(), local.day());

    const auto jan15 = platform::CalendarDate::fromComponents(2023, 1, 15, 10, 0, 0);
    EXPECT_EQ(dateByAddingMonths(jan15, 1).format("%Y-%m-%d"), "2023-02-15");
    // The optional third argument adds days on top of the months: the 15th of February plus 3 days
    // is the 18th.
    EXPECT_EQ(dateByAddingMonths(jan15, 1, 3).format("%Y-%m-%d"), "2023-02-18");
    // A negative count goes back and crosses the year when it must.
    EXPECT_EQ(dateByAddingMonths(jan15, -1).format("%Y-%m-%d"), "2022-12-15");

    // Yesterday means exactly 86400 seconds ago, not the start of the previous day. It is held
    // between the times taken before and after the call, with one second of slack on each side.
    const double before = platform::Date::now().unixTime();
    const double yesterday = initToYesterday().unixTime();
    const double now = initToNow().unixTime();
    EXPECT_LE(before - 86400, yesterday + 1);
    EXPECT_LE(yesterday, now - 86400 + 1);
}

// The type table knows no extensions, and the list says so with nullopt instead of an empty list.
// Even a common one such as txt is reported as unknown.
TEST(TypeTable, NoExtensionIsKnown) {
    EXPECT_EQ(knownFileExtensions(), std::nullopt);
    EXPECT_FALSE(isFileExtensionKnown("txt"));
}

}   // namespace
