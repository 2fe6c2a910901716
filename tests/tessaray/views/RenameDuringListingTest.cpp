// A listing that arrives while a name is edited in the icon or the list
// view: the edit goes on, and what is typed renames the item whose name was
// edited, never the one the refilled grid or table would put in its place.
#include "tessaray/views/BrowserViewFixture.h"

#include "platform/ui/FieldEditor.h"

namespace viewertest {
namespace {

class RenameDuringListingTest : public BrowserViewFixture {};

TEST_F(RenameDuringListingTest, WhatIsTypedRenamesTheItemEdited) {
    auto a = dir(root, "a");
    file(a, "f.txt");
    int added = 0;
    for (int style : {TYViewerStyleList, TYViewerStyleIcons}) {
        SCOPED_TRACE(style);
        // A file of its own: the rename asked for in the other view is
        // still running on the other.
        auto g = file(a, "g" + std::to_string(style) + ".txt");
        TYDisplayManager::setViewFactory(style, nullptr);   // the real view
        manager = openViewer(site, a, style);
        ASSERT_TRUE(manager);
        manager->displayWindow(1);
        site->renames.clear();
        site->renamedReps.clear();
        site->changeNameAnswer = 1;
        manager->currentViewer()->startEditRepName(g);
        auto* editor = manager->window()->fieldEditor(false);
        ASSERT_NE(editor, nullptr);
        const std::string before = g->filename();
        ASSERT_EQ(editor->string(), before);
        editor->setString("new");
        // Items that sort before the one edited come, and the refresh runs.
        for (const char* name : {"b.txt", "c.txt"}) file(a, name + std::to_string(added));
        ++added;
        a->updateCurrentVersion(true);
        manager->updateDisplays();
        clock->advance(1);
        manager->updateDisplays();
        EXPECT_EQ(manager->window()->fieldEditor(false), editor);
        EXPECT_EQ(editor->string(), "new");
        const std::string typed = "new" + std::to_string(added) + ".txt";
        editor->setString(typed);
        manager->window()->endEditingFor(nullptr);
        ASSERT_EQ(site->renames, std::vector<std::string>{typed});
        EXPECT_EQ(site->renamedReps.front(), g) << "another item was renamed";
        EXPECT_EQ(site->isEditing(), 0);
        manager->window()->close();
        manager.reset();
    }
}

}   // namespace
}   // namespace viewertest
