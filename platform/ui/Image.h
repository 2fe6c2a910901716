// Images: read from files or the program's resources, made blank to draw
// into, scaled, made half-transparent, and written as PNG.
//
// Image coordinates (for the source rectangle of a drawing) have their
// origin at the lower left, as view coordinates of an unflipped view do.
#pragma once

#include "platform/core/Object.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::ui {

class GraphicsContext;

class Image : public Object {
public:
    // A transparent image of the size; draw into it with draw().
    explicit Image(Size size);
    ~Image() override;

    // A named image: one registered with setName(), else the first of
    // "<name>.png", ".tiff", ".tif", ".gif", ".jpg", ".bmp", ".xpm" found
    // in the main bundle's resources (also under "images/"). Named images
    // are shared; nullptr when there is none.
    static Ref<Image> named(const std::string& name);
    // Registers the image under the name (an empty name unregisters it).
    static void setName(const std::string& name, const Ref<Image>& image);
    static Ref<Image> fromFile(const std::string& path);
    static Ref<Image> fromData(const std::vector<std::uint8_t>& bytes);

    std::string name() const { return name_; }
    // The size the image is drawn at (its pixel size unless set otherwise).
    Size size() const { return size_; }
    // Changes the size it is drawn at; the pixels stay as they are.
    void setSize(Size size) { size_ = size; }
    int pixelsWide() const;
    int pixelsHigh() const;

    // A copy with its pixels scaled to the size (smoothly).
    Ref<Image> scaledTo(Size size) const;
    // A copy whose every pixel has its alpha multiplied by `fraction`
    // (0.5: the half-transparent form of dragged and disabled icons).
    Ref<Image> withAlpha(double fraction) const;
    Ref<Image> copy() const;

    // Draws into the image: the context's origin is the lower left.
    void draw(const std::function<void(GraphicsContext&)>& painter);

    // The colour of one pixel (x from the left, y from the bottom).
    Color colorAt(int x, int y) const;
    bool writePNG(const std::string& path) const;
    std::vector<std::uint8_t> pngData() const;

    struct Impl;
    Impl& impl() const { return *impl_; }
    explicit Image(std::unique_ptr<Impl> impl);

private:
    std::unique_ptr<Impl> impl_;
    Size size_;
    std::string name_;
};

}   // namespace platform::ui
