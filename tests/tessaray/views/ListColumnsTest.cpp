// The list view's column table against the viewer's interface file: the
// outline view there has the table's columns, in the table's order, with
// its titles, widths and editing, and its disclosure column is the icon
// column; every sort key has the one column whose header chooses it.
#include "platform/core/PropertyList.h"
#include "tessaray/views/TYListColumns.h"

#include <gtest/gtest.h>

#include <string>

using namespace tessaray;

namespace {

// The first dictionary below the value whose "name" is the given one.
const platform::Value* findNamed(const platform::Value& value, const std::string& name) {
    if (value.isDictionary()) {
        if (value["name"].isString() && value["name"].asString() == name) return &value;
        for (const auto& [key, child] : value.asDictionary())
            if (const platform::Value* found = findNamed(child, name)) return found;
    } else if (value.isArray()) {
        for (const platform::Value& child : value.asArray())
            if (const platform::Value* found = findNamed(child, name)) return found;
    }
    return nullptr;
}

}   // namespace

TEST(ListColumnsTest, TheInterfaceFileHasTheTablesColumns) {
    std::string error;
    const auto file = platform::PropertyList::read(TY_SOURCE_DIR "/resources/tessaray/FileViewer.interface", &error);
    ASSERT_TRUE(file) << error;
    const platform::Value* outline = findNamed(*file, "listOutlineView");
    ASSERT_NE(outline, nullptr);
    EXPECT_EQ((*outline)["outlineColumn"].stringValue(), listColumnInfo(TYListColumn::Icon).identifier);

    const platform::Value& columns = (*outline)["tableColumns"];
    const auto table = listColumns();
    ASSERT_EQ(columns.count(), table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        const platform::Value& column = columns.at(i);
        const TYListColumnInfo& info = table[i];
        SCOPED_TRACE(info.identifier);
        EXPECT_EQ(column["identifier"].stringValue(), info.identifier);
        EXPECT_EQ(column["title"].stringValue(), info.title);
        EXPECT_EQ(column["width"].doubleValue(), info.width);
        EXPECT_EQ(column["minWidth"].doubleValue(), info.minWidth);
        EXPECT_EQ(column["editable"].boolValue(), info.editable);
        EXPECT_EQ(listColumnWithIdentifier(info.identifier), &info);
    }
}

TEST(ListColumnsTest, EverySortKeyHasTheOneColumnThatChoosesIt) {
    for (TYSortKey key : {TYSortByName, TYSortByModificationDate, TYSortBySize, TYSortByOwner, TYSortByGroup}) {
        int columns = 0;
        for (const TYListColumnInfo& info : listColumns()) columns += info.sortKey == key ? 1 : 0;
        EXPECT_EQ(columns, 1) << key;
        ASSERT_NE(listColumnForSortKey(key), nullptr) << key;
        EXPECT_EQ(listColumnForSortKey(key)->sortKey, key);
    }
    for (TYSortKey key : {0, -1, 6, 10}) EXPECT_EQ(listColumnForSortKey(key), nullptr) << key;
    for (const char* identifier : {"", "0", "7", "01", "Name"})
        EXPECT_EQ(listColumnWithIdentifier(identifier), nullptr) << identifier;
}
