/*
 * Keeps pixels in a premultiplied ARGB QImage beside a separate drawing size, and loads, paints,
 * scales and encodes them. Files, raw bytes and copies pass through imageFromQImage, which turns a
 * failed load into a null reference. Named lookups share one process-wide table, filled by setName
 * or by the first successful resource search. Pixel rows run top down as in Qt, while callers
 * count y from the bottom, so colorAt flips the row and draw asks for an unflipped context.
 */
#include "platform/ui/Image.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/qt/Painting.h"
#include "platform/ui/qt/QtSupport.h"
#include "platform/ui/qt/Resources.h"

#include <QBuffer>
#include <QByteArray>
#include <QFileInfo>

#include <map>
#include <mutex>

namespace platform::ui {

namespace detail {

// A null QImage, which is what Qt gives for an unreadable file, yields nullptr. Converting here
// means later painting and copying can count on one pixel format.
Ref<Image> imageFromQImage(QImage image) {
    if (image.isNull()) return nullptr;
    auto impl = std::make_unique<Image::Impl>();
    impl->image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return std::make_shared<Image>(std::move(impl));
}

}   // namespace detail

namespace {

std::map<std::string, Ref<Image>>& namedImages() {
    static std::map<std::string, Ref<Image>> table;
    return table;
}

}   // namespace

Image::Image(Size size) : impl_(std::make_unique<Impl>()), size_(size) {
    // Rounds to the nearest pixel and keeps at least one, because a QImage with a zero side is
    // null and cannot be painted: 16.4 by 0 becomes 16 by 1, while size_ keeps 16.4 by 0.
    int w = std::max(1, int(size.width + 0.5)), h = std::max(1, int(size.height + 0.5));
    impl_->image = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
    impl_->image.fill(Qt::transparent);
}

Image::Image(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {
    size_ = Size{double(impl_->image.width()), double(impl_->image.height())};
}

Image::~Image() = default;

Ref<Image> Image::named(const std::string& name) {
    if (name.empty()) return nullptr;
    auto& table = namedImages();
    auto it = table.find(name);
    if (it != table.end()) return it->second;
    static const char* const kinds[] = {"png", "tiff", "tif", "gif", "jpg", "bmp", "xpm"};
    for (const char* kind : kinds) {
        std::string path = detail::resourcePath(name, kind);
        if (path.empty()) path = detail::resourcePath("images/" + name, kind);
        if (path.empty()) continue;
        // An unreadable file does not end the search; the next kind is tried. Only successes enter
        // the table, so a name that was not found is searched for again on the next call.
        if (auto image = fromFile(path)) {
            image->name_ = name;
            table[name] = image;
            return image;
        }
    }
    return nullptr;
}

void Image::setName(const std::string& name, const Ref<Image>& image) {
    if (name.empty()) return;
    auto& table = namedImages();
    if (!image) {
        table.erase(name);
        return;
    }
    image->name_ = name;
    table[name] = image;
}

Ref<Image> Image::fromFile(const std::string& path) {
    detail::ensureApplication();
    QImage img(detail::qs(path));
    return detail::imageFromQImage(img);
}

Ref<Image> Image::fromData(const std::vector<std::uint8_t>& bytes) {
    detail::ensureApplication();
    QImage img;
    img.loadFromData(bytes.data(), int(bytes.size()));
    return detail::imageFromQImage(img);
}

int Image::pixelsWide() const { return impl_->image.width(); }
int Image::pixelsHigh() const { return impl_->image.height(); }

Ref<Image> Image::scaledTo(Size size) const {
    int w = std::max(1, int(size.width + 0.5)), h = std::max(1, int(size.height + 0.5));
    auto out = detail::imageFromQImage(impl_->image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    // The constructor took the rounded pixel size; this restores the exact one, such as 10.4 for
    // 10 pixels.
    if (out) out->size_ = size;
    return out;
}

Ref<Image> Image::withAlpha(double fraction) const {
    QImage img(impl_->image.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setOpacity(fraction);
    p.drawImage(0, 0, impl_->image);
    p.end();
    auto out = detail::imageFromQImage(img);
    out->size_ = size_;
    return out;
}

Ref<Image> Image::copy() const {
    auto out = detail::imageFromQImage(impl_->image.copy());
    if (out) out->size_ = size_;
    return out;
}

void Image::draw(const std::function<void(GraphicsContext&)>& painter) {
    QPainter p(&impl_->image);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Maps drawing units to pixels: 32 pixels across a size of 16 gives kx 2, so painters work in
    // size() units whatever the resolution.
    double kx = size_.width > 0 ? impl_->image.width() / size_.width : 1.0;
    double ky = size_.height > 0 ? impl_->image.height() / size_.height : 1.0;
    p.scale(kx, ky);
    GraphicsContext ctx(GraphicsContext::Impl::forView(&p, false, Rect(Point{}, size_)));
    painter(ctx);
}

Color Image::colorAt(int x, int y) const {
    const QImage& img = impl_->image;
    if (x < 0 || y < 0 || x >= img.width() || y >= img.height()) return Color::clear();
    // In an image 10 pixels high, y 0 reads Qt's row 9.
    return detail::color(img.pixelColor(x, img.height() - 1 - y));
}

bool Image::writePNG(const std::string& path) const { return impl_->image.save(detail::qs(path), "PNG"); }

std::vector<std::uint8_t> Image::pngData() const {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    impl_->image.save(&buffer, "PNG");
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

}   // namespace platform::ui
