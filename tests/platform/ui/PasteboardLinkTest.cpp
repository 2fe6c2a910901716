// An address on the clipboard: other programs see it as a link
// (text/x-moz-url, "address\ntitle" in UTF-16), never under the program's
// own type name; a link put there by another program reads back as the
// address alone.
#include "UiTesting.h"

#include "platform/ui/Pasteboard.h"
#include "platform/ui/qt/DragSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>

#include <string>
#include <vector>

using namespace platform;
using namespace platform::ui;

namespace {

std::string utf16(const std::u16string& text) {
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t));
}

TEST(PasteboardLinkTest, AnAddressIsOfferedAsALinkAndReadBackFromOne) {
    uitest::useOffscreen();
    Application::shared();
    Pasteboard& pb = Pasteboard::general();
    pb.declareTypes({URLPboardType, StringPboardType});
    pb.setString("ftp://ftp.example.org//pub/x", URLPboardType);
    pb.setString("/pub/x", StringPboardType);
    const QMimeData* d = QApplication::clipboard()->mimeData();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->data("text/x-moz-url").toStdString(),
              utf16(u"ftp://ftp.example.org//pub/x\nftp://ftp.example.org//pub/x"));
    EXPECT_FALSE(d->hasFormat(QString::fromLatin1(URLPboardType)));
    EXPECT_FALSE(d->hasUrls());
    EXPECT_EQ(pb.stringForType(URLPboardType), std::optional<std::string>("ftp://ftp.example.org//pub/x"));

    const struct {
        std::u16string link;
        const char* url;   // nullptr: no address
    } rows[] = {
        {u"https://example.org/a b\nA title", "https://example.org/a b"},
        {u"ftp://h/x", "ftp://h/x"},
        {u"\nno address", nullptr},
    };
    for (const auto& row : rows) {
        const auto items = detail::itemsFromMimeData({{"text/x-moz-url", utf16(row.link)}});
        const auto it = std::find_if(items.begin(), items.end(), [](const auto& i) { return i.type == URLPboardType; });
        if (!row.url) {
            EXPECT_EQ(it, items.end());
            continue;
        }
        ASSERT_NE(it, items.end()) << row.url;
        EXPECT_EQ(it->value.asString(), row.url);
    }
}

}   // namespace
