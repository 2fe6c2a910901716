// Data of controls that windows read and set: the value range of pop-up
// buttons, disclosure buttons (their value and how they look), image
// views drawn plain, dimmed or darkened, the icons of alerts, and date
// pickers.
#include "UiTesting.h"

#include "platform/core/CalendarDate.h"
#include "platform/core/Value.h"
#include "platform/ui/Button.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/InterfaceFile.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/ThemeIcon.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using namespace platform;
using namespace platform::ui;

// Tests that build controls directly or load them from an interface description, change them
// through setters and clicks, and read back values, states or drawn pixels. The fixture adds
// nothing to its base, so each test makes its own objects. Where a table of cases runs against one
// control, a case starts from what the case before it left. Looks are checked through snapshots,
// compared with one another or with a computed blend of colours, not with stored pictures.
class ControlDataTest : public uitest::UiTest {};

TEST_F(ControlDataTest, PopUpValueRange) {
    auto popUp = make<PopUpButton>(Rect(0, 0, 120, 22));
    EXPECT_EQ(popUp->minimumValue(), 0);
    EXPECT_EQ(popUp->maximumValue(), 0) << "no items: 0 to 0";
    popUp->addItemsWithTitles({"one", "two", "three", "four"});
    EXPECT_EQ(popUp->minimumValue(), 1);
    EXPECT_EQ(popUp->maximumValue(), 4) << "the items' own range until one is set";
    // Values count items from 1 while indexes count from 0, so the first item, selected once items
    // exist, reads as 1.
    EXPECT_EQ(popUp->value(), 1);

    // Indexes 0 and 1 (values 1 and 2) fit this range; indexes 2 and 3 do not.
    popUp->setValueRange(1, 2);
    // The order of the cases matters. The second expects 2 because the first selected index 1, and
    // the refused index 3 leaves that selection in place.
    struct Case {
        const char* what;
        int select;     // index to select, or -1 to set the value instead
        int value;      // the value set
        int expected;   // value afterwards
    } cases[] = {
        {"an item inside the range", 1, 0, 2},
        {"an item above the range is not selected", 3, 0, 2},
        {"a value above the range is brought in", -1, 9, 2},
        {"a value below the range is brought in", -1, -3, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.select >= 0)
            popUp->selectItemAtIndex(c.select);
        else
            popUp->setValue(c.value);
        EXPECT_EQ(popUp->value(), c.expected);
    }
    int chosen = 0;
    popUp->setAction(Selector::function("choose:", [&] { ++chosen; }));
    popUp->setTarget(popUp);
    // The last case left the value at 1. Index 2 would be value 3, above the maximum of 2, so
    // neither the action nor the selection may follow.
    popUp->chooseItemAtIndex(2);
    EXPECT_EQ(chosen, 0) << "an item outside the range cannot be chosen";
    EXPECT_EQ(popUp->value(), 1);
    popUp->chooseItemAtIndex(1);
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(popUp->value(), 2);

    popUp->selectItemAtIndex(1);
    // Item values start at 1, so no item fits 0 to 0 and the value falls to 0, which no item has.
    popUp->setValueRange(0, 0);
    EXPECT_EQ(popUp->value(), 0) << "the selection leaves a range it no longer fits";
}

// A disclosure button from an interface file: closed, then opened and
// closed by clicks, and drawn differently in each state.
TEST_F(ControlDataTest, DisclosureButton) {
    auto d = [](std::initializer_list<std::pair<const std::string, Value>> items) { return Value::dictionary(items); };
    Value button = d({{"class", "Button"},
                      {"name", "more"},
                      {"bezelStyle", "disclosure"},
                      {"title", "More"},
                      {"frame", "{{10, 10}, {20, 20}}"}});
    // The button is described only inside the window's subviews, yet its name is enough for
    // object() to find it below.
    Value window = d({{"class", "Window"},
                      {"name", "window"},
                      {"frame", "{{100, 100}, {100, 60}}"},
                      {"subviews", Value::array({button})}});
    std::string error;
    auto file = InterfaceFile::loadDescription(d({{"objects", Value::array({window})}}), nullptr, &error);
    ASSERT_TRUE(file) << error;
    auto more = file->object<Button>("more");
    ASSERT_TRUE(more);
    EXPECT_EQ(more->buttonCell()->bezelStyle(), BezelStyle::Disclosure);
    EXPECT_EQ(more->title(), "") << "a disclosure button shows no title";
    EXPECT_EQ(more->state(), OffState) << "closed at first";

    // Adds up red, green and blue for each pixel of a fresh snapshot, row by row, so that two
    // drawings can be compared as whole vectors.
    auto pixels = [&] {
        Ref<Image> shot = more->snapshot();
        std::vector<double> out;
        for (int y = 0; y < shot->pixelsHigh(); ++y)
            for (int x = 0; x < shot->pixelsWide(); ++x) {
                Color c = shot->colorAt(x, y);
                out.push_back(c.redComponent() + c.greenComponent() + c.blueComponent());
            }
        return out;
    };
    std::vector<double> closed = pixels();
    // A flat, empty area would give a single sum, so more than two distinct sums means that
    // something was drawn on it.
    std::set<double> shades(closed.begin(), closed.end());
    EXPECT_GT(shades.size(), 2u) << "the closed triangle is drawn";
    more->performClick();
    EXPECT_EQ(more->state(), OnState) << "a click opens it";
    EXPECT_NE(pixels(), closed) << "the open triangle points elsewhere";
    more->performClick();
    EXPECT_EQ(more->state(), OffState) << "another click closes it";
    // Compared exactly: a pressed or focused look left over from the clicks would fail here.
    EXPECT_EQ(pixels(), closed);
}

// An opaque red square drawn plain, dimmed, faded and darkened.
TEST_F(ControlDataTest, ImageTransforms) {
    auto image = make<Image>(Size{16, 16});
    image->draw([](GraphicsContext& c) { c.fillRect(Rect(0, 0, 16, 16), Color::rgb(1, 0, 0)); });
    auto view = make<ImageView>(Rect(0, 0, 16, 16));
    // Taken before the image is set, so it holds the bare background that shows through a faded
    // image.
    Color back = view->snapshot()->colorAt(8, 8);
    view->setImage(image);
    struct Case {
        ImageTransform transform;
        // The opacity the image is drawn with, and the red that remains of its full 1.0.
        double alpha, red;
    } cases[] = {
        {ImageTransform::None, 1.0, 1.0},
        {ImageTransform::Disabled, 0.5, 1.0},
        {ImageTransform::Offline, 0.3, 1.0},
        {ImageTransform::Selected, 1.0, 0.65},
    };
    // One view takes the transforms in turn, so each must replace the one before and not add to
    // it.
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.transform));
        view->setImageTransform(c.transform);
        // The image's red, at its alpha, over what lies behind the view.
        Color middle = view->snapshot()->colorAt(8, 8);
        // Over a white background, Disabled gives red 0.5 * 1 + 0.5 * 1 = 1 and green 0.5.
        // Selected is opaque, so it gives red 0.65 and green 0 over any background.
        EXPECT_NEAR(middle.redComponent(), c.alpha * c.red + (1 - c.alpha) * back.redComponent(), 0.05);
        EXPECT_NEAR(middle.greenComponent(), (1 - c.alpha) * back.greenComponent(), 0.05);
    }
}

TEST_F(ControlDataTest, AlertIcons) {
    for (AlertIcon kind : {AlertIcon::Stop, AlertIcon::Note, AlertIcon::Caution}) {
        Ref<Image> icon = alertIcon(kind, 32);
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon->pixelsWide(), 32);
    }
    // Comparing the encoded bytes shows that the kind changes the picture and not just the call.
    EXPECT_NE(alertIcon(AlertIcon::Stop, 32)->pngData(), alertIcon(AlertIcon::Caution, 32)->pngData());
}

TEST_F(ControlDataTest, DatePickerKeepsWholeSecondsInLocalTime) {
    auto picker = make<DatePicker>(Rect(0, 0, 160, 22), DatePickerElements::Date);
    Date when = CalendarDate::fromComponents(2003, 7, 14, 16, 5, 9).date();
    // The fraction must be cut off, not rounded: 9.75 seconds has to read back as 9, where
    // rounding would give 10.
    picker->setDateValue(when.addingSeconds(0.75));
    EXPECT_EQ(picker->dateValue().unixTime(), when.unixTime()) << "the date, its time and no fraction";
    // Switching to the time display must not lose the date, so the year is read back as well as
    // the hour and second.
    picker->setElements(DatePickerElements::Time);
    CalendarDate back(picker->dateValue());
    EXPECT_EQ(back.year(), 2003);
    EXPECT_EQ(back.hour(), 16);
    EXPECT_EQ(back.second(), 9);

    auto d = [](std::initializer_list<std::pair<const std::string, Value>> items) { return Value::dictionary(items); };
    Value clock =
        d({{"class", "DatePicker"}, {"name", "clock"}, {"elements", "time"}, {"frame", "{{5, 5}, {90, 22}}"}});
    Value window = d({{"class", "Window"}, {"frame", "{{100, 100}, {100, 40}}"}, {"subviews", Value::array({clock})}});
    std::string error;
    auto file = InterfaceFile::loadDescription(d({{"objects", Value::array({window})}}), nullptr, &error);
    ASSERT_TRUE(file) << error;
    ASSERT_TRUE(file->object<DatePicker>("clock"));
    EXPECT_EQ(file->object<DatePicker>("clock")->elements(), DatePickerElements::Time);
}

}   // namespace
