/*
 * Composes the clock by copying small pieces of one image to fixed places in the view. The tables
 * above the class code say where each digit lies in the image. setValue stores the date and asks
 * for a redraw, and drawRect then paints the face first and the time, weekday, day, month and year
 * over it. These pieces go through drawPiece, so a subclass can redirect them in one place.
 */
#include "tessaray/framework/ui/ZNClockView.h"

#include "platform/ui/GraphicsContext.h"

namespace tessaray {

using namespace platform;
using namespace platform::ui;

namespace {

// Left edge and width of a digit in the image. Widths differ, so the drawing code places each
// digit by the width of its neighbour.
struct Digit {
    double x, w;
};
// Time digits (y 0, height 11) and date digits (y 14, height 17), 0 to 9.
constexpr Digit kTimeDigits[10] = {{166, 9}, {89, 4},  {93, 9},  {104, 8}, {112, 9},
                                   {121, 9}, {130, 8}, {140, 8}, {148, 9}, {157, 9}};
// Zero lies at the end of the strip, after nine, yet is stored first so that a digit is its own
// index.
constexpr Digit kDateDigits[10] = {{172, 10}, {65, 8},   {76, 10},  {88, 9},   {100, 10},
                                   {112, 10}, {124, 10}, {136, 10}, {148, 10}, {160, 10}};
// Small digits for the year, 0 to 9.
const Rect kSmallDigits[10] = {Rect(12, 8, 5, 5),  Rect(0, 20, 1, 5), Rect(2, 20, 4, 5), Rect(7, 20, 4, 5),
                               Rect(12, 20, 5, 5), Rect(0, 14, 4, 5), Rect(5, 14, 5, 5), Rect(11, 14, 4, 5),
                               Rect(0, 8, 5, 5),   Rect(6, 8, 5, 5)};

// The digit must be 0 to 9, as nothing checks it here. For 1 the piece is x 89, y 0, width 4,
// height 11.
Rect timeDigit(int d) { return Rect(kTimeDigits[d].x, 0, kTimeDigits[d].w, 11); }
Rect dateDigit(int d) { return Rect(kDateDigits[d].x, 14, kDateDigits[d].w, 17); }

}   // namespace

ZNClockView::ZNClockView() : ZNClockView(Rect()) {}

ZNClockView::ZNClockView(const Rect& frame) : View(frame) {}

void ZNClockView::setValue(const std::optional<CalendarDate>& date) {
    dateObject_ = date;
    setNeedsDisplay();
}

void ZNClockView::drawPiece(GraphicsContext& ctx, const Rect& piece, Point at) {
    if (clockbits_) ctx.compositeImage(*clockbits_, at, piece, CompositeOp::SourceOver);
}

void ZNClockView::drawRect(GraphicsContext& ctx, const Rect&) {
    // The image is looked up once, so a missing one does not cost a new search on each redraw.
    if (!triedImage_) {
        triedImage_ = true;
        clockbits_ = Image::named("clockbits");
    }
    if (!clockbits_) return;

    drawPiece(ctx, Rect(191, 9, 64, 71), Point{0, 0});
    if (!dateObject_) return;
    const CalendarDate& d = *dateObject_;
    int minute = d.minute(), hour = d.hour(), day = d.day(), weekday = d.dayOfWeek(), month = d.month();
    int year = d.year();
    int y2 = year;
    // Reduces the year to its last two digits: 1998 gives 98 and 2007 gives 7. Years up to 1000
    // are taken as they are.
    if (year > 1000) y2 = year > 1999 ? year - 2000 : year - 1900;

    if (hour >= 0 && minute >= 0) {
        drawPiece(ctx, Rect(175, 2, 3, 6), Point{20, 55});
        bool pm = hour >= 12;
        // Hour 0 becomes 12 AM, 12 stays 12 PM and 13 becomes 1 PM.
        int h12 = hour % 12 == 0 ? 12 : hour % 12;
        drawPiece(ctx, pm ? Rect(191, 0, 12, 6) : Rect(179, 0, 12, 6), Point{43, 55});
        // The hour right-aligned against the colon.
        Rect units = timeDigit(h12 % 10);
        // Built from right to left. For 12 the 2 is 9 wide and starts at 11, and the 1 is 4 wide
        // and starts at 7.
        double x = 20 - units.width();
        drawPiece(ctx, units, Point{x, 53});
        if (h12 / 10 != 0) {
            Rect tens = timeDigit(h12 / 10);
            drawPiece(ctx, tens, Point{x - tens.width(), 53});
        }
        // Minutes keep their leading zero and start at 23, where the 3 wide colon ends.
        Rect mTens = timeDigit(minute / 10);
        drawPiece(ctx, mTens, Point{23, 53});
        drawPiece(ctx, timeDigit(minute % 10), Point{23 + mTens.width(), 53});
    } else {
        // Without a valid time the area is painted over in the control colour.
        ctx.fillRect(Rect(4, 49, 55, 18), Color::controlColor());
    }

    if (weekday >= 0) {
        // Sunday arrives as 0 and becomes row 6, Monday as 1 becomes row 0. The rows lie 6 apart,
        // from y 65 down to 29.
        int row = (weekday + 6) % 7;   // Monday 0 .. Sunday 6
        drawPiece(ctx, Rect(0, 65 - 6 * row, 19, 5), Point{21, 41});
    }

    if (day < 10) {
        Rect one = dateDigit(day);
        drawPiece(ctx, one, Point{30 - one.width() / 2, 22});
    } else {
        Rect tens = dateDigit(day / 10), units = dateDigit(day % 10);
        // Centres both digits and a gap of 1 around x 30. For 24 the widths are 10 and 10, so the
        // tens start at 19.5 and the units at 30.5.
        double x = 30 - (tens.width() + units.width() + 1) / 2;
        drawPiece(ctx, tens, Point{x, 22});
        drawPiece(ctx, units, Point{x + tens.width() + 1, 22});
    }

    // Months run from 1 to 12, which gives y 66 for January down to 0 for December.
    drawPiece(ctx, Rect(40, 66 - 6 * (month - 1), 22, 5), Point{19, 16});

    // A year such as 2100 gives 100 here and is left out, which also keeps the digit indexes
    // within the table.
    if (y2 >= 0 && y2 <= 99) {
        int digits[4] = {year <= 1999 ? 1 : 2, year <= 1999 ? 9 : 0, y2 / 10, y2 % 10};
        // The leading 1 is narrower than a 2, so the start differs: 1998 covers 23 to 42 and 2007
        // covers 21 to 42.
        double x = year <= 1999 ? 23 : 21;
        for (int digit : digits) {
            Rect r = kSmallDigits[digit];
            drawPiece(ctx, r, Point{x, 2});
            x += r.width() + 1;
        }
    }
}

}   // namespace tessaray
