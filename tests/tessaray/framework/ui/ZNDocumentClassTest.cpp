/*
 * Exercises documents and their window side: the text form of window frames, saving to and reading
 * from a property list, saving over a folder, and documents without a window. Documents come from
 * newDocument, and files go into the test's own folder. Two small subclasses change one step each,
 * the interface file's name or the dictionary to be saved, to reach the windowless and the failing
 * path. Tests that open a window order it out at the end.
 */
#include "FrameworkTesting.h"

#include "tessaray/framework/ui/ZNDocumentWindow.h"
#include "tessaray/framework/ui/ZNDocumentWindowController.h"
#include "platform/core/FileManager.h"
#include "platform/core/PropertyList.h"

#include <fstream>

using namespace tessaray;

using namespace platform;
using namespace platform::ui;

namespace {

// A document that keeps its own format and has no window, as sites do.
class WindowlessDocument : public ZNDocumentClass {
public:
    std::string nibName() const override { return ""; }
};

// A document whose file cannot be written (a date a property list cannot hold).
class UnwritableDocument : public ZNDocumentClass {
public:
    void saveToDict(Value& dict) override {
        // The base fills the dictionary first, so the one added date is what makes the write fail.
        ZNDocumentClass::saveToDict(dict);
        dict.set("When", Date::fromUnixTime(5000000000.0));   // year 2128
    }
};

class ZNDocumentClassTest : public fwtest::FrameworkTest {};

}   // namespace

TEST_F(ZNDocumentClassTest, FrameTextTruncatesAndReadsBack) {
    EXPECT_EQ(ZNDocumentWindowController::frameText(Rect(100.7, 200.2, 640.9, 480.0)), "100. 200. 640. 480.");
    // Truncation goes towards zero, so -3.9 becomes -3 and not -4.
    EXPECT_EQ(ZNDocumentWindowController::frameText(Rect(-3.9, 0, 1, 2)), "-3. 0. 1. 2.");
    EXPECT_EQ(ZNDocumentWindowController::frameFromText("100. 200. 640. 480."), Rect(100, 200, 640, 480));
    // Numbers missing from the text read as zero.
    EXPECT_EQ(ZNDocumentWindowController::frameFromText("10. 20."), Rect(10, 20, 0, 0));
    EXPECT_EQ(ZNDocumentWindowController::frameFromText("garbage"), Rect());
}

TEST_F(ZNDocumentClassTest, TheDocumentFileRoundTripsFrameAndTimes) {
    auto doc = ZNDocumentClass::newDocument();
    ASSERT_TRUE(doc && doc->window());
    EXPECT_TRUE(dynamic_cast<ZNDocumentWindow*>(doc->window().get()));
    // Both sides are compared as Object pointers, since the window knows its delegate only by that
    // type.
    EXPECT_EQ(doc->window()->delegate(), std::dynamic_pointer_cast<Object>(doc->windowSide()));
    // Whole numbers survive the truncating frame text, so the frame can be compared exactly after
    // reading back.
    doc->window()->setFrame(Rect(100, 120, 400, 300), true);
    doc->setCreateTime(CalendarDate::fromComponents(2002, 3, 1, 12, 30, 5, TimeZone::fixed(3600)));
    doc->setLastModifyTime(CalendarDate::fromComponents(2003, 4, 2, 8, 0, 0, TimeZone::gmt()));
    doc->saveDocumentTo(path("doc.starter"));
    EXPECT_TRUE(doc->isSaved());
    EXPECT_EQ(doc->documentName(), "doc.starter");
    EXPECT_EQ(doc->window()->title(), "doc.starter");

    auto saved = PropertyList::read(path("doc.starter"));
    ASSERT_TRUE(saved);
    EXPECT_EQ((*saved)["ZNDCWindowFrame"].stringValue(), "100. 120. 400. 300.");
    // The time is written in its own zone: 3600 seconds east gives +0100 and leaves the hour at
    // 12.
    EXPECT_EQ((*saved)["ZNDCCreateTime"].stringValue(), "2002-03-01 12:30:05 +0100");

    auto back = ZNDocumentClass::newDocument();
    ASSERT_TRUE(back->openDocumentFile(path("doc.starter")));
    EXPECT_EQ(back->window()->frame(), Rect(100, 120, 400, 300));
    ASSERT_TRUE(back->createTime());
    // Instants are compared, not the calendar fields or the zone.
    EXPECT_EQ(back->createTime()->unixTime(), doc->createTime()->unixTime());
    EXPECT_EQ(back->lastModifyTime()->unixTime(), doc->lastModifyTime()->unixTime());
    back->window()->orderOut();
    doc->window()->orderOut();
}

TEST_F(ZNDocumentClassTest, MissingKeysLeaveDefaultsAndTheModificationTimeBecomesNow) {
    // The dictionary has no frame and no modification time, and its creation time cannot be
    // parsed.
    Value partial = Value::dictionary({{"ZNDCCreateTime", "not a date"}});
    ASSERT_TRUE(PropertyList::write(partial, path("partial.starter")));
    auto doc = ZNDocumentClass::newDocument();
    // An old time is put in first, so a value that opening left untouched would fail the check
    // below.
    doc->setLastModifyTime(CalendarDate::fromComponents(1999, 1, 1, 0, 0, 0));
    double before = Date::now().unixTime();
    ASSERT_TRUE(doc->openDocumentFile(path("partial.starter")));
    EXPECT_FALSE(doc->createTime());   // did not parse
    ASSERT_TRUE(doc->lastModifyTime());
    // The second of slack allows for a time cut to whole seconds.
    EXPECT_GE(doc->lastModifyTime()->unixTime(), before - 1);
    // A file that is not there opens too.
    EXPECT_TRUE(doc->openDocumentFile(path("none.starter")));
    EXPECT_EQ(doc->documentPath(), path("none.starter"));
    doc->window()->orderOut();
}

TEST_F(ZNDocumentClassTest, SaveAsReplacesAFolderOnlyOnceTheFileIsWritten) {
    std::string target = path("folder.starter");
    // The folder has nested content, so replacing it takes more than removing an empty directory.
    std::filesystem::create_directories(target + "/inner");
    std::ofstream(target + "/inner/keep.txt") << "data";

    // A write that fails leaves the folder and everything in it.
    auto failing = ZNDocumentClass::newDocument<UnwritableDocument>();
    failing->saveDocumentAs(target);
    EXPECT_TRUE(std::filesystem::is_directory(target));
    EXPECT_TRUE(std::filesystem::exists(target + "/inner/keep.txt"));

    auto doc = ZNDocumentClass::newDocument();
    doc->saveDocumentAs(target);
    EXPECT_TRUE(std::filesystem::is_regular_file(target));
    EXPECT_TRUE(PropertyList::read(target));
    EXPECT_EQ(doc->documentPath(), target);
    // Nothing of the write is left next to it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
    doc->window()->orderOut();
    failing->window()->orderOut();
}

TEST_F(ZNDocumentClassTest, ADocumentWithoutInterfaceFileHasNoWindow) {
    auto doc = ZNDocumentClass::newDocument<WindowlessDocument>();
    ASSERT_TRUE(doc);
    EXPECT_FALSE(doc->window());
    doc->setDocumentPath("/a/b/site");
    EXPECT_EQ(doc->documentName(), "site");
    EXPECT_TRUE(doc->createTime());

    // Any of the results may be declined with a null pointer, here all five at once.
    doc->getInspectorData(nullptr, nullptr, nullptr, nullptr, nullptr);
    std::string name;
    int tag = -1;
    doc->setTag(5);
    doc->getInspectorData(&name, nullptr, &tag, nullptr, nullptr);
    EXPECT_EQ(name, "site");
    EXPECT_EQ(tag, 5);
}
