// Editing cells of the list in place: who may edit which cell, what an
// edited value starts, the refusals and their alerts.
#include "tessaray/views/ListEditFixture.h"

#include "platform/core/Value.h"
#include "platform/ui/FieldEditor.h"
#include "platform/workspace/UserGroups.h"

namespace viewertest {
namespace {

class ListEditTest : public ListFixture {};

}   // namespace

// Each table row is one edit on the same file: first the question whether the cell may be edited,
// then, if so, the value set and its effects compared with the row.
TEST_F(ListEditTest, WhoMayEditWhatAndWhatAnEditStarts) {
    // These two names are the valid groups, which is why "staff" starts an operation and "nogroup"
    // raises the alert that lists them.
    site->groups(platform::Array{platform::Value("staff"), platform::Value("wheel")});
    enum Owner { Mine, Theirs };
    struct Row {
        // Column identifiers: 1 takes a name, 4 an owner, 5 a group and 6 a permission string; 2
        // and 3 are refused even for root on an own file.
        const char* column;
        int root;
        Owner owner;
        const char* value;
        bool allowed;
        std::vector<TYOpCode> ops;   // the operations started
        std::string entry;           // the site's entry point called, "" none
        int recursive;
        const char* alert;   // start of the alert's message, "" none
    } rows[] = {
        {"1", 0, Theirs, "new name", true, {}, "rename", 0, ""},
        {"1", 0, Mine, "", true, {}, "", 0, ""},
        {"1", 0, Mine, "f.txt", true, {}, "", 0, ""},   // the same name
        {"4", 0, Mine, "bob", false, {}, "", 0, ""},
        {"4", 1, Theirs, "carl", true, {TYOpCode::SetOwner}, "setOwner", 0, ""},
        {"5", 0, Mine, "staff", true, {TYOpCode::SetGroup}, "setGroup", 1, ""},
        {"5",
         0,
         Mine,
         "nogroup",
         true,
         {},
         "",
         0,
         "nogroup is not a valid group for /home/f.txt (valid groups: staff, wheel)"},
        {"5", 1, Theirs, "staff", false, {}, "", 0, ""},
        {"6", 0, Mine, "rwxr-xr-x", true, {}, "", 0, ""},   // the mode it has
        {"6", 0, Mine, "rw-r--r--", true, {TYOpCode::SetPermissions}, "perms 644", 0, ""},
        {"6", 0, Mine, "-rw-------", true, {TYOpCode::SetPermissions}, "perms 600", 0, ""},
        {"6", 0, Mine, "rwxq", true, {}, "", 0, "rwxq is not a valid permission string"},
        {"6", 1, Theirs, "rw-r--r--", false, {}, "", 0, ""},
        {"2", 1, Mine, "x", false, {}, "", 0, ""},
        {"3", 1, Mine, "x", false, {}, "", 0, ""},
    };
    auto f = file("f.txt");
    openList();
    ASSERT_EQ(rowNames(), (std::vector<std::string>{"f.txt"}));
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.column) + " " + row.value);
        // One site, panel and application serve all the rows, so what the previous row left behind
        // is cleared first.
        panel->rows.clear();
        site->started.clear();
        site->renames.clear();
        site->permsChanges.clear();
        viewerApp->alerts.clear();
        f->filename("f.txt");
        // 0755 is rwxr-xr-x, which makes the row with that string the case where nothing changes
        // and no operation starts.
        f->permissions(0755);
        f->fileGroup("users");
        // "ann" is the remote user name set by the fixture, so the file is the user's own; "bob"
        // makes it someone else's.
        f->fileOwner(row.owner == Mine ? "ann" : "bob");
        site->isRoot(row.root);
        site->isEditing(0);
        EXPECT_EQ(list()->shouldEditTableColumn(*outline(), column(row.column), f), row.allowed);
        // A refused row ends here; its value and its expected effects are not looked at.
        if (!row.allowed) continue;
        // The answer has to be ready before the value is set, as the alert comes up during that
        // call.
        if (*row.alert) viewerApp->answers = {1};
        list()->setObjectValue(*outline(), platform::ui::ObjectValue(std::string(row.value)), column(row.column), f);
        EXPECT_EQ(site->isEditing(), 0);
        EXPECT_EQ(startedOps(), row.ops);
        if (row.entry.rfind("perms", 0) == 0) {
            ASSERT_EQ(site->permsChanges.size(), 1u);
            // For "perms 644" the text after the sixth character is "644"; read in base 8 it is
            // 420, the same number as 0644. The 0 says the change is not recursive.
            EXPECT_EQ(site->permsChanges[0], (std::pair<int, int>{std::stoi(row.entry.substr(6), nullptr, 8), 0}));
        } else if (row.entry == "rename") {
            EXPECT_EQ(site->renames, std::vector<std::string>{row.value});
        } else if (!row.entry.empty()) {
            ASSERT_EQ(site->started.size(), 1u);
            EXPECT_EQ(site->started[0].entry, row.entry);
            EXPECT_EQ(site->started[0].name, row.value);
            EXPECT_EQ(site->started[0].recursive, row.recursive);
        }
        // Covers the empty name and the unchanged name too: both are accepted for editing, yet
        // neither may reach the site as a rename.
        if (row.entry != "rename") {
            EXPECT_TRUE(site->renames.empty());
        }
        if (row.entry.rfind("perms", 0) != 0) {
            EXPECT_TRUE(site->permsChanges.empty());
        }
        if (*row.alert) {
            ASSERT_EQ(viewerApp->alerts.size(), 1u);
            EXPECT_EQ(viewerApp->alerts[0].title, "Alert");
            // The message is compared in full, not only its beginning.
            EXPECT_EQ(viewerApp->alerts[0].message, row.alert);
            EXPECT_EQ(list()->hasError(), 1);
        } else {
            EXPECT_TRUE(viewerApp->alerts.empty());
            EXPECT_EQ(list()->hasError(), 0);
        }
        // The next selection change is refused once; then edits go on.
        EXPECT_EQ(list()->justEdited(), 1);
        list()->selectionShouldChange(*outline());
    }
}

TEST_F(ListEditTest, ARenamedRowShowsTheTypedNameOnceAndNothingIsEditedWhileLoading) {
    auto f = file("f.txt");
    openList();
    list()->setObjectValue(*outline(), platform::ui::ObjectValue(std::string("g.txt")), column("1"), f);
    EXPECT_EQ(site->renames, (std::vector<std::string>{"g.txt"}));
    // The two equal calls differ on purpose: the first read hands out the typed name and uses it
    // up. The fake site has not renamed the rep, so the second read gives f.txt again.
    EXPECT_EQ(list()->objectValueForTableColumn(*outline(), column("1"), f).stringValue(), "g.txt");
    EXPECT_EQ(list()->objectValueForTableColumn(*outline(), column("1"), f).stringValue(), "f.txt");

    // A read-only rep or no rep: nothing may be edited.
    EXPECT_FALSE(list()->shouldEditTableColumn(*outline(), column("1"), nullptr));
}

TEST_F(ListEditTest, OpeningANameForEditingSelectsItsRowAlone) {
    auto a = file("a.txt");
    auto b = file("b.txt");
    openList();
    // Row 0 is selected beforehand so that the {1} expected below shows the old selection
    // replaced, not extended.
    outline()->selectRow(0, false);
    list()->startEditRepName(b);
    EXPECT_EQ(manager->currentFileRep(), b);
    EXPECT_EQ(outline()->selectedRowIndexes(), (std::set<int>{1}));
    EXPECT_EQ(outline()->editedRow(), 1);
    EXPECT_EQ(outline()->editedColumn(), outline()->columnWithIdentifier("1"));
    // This flag is what marks a name as open; it is back at 0 once the edit ends.
    EXPECT_EQ(site->isEditing(), 1);
    auto* editor = manager->window()->fieldEditor(false);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->string(), "b.txt");

    // While a name is open, another is not.
    list()->startEditRepName(a);
    EXPECT_EQ(outline()->editedRow(), 1);
    // The new text sits only in the field editor until editing ends; the rename reaches the site
    // through the call that ends it.
    editor->setString("c.txt");
    manager->window()->endEditingFor(nullptr);
    EXPECT_EQ(site->renames, (std::vector<std::string>{"c.txt"}));
    EXPECT_EQ(site->isEditing(), 0);
}

TEST_F(ListEditTest, AfterARefusedEditTheArrowsDoNothingUntilTheNextClick) {
    auto docs = dir("docs");
    file("d.txt", docs);
    openList();
    ASSERT_EQ(rowNames(), (std::vector<std::string>{"docs"}));
    outline()->selectRow(0, false);
    // The list only lets the owner edit permissions here, so the folder must belong to the user
    // "ann".
    docs->fileOwner("ann");
    viewerApp->answers = {1};
    ASSERT_TRUE(list()->shouldEditTableColumn(*outline(), column("6"), docs));
    // "bad" is no permission string, so the edit is refused and the error flag stays set after the
    // alert.
    list()->setObjectValue(*outline(), platform::ui::ObjectValue(std::string("bad")), column("6"), docs);
    ASSERT_EQ(list()->hasError(), 1);

    const auto right =
        platform::ui::Event::key(platform::ui::EventType::KeyDown, platform::ui::utf8(platform::ui::keys::RightArrow));
    // The folder is selected and closed, so this key would normally open it. The same event does
    // so below, once the flag is cleared, which shows that the flag alone held it back.
    list()->arrowKeyDown(right);
    EXPECT_FALSE(outline()->isItemExpanded(docs));
    // The click clears the error flag; without it the second arrow would be ignored as well.
    list()->cellClicked(outline());
    EXPECT_EQ(list()->hasError(), 0);
    list()->arrowKeyDown(right);
    EXPECT_TRUE(outline()->isItemExpanded(docs));
}

}   // namespace viewertest
