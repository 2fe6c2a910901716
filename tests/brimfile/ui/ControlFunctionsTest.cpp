// The control functions of pop-up buttons, list boxes, icon controls,
// clocks and static texts: what each sets and reads, and paramErr for a
// missing control or one of another kind.
#include "WindowTesting.h"

#include "brimfile/ui/ControlFunctions.h"

#include "platform/core/CalendarDate.h"
#include "platform/ui/DataBrowser.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/Event.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Menu.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"

#include <gtest/gtest.h>

#include <string>

namespace brimfile::test {

namespace {

using platform::make;
using namespace platform::ui;

// Gives each test five controls of its own, built afresh with the fixture, so a value set in one
// test cannot leak into the next. The tests hand the raw pointers from get() to the control
// functions and then read the result back through the control's own getters, or through the
// matching Get function for the clock and the text height. The label doubles as the control of
// another kind, since it is no pop-up, list box, icon or clock.
class ControlFunctionsTest : public WindowTest {
protected:
    platform::Ref<PopUpButton> popUp = make<PopUpButton>(platform::ui::Rect(0, 0, 120, 22));
    platform::Ref<ImageView> icon = make<ImageView>(platform::ui::Rect(0, 0, 32, 32));
    platform::Ref<DatePicker> clock = make<DatePicker>(platform::ui::Rect(0, 0, 160, 22));
    platform::Ref<DataBrowser> list = make<DataBrowser>(platform::ui::Rect(0, 0, 160, 100));
    // The width of 100 matters to StaticTextHeight, whose long text has to wrap within it.
    platform::Ref<TextField> label = make<TextField>(platform::ui::Rect(0, 0, 100, 17));
};

TEST_F(ControlFunctionsTest, MissingOrOtherControlsAreRefused) {
    platform::Ref<Menu> menu;
    ListHandle handle = nullptr;
    LongDateRec date;
    // A real date, so that the paramErr from SetClockDateTime can only be put down to the control.
    date.year = 2000, date.month = 1, date.day = 1;
    std::int16_t height = 0;
    ControlRef other = label.get();
    // Two passes: first a null control, then the text field, which exists but is of the wrong kind
    // for every call in the body.
    for (ControlRef c : {ControlRef(nullptr), other}) {
        SCOPED_TRACE(c ? "a text field" : "no control");
        EXPECT_EQ(GetPopupButtonMenuRef(c, &menu), paramErr);
        EXPECT_EQ(GetListBoxListHandle(c, &handle), paramErr);
        EXPECT_EQ(SetListBoxKeyFilter(c, nullptr), paramErr);
        EXPECT_EQ(SetIconControlTransform(c, kTransformNone), paramErr);
        EXPECT_EQ(SetIconControlAlignment(c, kAlignNone), paramErr);
        EXPECT_EQ(SetIconControlIcon(c, kNoteIcon), paramErr);
        EXPECT_EQ(SetClockDateTime(c, date), paramErr);
        EXPECT_EQ(GetClockDateTime(c, &date), paramErr);
        SyncPopupButtonToMenu(c);   // nothing to do, and no fault
    }
    // The label is the right kind for this function, so it cannot stand in the loop above. From
    // here on the control is valid wherever the output pointer is null, which shows that both
    // arguments are checked.
    EXPECT_EQ(GetStaticTextTextHeight(nullptr, &height), paramErr);
    EXPECT_EQ(GetStaticTextTextHeight(label.get(), nullptr), paramErr);
    EXPECT_EQ(GetClockDateTime(clock.get(), nullptr), paramErr);
    EXPECT_EQ(GetPopupButtonMenuRef(popUp.get(), nullptr), paramErr);
}

TEST_F(ControlFunctionsTest, PopUpMenuAndItsRange) {
    platform::Ref<Menu> menu;
    ASSERT_EQ(GetPopupButtonMenuRef(popUp.get(), &menu), noErr);
    // The function hands out the pop-up's own menu and not a copy, so the items added below
    // through this reference belong to the pop-up.
    ASSERT_EQ(menu, popUp->itemMenu());
    // Items added to the menu behind the pop-up's back, then synchronised.
    popUp->setValueRange(1, 1);
    for (const char* t : {"/", "/pub", "/pub/linux"}) menu->addItem(t);
    // The menu now has three items but the range is still 1 to 1, so 3 is pulled back to 1.
    popUp->setValue(3);
    EXPECT_EQ(popUp->value(), 1) << "not yet in the range";
    // The range is taken from the number of items: three items give 1 to 3, and the value 3 then
    // holds.
    SyncPopupButtonToMenu(popUp.get());
    EXPECT_EQ(popUp->minimumValue(), 1);
    EXPECT_EQ(popUp->maximumValue(), 3);
    popUp->setValue(3);
    EXPECT_EQ(popUp->value(), 3);
    // Without items the minimum drops to 0 as well, so the range becomes 0 to 0 and not 1 to 0.
    popUp->removeAllItems();
    SyncPopupButtonToMenu(popUp.get());
    EXPECT_EQ(popUp->minimumValue(), 0);
    EXPECT_EQ(popUp->maximumValue(), 0) << "an empty menu";
}

TEST_F(ControlFunctionsTest, IconControls) {
    // Where two states are combined, Disabled wins over Selected. Bits with no counterpart in
    // ImageTransform, such as 0x0300, give None and are not an error.
    struct Transform {
        std::int16_t value;
        ImageTransform expected;
    } transforms[] = {
        {kTransformNone, ImageTransform::None},
        {kTransformDisabled, ImageTransform::Disabled},
        {kTransformOffline, ImageTransform::Offline},
        {kTransformOpen, ImageTransform::None},
        {kTransformSelected, ImageTransform::Selected},
        {kTransformSelected | kTransformDisabled, ImageTransform::Disabled},
        {0x0300, ImageTransform::None},   // a label colour only
    };
    // All rows go to the same control, so each call must replace the earlier transform: the row
    // for kTransformOpen has to bring Offline back to None.
    for (const auto& t : transforms) {
        EXPECT_EQ(SetIconControlTransform(icon.get(), t.value), noErr);
        EXPECT_EQ(icon->imageTransform(), t.expected) << t.value;
    }
    // Several values may share one result, as 3 and 7 both give Bottom. The row with 7 must stay
    // last, because the check after the loop expects Bottom to be still in place.
    struct Alignment {
        std::int16_t value;
        ImageAlignment expected;
    } alignments[] = {
        {kAlignNone, ImageAlignment::Center},
        {kAlignAbsoluteCenter, ImageAlignment::Center},
        {2, ImageAlignment::Top},
        {3, ImageAlignment::Bottom},
        {9, ImageAlignment::Left},
        {12, ImageAlignment::Right},
        {kAlignTopLeft, ImageAlignment::TopLeft},
        {14, ImageAlignment::TopRight},
        {11, ImageAlignment::BottomLeft},
        {kAlignBottomRight, ImageAlignment::BottomRight},
        {7, ImageAlignment::Bottom},
    };
    for (const auto& a : alignments) {
        EXPECT_EQ(SetIconControlAlignment(icon.get(), a.value), noErr);
        EXPECT_EQ(icon->imageAlignment(), a.expected) << a.value;
    }
    // 16 is refused before anything is changed, so the control keeps the alignment of the last
    // row.
    EXPECT_EQ(SetIconControlAlignment(icon.get(), 16), paramErr);
    EXPECT_EQ(icon->imageAlignment(), ImageAlignment::Bottom) << "left as it was";

    ASSERT_EQ(SetIconControlIcon(icon.get(), kStopIcon), noErr);
    platform::Ref<Image> stop = icon->image();
    ASSERT_TRUE(stop);
    ASSERT_EQ(SetIconControlIcon(icon.get(), kCautionIcon), noErr);
    // The picture data is compared and not the pointers, as two different image objects could
    // still show the same picture.
    EXPECT_NE(icon->image()->pngData(), stop->pngData());
    EXPECT_EQ(SetIconControlIcon(icon.get(), 4242), resNotFound);
    auto own = make<Image>(Size{16, 16});
    // A number that is no built-in icon is looked up as an image named ICON_ plus the number. The
    // same call failed with resNotFound just above, before the name was registered.
    Image::setName("ICON_4242", own);
    EXPECT_EQ(SetIconControlIcon(icon.get(), 4242), noErr);
    EXPECT_EQ(icon->image(), own) << "a numbered icon of the bundle";
    // The name is registered through a static function and would outlive the fixture, so a
    // repeated run in the same process would no longer get resNotFound for 4242.
    Image::setName("ICON_4242", nullptr);
}

TEST_F(ControlFunctionsTest, ClockDateAndTime) {
    LongDateRec in;
    in.year = 2003, in.month = 7, in.day = 14, in.hour = 16, in.minute = 5, in.second = 9;
    ASSERT_EQ(SetClockDateTime(clock.get(), in), noErr);
    LongDateRec out;
    ASSERT_EQ(GetClockDateTime(clock.get(), &out), noErr);
    EXPECT_EQ(out.year, 2003);
    EXPECT_EQ(out.month, 7);
    EXPECT_EQ(out.day, 14);
    EXPECT_EQ(out.hour, 16);
    EXPECT_EQ(out.minute, 5);
    EXPECT_EQ(out.second, 9);
    // The last three fields were not set in the input but are worked out from the date. Days of
    // the week count from Sunday as 1, so Monday is 2. The day of the year is 181 days for January
    // to June plus 14, which makes 195. Hour 16 is after noon, so pm is 1.
    EXPECT_EQ(out.dayOfWeek, 2) << "a Monday";
    EXPECT_EQ(out.dayOfYear, 195);
    EXPECT_EQ(out.pm, 1);
    LongDateRec bad = in;
    // Only the month is out of range; the other fields stay valid, so the refusal is due to it
    // alone.
    bad.month = 13;
    EXPECT_EQ(SetClockDateTime(clock.get(), bad), paramErr);
    GetClockDateTime(clock.get(), &out);
    EXPECT_EQ(out.month, 7) << "a refused date leaves the clock alone";
}

TEST_F(ControlFunctionsTest, StaticTextHeight) {
    // Without wrapping the long text would stay on one line and could not grow in height.
    label->cell()->setWraps(true);
    std::int16_t one = 0, several = 0;
    ASSERT_EQ(SetStaticTextText(label.get(), "word", true), noErr);
    ASSERT_EQ(GetStaticTextTextHeight(label.get(), &one), noErr);
    // A loose lower bound, since the exact height depends on the font.
    EXPECT_GT(one, 5);
    SetStaticTextText(label.get(), "a longer text that cannot fit into one line of a hundred pixels", true);
    ASSERT_EQ(GetStaticTextTextHeight(label.get(), &several), noErr);
    EXPECT_GE(several, 3 * one) << "the text wraps in the field's width";
}

TEST_F(ControlFunctionsTest, ListBoxKeyFilter) {
    ListHandle handle = nullptr;
    ASSERT_EQ(GetListBoxListHandle(list.get(), &handle), noErr);
    // The list handle is the browser itself, not a separate object.
    EXPECT_EQ(handle, list.get());
    std::string seen;
    DataBrowser::Callbacks cb;
    // Records the keys that get past the filter, in order.
    cb.keyDown = [&](const Event& e) { seen += e.characters(); };
    list->setCallbacks(cb);
    using R = TextField::KeyFilterResult;
    ASSERT_EQ(SetListBoxKeyFilter(list.get(),
                                  [](const Event& e) {
                                      return e.characters() == "x"   ? R::Refuse
                                             : e.characters() == "y" ? R::RefuseWithBeep
                                                                     : R::Accept;
                                  }),
              noErr);
    // The filter is asked before the keyDown callback: a and b pass, while x and y are both held
    // back, with or without the beep, which leaves "ab".
    for (const char* k : {"a", "x", "y", "b"}) list->pressKey(Event::key(EventType::KeyDown, k));
    EXPECT_EQ(seen, "ab");
    ASSERT_EQ(SetListBoxKeyFilter(list.get(), nullptr), noErr);
    // The recorded text is not cleared, so the x that now passes is added to "ab".
    list->pressKey(Event::key(EventType::KeyDown, "x"));
    EXPECT_EQ(seen, "abx") << "the filter is gone";
}

}   // namespace

}   // namespace brimfile::test
