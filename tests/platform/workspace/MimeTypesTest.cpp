/*
 * Checks how a MIME type is found from a file name or from a file on disk, and what is then known
 * about the type: its description in a language, its canonical name and its parents. An unknown
 * name, type or path gives an empty answer and not an error. The expected values are fixed texts,
 * so the tests depend on the MIME data that the lookup finds.
 */
#include "platform/workspace/MimeTypes.h"

#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <unistd.h>

namespace {

// Only the last part of a path takes part in the match, and a pattern can be a whole name, as with
// Makefile. A name that matches no pattern gives the empty string.
TEST(MimeTypes, TypesByFileName) {
    struct Case {
        const char* name;
        const char* type;
    } cases[] = {
        {"notes.txt", "text/plain"},
        {"NOTES.TXT", "text/plain"},   // patterns ignore case...
        {"main.c", "text/x-csrc"},
        {"main.C", "text/x-c++src"},                         // ...unless marked case-sensitive
        {"backup.tar.gz", "application/x-compressed-tar"},   // the longer pattern wins
        {"Makefile", "text/x-makefile"},
        {"/some/folder/paper.pdf", "application/pdf"},
        {"no-extension-here", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::mimeTypeForFileName(c.name), c.type) << c.name;
}

TEST(MimeTypes, Descriptions) {
    EXPECT_EQ(platform::mimeTypeDescription("text/plain", "C"), "plain text document");
    EXPECT_EQ(platform::mimeTypeDescription("text/plain", "de"), "Einfaches Textdokument");
    // The country and the encoding are dropped when they have no text of their own: "de_AT.UTF-8"
    // falls back to "de". A language without a translation falls back to the untranslated text.
    EXPECT_EQ(platform::mimeTypeDescription("text/plain", "de_AT.UTF-8"), "Einfaches Textdokument");
    EXPECT_EQ(platform::mimeTypeDescription("text/plain", "xx_YY"), "plain text document");
    EXPECT_EQ(platform::mimeTypeDescription("application/x-pdf", "C"), "PDF document");   // an alias
    EXPECT_EQ(platform::mimeTypeDescription("inode/directory", "C"), "folder");
    EXPECT_EQ(platform::mimeTypeDescription("application/x-no-such-type", "C"), "");
    EXPECT_EQ(platform::mimeTypeDescription("../../etc/passwd", "C"), "");
    EXPECT_EQ(platform::mimeTypeDescription("", "C"), "");
}

TEST(MimeTypes, AliasesAndParentTypes) {
    using V = std::vector<std::string>;
    EXPECT_EQ(platform::canonicalMimeType("text/x-c"), "text/x-csrc");
    EXPECT_EQ(platform::canonicalMimeType("text/plain"), "text/plain");
    // The list goes on through the parents of parents and leaves out the type itself.
    const V csh = platform::mimeTypeParents("application/x-csh");
    // Stops the test before csh[0] could read past the end of a shorter list.
    ASSERT_GE(csh.size(), 3u);
    EXPECT_EQ(csh[0], "application/x-shellscript");   // nearest first
    EXPECT_NE(std::find(csh.begin(), csh.end(), "application/x-executable"), csh.end());
    EXPECT_NE(std::find(csh.begin(), csh.end(), "text/plain"), csh.end());
    EXPECT_EQ(platform::mimeTypeParents("text/x-no-such-type"), V{"text/plain"});   // any text is plain text
    // The fallback for text types does not make text/plain its own parent.
    EXPECT_EQ(platform::mimeTypeParents("text/plain"), V{});
    EXPECT_EQ(platform::mimeTypeParents("application/x-no-such-type"), V{});
}

using MimeFiles = testsupport::ScratchFolder;

// Covers what a name alone cannot tell: folders, devices, links, and files without an extension,
// which are judged by their contents.
TEST_F(MimeFiles, TypesAndKindsOfFiles) {
    std::ofstream(dir + "/empty").close();
    std::ofstream(dir + "/words") << "Just some words.\n";
    // The length is given because the zero bytes would otherwise end the string early. The literal
    // is split because the E after \x7f would be read as another hex digit.
    std::ofstream(dir + "/blob") << std::string("\x7f"
                                                "ELF\x02\x01\x01\0\0\0",
                                                10);
    std::ofstream(dir + "/page.html") << "<html></html>";
    // A link takes the type of its target; the dangling one below has no target and is typed as a
    // link.
    ASSERT_EQ(symlink((dir + "/page.html").c_str(), (dir + "/link").c_str()), 0);
    ASSERT_EQ(symlink("/nonexistent", (dir + "/dangling").c_str()), 0);

    struct Case {
        std::string path;
        const char* type;
    } cases[] = {
        {dir, "inode/directory"},
        {dir + "/empty", "application/x-zerosize"},
        {dir + "/words", "text/plain"},
        {dir + "/blob", "application/octet-stream"},
        {dir + "/page.html", "text/html"},
        {dir + "/link", "text/html"},
        {dir + "/dangling", "inode/symlink"},
        {dir + "/missing", ""},
        {"/dev/null", "inode/chardevice"},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::mimeTypeForPath(c.path), c.type) << c.path;

    // The kind is the description of the path's type, so a missing path, which has no type, has no
    // kind either.
    EXPECT_EQ(platform::kindStringForPath(dir, "C"), "folder");
    EXPECT_EQ(platform::kindStringForPath(dir + "/words", "C"), "plain text document");
    EXPECT_EQ(platform::kindStringForPath(dir + "/missing", "C"), "");
}

}   // namespace
