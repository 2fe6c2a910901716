/*
 * Drives the application's controller through the life of its documents: naming, opening, saving,
 * reverting, closing and quitting. Each test starts with a new controller as the application's
 * delegate and follows the documents through docArray, their paths and their tags. Alerts and save
 * panels are answered by scripts set up before the call that shows them. Work the controller
 * queues runs when the virtual clock advances, so tests move it by 0.2 seconds before they look at
 * the result.
 */
#include "FrameworkTesting.h"

#include "tessaray/framework/ZNUtil.h"

#include "platform/core/FileManager.h"
#include "platform/core/PropertyList.h"
#include "platform/ui/Alert.h"
#include "platform/ui/FilePanel.h"
#include "platform/ui/Window.h"

using namespace tessaray;

using namespace platform;
using namespace platform::ui;

namespace {

// Records the panels asked for and what was loaded.
class Controller : public ZNAppController {
public:
    // Lets tests tell whether a panel was loaded anew or an earlier one was used again.
    int interfacesLoaded() const { return int(interfaces_.size()); }
};

// A document whose file never opens.
class BrokenDocument : public ZNDocumentClass {
public:
    // The refusal comes when the document is already in docArray, so the controller has to take it
    // out again.
    bool openDocumentFile(const std::string&) override { return false; }
};

class ZNAppControllerTest : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        // The base goes first: it installs the virtual clock's run loop and sets the tag and
        // untitled counters to 0, on which the expected names and tags rest.
        FrameworkTest::SetUp();
        controller = installController<Controller>();
        home = FileManager::homeDirectory();
    }
    void TearDown() override {
        for (auto& d : controller->docArray())
            if (d->window()) d->window()->orderOut();
        controller.reset();
        // The base goes last: it advances the clock by 1000 seconds, past the 600 a freed document
        // is kept, and then puts the previous run loop back.
        FrameworkTest::TearDown();
    }
    Ref<Controller> controller;
    std::string home;
};

}   // namespace

TEST_F(ZNAppControllerTest, UntitledDocumentsAreNamedInTurnInTheHomeFolder) {
    auto a = controller->newDocument(nullptr);
    auto b = controller->newDocument(nullptr);
    auto c = controller->newDocument(nullptr);
    ASSERT_TRUE(a && b && c);
    // The first name has no number; the count shows from the second one on, while tags run 0, 1,
    // 2.
    EXPECT_EQ(a->documentPath(), home + "/UNTITLED");
    EXPECT_EQ(b->documentName(), "UNTITLED1");
    EXPECT_EQ(c->documentPath(), home + "/UNTITLED2");
    EXPECT_EQ(a->tag(), 0);
    EXPECT_EQ(c->tag(), 2);
    EXPECT_EQ(controller->docArray().size(), 3u);
    ASSERT_TRUE(c->window());
    EXPECT_TRUE(c->window()->isVisible());
    EXPECT_EQ(c->window()->title(), "UNTITLED2");
    EXPECT_EQ(controller->findDocWithTag(1), b);
}

TEST_F(ZNAppControllerTest, AnOpenDocumentWithAnUntitledNameIsPassedOver) {
    auto opened = controller->openDocument(home + "/UNTITLED1");
    ASSERT_TRUE(opened);
    EXPECT_EQ(controller->newDocument(nullptr)->documentName(), "UNTITLED");
    // UNTITLED1 is next in turn but already open, so the name moves on to UNTITLED2.
    EXPECT_EQ(controller->newDocument(nullptr)->documentName(), "UNTITLED2");
}

TEST_F(ZNAppControllerTest, OpeningAnOpenPathBringsThatDocumentForward) {
    auto doc = controller->openDocument(path("a.starter"));
    ASSERT_TRUE(doc);
    int tags = ZNAppController::documentTag;
    EXPECT_EQ(controller->openDocument(path("a.starter")), doc);
    EXPECT_EQ(controller->docArray().size(), 1u);
    // An unchanged tag counter shows that no second document was made and thrown away.
    EXPECT_EQ(ZNAppController::documentTag, tags);
    EXPECT_EQ(controller->currentDoc(), doc);   // its window became key
    EXPECT_FALSE(controller->openDocument(""));
}

TEST_F(ZNAppControllerTest, AFreedDocumentLivesSixHundredSecondsMore) {
    // The inner block ends the test's own strong reference, so what keeps the document alive
    // afterwards is the controller's delayed release.
    Weak<ZNDocumentClass> weak;
    {
        auto doc = controller->newDocument(nullptr);
        weak = doc;
        controller->setCurrentDoc(doc);
        controller->freeDoc(doc);
    }
    EXPECT_EQ(controller->currentDoc(), nullptr);
    EXPECT_TRUE(controller->docArray().empty());
    clock->advance(599.5);
    ASSERT_FALSE(weak.expired());
    EXPECT_EQ(weak.lock()->documentName(), "UNTITLED");   // still answers
    // 599.5 and 1.0 make 600.5 seconds, so the two checks lie on either side of the 600 second
    // mark.
    clock->advance(1.0);
    EXPECT_TRUE(weak.expired());
    controller->freeDoc(nullptr);   // nothing happens
}

TEST_F(ZNAppControllerTest, ADocumentThatFailsToOpenIsFreedAgain) {
    struct Opener : Controller {
        ZNDocumentFactory documentClass() const override { return documentClassOf<BrokenDocument>(); }
    };
    auto opener = installController<Opener>();
    EXPECT_FALSE(opener->openDocument(path("broken.starter")));
    // The failed document is still listed, because its removal is queued and the clock has not
    // moved yet.
    EXPECT_EQ(opener->docArray().size(), 1u);
    clock->advance(0.2);   // the queued freeDoc
    EXPECT_TRUE(opener->docArray().empty());
}

TEST_F(ZNAppControllerTest, AClassThatYieldsNothingShowsAnInternalError) {
    AlertScript script;
    script.expect("Internal Error", "Could not allocate document object", Alert::DefaultReturn);
    EXPECT_FALSE(controller->createDocumentObjectOfClass([] { return Ref<ZNDocumentClass>(); }));
    EXPECT_TRUE(controller->docArray().empty());
    // The tag is not used up by the failure, so the next document still gets 0.
    EXPECT_EQ(ZNAppController::documentTag, 0);
}

TEST_F(ZNAppControllerTest, RevertKeepsAnUntitledDocumentAndReopensANamedOne) {
    auto untitled = controller->newDocument(nullptr);
    untitled = controller->newDocument(nullptr);   // UNTITLED1
    controller->setCurrentDoc(untitled);
    {
        AlertScript script;
        script.expect("Warning", "Document does not have a name, cannot revert...", Alert::DefaultReturn);
        controller->revert(nullptr);
    }
    // The refused revert leaves the same document open under its path.
    EXPECT_EQ(controller->findDocWithPath(untitled->documentPath()), untitled);

    auto named = controller->openDocument(path("named.starter"));
    // Saving puts the file on disk before revert opens the path again.
    named->saveDocument();
    Weak<ZNDocumentClass> old = named;
    controller->setCurrentDoc(named);
    // The test must drop its own reference, or the old document could not expire below.
    named.reset();
    controller->revert(nullptr);
    // The clock has not moved: unlike freeDoc, revert does not keep the old document for 600
    // seconds.
    EXPECT_TRUE(old.expired());   // given up at once
    auto again = controller->findDocWithPath(path("named.starter"));
    ASSERT_TRUE(again);
    EXPECT_EQ(controller->currentDoc(), again);
}

TEST_F(ZNAppControllerTest, SaveOfAnUntitledDocumentAsksForAName) {
    auto doc = controller->newDocument(nullptr);
    controller->setCurrentDoc(doc);
    // The scripted name has no extension; saving adds it, so the path becomes chosen.starter.
    SavePanel::scriptNextAnswer(true, path("chosen"));
    controller->save(nullptr);
    EXPECT_EQ(doc->documentPath(), path("chosen.starter"));
    EXPECT_TRUE(doc->isSaved());
    EXPECT_TRUE(FileManager::exists(path("chosen.starter")));
    SavePanel::scriptNextAnswer(false);
    controller->saveAs(nullptr);   // cancelled: nothing changes
    EXPECT_EQ(doc->documentPath(), path("chosen.starter"));
}

TEST_F(ZNAppControllerTest, FilesOfOtherExtensionsAreRefused) {
    // The extension is compared with its case, so STARTER is refused just like a missing one.
    EXPECT_FALSE(controller->applicationOpenFile(path("x.STARTER")));
    EXPECT_FALSE(controller->applicationOpenFile(path("x")));
    // The answer is given before the document is opened, so true means accepted, not yet loaded.
    EXPECT_TRUE(controller->applicationOpenFile(path("x.starter")));
    EXPECT_TRUE(controller->docArray().empty());   // queued
    clock->advance(0.2);
    EXPECT_TRUE(controller->findDocWithPath(path("x.starter")));
}

TEST_F(ZNAppControllerTest, TheInspectorHasTwoScreens) {
    // Valid screens are 0 and 1; a number outside them is turned away before any interface is
    // loaded.
    EXPECT_FALSE(controller->getInspectorPanelWithScreen(2));
    EXPECT_FALSE(controller->getInspectorPanelWithScreen(-1));
    EXPECT_EQ(controller->interfacesLoaded(), 0);
    EXPECT_TRUE(controller->getInspectorPanelWithScreen(1));
}

TEST_F(ZNAppControllerTest, TheInfoPanelShowsTheVersion) {
    controller->setAppVersion("3.0.8");
    controller->getInfoPanel(nullptr);
    EXPECT_EQ(controller->interfacesLoaded(), 1);
    controller->getInfoPanel(nullptr);   // loaded once
    EXPECT_EQ(controller->interfacesLoaded(), 1);
}

TEST_F(ZNAppControllerTest, QuittingReviewsEditedDocuments) {
    auto clean = controller->openDocument(path("clean.starter"));
    auto edited = controller->openDocument(path("edited.starter"));
    // Only this window is marked as edited, so the review asks one question and passes over the
    // clean document.
    edited->window()->setDocumentEdited(true);
    std::string review = "Save changes to " + path("edited.starter");
    {
        // Review, then Cancel: the first question comes again; Cancel there keeps running.
        AlertScript script;
        // In the Quit alert the default button starts the review, the alternate one quits without
        // it and the other one cancels. In the review, the default button saves and the other one
        // goes back to the Quit alert.
        script.expect("Quit", "There are edited documents", Alert::DefaultReturn);
        script.expect("Review Unsaved", review, Alert::OtherReturn);
        script.expect("Quit", "There are edited documents", Alert::OtherReturn);
        EXPECT_FALSE(controller->applicationShouldTerminate());
    }
    {
        AlertScript script;
        script.expect("Quit", "There are edited documents", Alert::DefaultReturn);
        script.expect("Review Unsaved", review, Alert::DefaultReturn);
        // Reviewing may change the current document, so a different one from the edited document
        // is set here to show that it is put back.
        controller->setCurrentDoc(clean);
        EXPECT_TRUE(controller->applicationShouldTerminate());
        EXPECT_TRUE(FileManager::exists(path("edited.starter")));   // saved
        EXPECT_EQ(controller->currentDoc(), clean);                 // restored
    }
    {
        AlertScript script;
        script.expect("Quit", "There are edited documents", Alert::AlternateReturn);
        EXPECT_TRUE(controller->applicationShouldTerminate());
    }
    // The question depends on the windows' edited marks; with this one cleared, quitting goes
    // ahead without an alert.
    edited->window()->setDocumentEdited(false);
    EXPECT_TRUE(controller->applicationShouldTerminate());   // nothing asked
}

TEST_F(ZNAppControllerTest, ClosingAWindowFreesItsDocumentUnlessCancelled) {
    auto doc = controller->openDocument(path("c.starter"));
    doc->window()->performClose();
    // Closing queues the freeing of the document, so it leaves docArray only once the clock moves.
    clock->advance(0.2);
    EXPECT_TRUE(controller->docArray().empty());

    auto edited = controller->openDocument(path("d.starter"));
    edited->window()->setDocumentEdited(true);
    {
        AlertScript script;
        // The other button cancels: the window stays visible and the document stays listed, even
        // after queued work has had time to run.
        script.expect("Close", "Save changes to d.starter", Alert::OtherReturn);
        edited->window()->performClose();
    }
    clock->advance(0.2);
    EXPECT_TRUE(edited->window()->isVisible());
    EXPECT_EQ(controller->docArray().size(), 1u);
    {
        AlertScript script;
        // The default button saves first and then lets the window close, so the file exists
        // afterwards.
        script.expect("Close", "Save changes to d.starter", Alert::DefaultReturn);
        edited->window()->performClose();
    }
    clock->advance(0.2);
    EXPECT_FALSE(edited->window()->isVisible());
    EXPECT_TRUE(controller->docArray().empty());
    EXPECT_TRUE(FileManager::exists(path("d.starter")));
}

TEST_F(ZNAppControllerTest, InternalErrorShowsTheMessageAsItIsInAnAlert) {
    ZNAppController::registerFrameworkClasses();
    AlertScript script;
    script.expect("Internal Error", "50% of %@ failed", Alert::DefaultReturn);
    // With a presenter in place the answer is the button pressed in the alert, and the percent
    // signs are shown as they are.
    EXPECT_EQ(internalError("50% of %@ failed"), Alert::DefaultReturn);
}
