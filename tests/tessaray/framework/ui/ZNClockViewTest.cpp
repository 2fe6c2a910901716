/*
 * Checks which parts of the "clockbits" image the clock view draws, and where, for given dates. A
 * recording subclass notes each source rectangle with its target point and passes the call on, so
 * the tests compare lists of pieces and not pixels. The fixture registers a blank image under that
 * name before a clock is drawn and takes it away afterwards. Each moment gets a clock of its own,
 * whose recorded pieces are then searched without regard to order.
 */
#include "FrameworkTesting.h"

#include "tessaray/framework/ui/ZNClockView.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"

using namespace tessaray;

using namespace platform;
using namespace platform::ui;

namespace {

struct Piece {
    Rect piece;
    Point at;
    // Comparison is exact, also for the half points the centred day digits land on: 20.5 and 29.5
    // have exact binary forms.
    bool operator==(const Piece&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Piece& p) {
    return o << stringFromRect(p.piece) << " at (" << p.at.x << ", " << p.at.y << ")";
}

class RecordingClock : public ZNClockView {
public:
    using ZNClockView::ZNClockView;
    std::vector<Piece> pieces;
    // Needs source rectangle and target point to match in the same piece; how often or when it was
    // drawn does not matter.
    bool drew(const Rect& piece, Point at) const {
        return std::find(pieces.begin(), pieces.end(), Piece{piece, at}) != pieces.end();
    }
    // Ignores the position, which suits checks that a piece was drawn nowhere.
    bool drewPiece(const Rect& piece) const {
        return std::any_of(pieces.begin(), pieces.end(), [&](const Piece& p) { return p.piece == piece; });
    }

protected:
    // Notes the request first and then lets the real view draw, so the recording does not change
    // what the view does.
    void drawPiece(GraphicsContext& c, const Rect& piece, Point at) override {
        pieces.push_back({piece, at});
        ZNClockView::drawPiece(c, piece, at);
    }
};

class ZNClockViewTest : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        // The size has to cover the pieces: the face ends at x 191 + 64 = 255 and y 9 + 71 = 80.
        Image::setName("clockbits", std::make_shared<Image>(Size{256, 80}));
    }
    void TearDown() override {
        Image::setName("clockbits", nullptr);
        FrameworkTest::TearDown();
    }
    Ref<RecordingClock> draw(std::optional<CalendarDate> date) {
        auto clock = make<RecordingClock>(Rect(0, 0, 64, 71));
        clock->setValue(date);
        clock->snapshot();   // draws it
        return clock;
    }
    // A fixed zone keeps the expected hour independent of the machine's own zone.
    static CalendarDate at(int y, int mo, int d, int h, int mi) {
        return CalendarDate::fromComponents(y, mo, d, h, mi, 0, TimeZone::gmt());
    }
};

const Rect kAM(179, 0, 12, 6), kPM(191, 0, 12, 6), kFace(191, 9, 64, 71);

}   // namespace

TEST_F(ZNClockViewTest, HoursShowInTwelveHourFormWithAMAndPM) {
    auto early = draw(at(2002, 3, 1, 0, 5));
    EXPECT_TRUE(early->drew(kFace, Point{0, 0}));
    EXPECT_TRUE(early->drew(kAM, Point{43, 55}));
    // The hour is set from right to left: the 2 ends at 11 + 9 = 20, and the 1, 4 wide, ends at 11
    // where the 2 begins.
    EXPECT_TRUE(early->drew(Rect(93, 0, 9, 11), Point{11, 53}));    // the 2 of 12, against the colon
    EXPECT_TRUE(early->drew(Rect(89, 0, 4, 11), Point{7, 53}));     // the 1 of 12
    EXPECT_TRUE(early->drew(Rect(166, 0, 9, 11), Point{23, 53}));   // minutes 0 ...
    EXPECT_TRUE(early->drew(Rect(121, 0, 9, 11), Point{32, 53}));   // ... and 5

    auto noon = draw(at(2002, 3, 1, 12, 30));
    EXPECT_TRUE(noon->drew(kPM, Point{43, 55}));
    EXPECT_FALSE(noon->drewPiece(kAM));

    auto late = draw(at(2002, 3, 1, 23, 59));
    EXPECT_TRUE(late->drew(kPM, Point{43, 55}));
    // The narrow 1 also ends at 20 (16 + 4), so the units digit keeps its right edge whatever its
    // width.
    EXPECT_TRUE(late->drew(Rect(89, 0, 4, 11), Point{16, 53}));   // 11: units ...
    EXPECT_TRUE(late->drew(Rect(89, 0, 4, 11), Point{12, 53}));   // ... and tens
}

TEST_F(ZNClockViewTest, DateWeekdayMonthAndYearPieces) {
    auto c = draw(at(2002, 3, 1, 9, 0));   // a Friday
    // The source row is 65 - 24 = 41.
    EXPECT_TRUE(c->drew(Rect(0, 65 - 6 * 4, 19, 5), Point{21, 41}));
    EXPECT_TRUE(c->drew(Rect(40, 54, 22, 5), Point{19, 16}));
    // Year 2002: 2, 0, 0, 2 from x = 21, one point apart.
    EXPECT_TRUE(c->drew(Rect(2, 20, 4, 5), Point{21, 2}));
    // Each x is the last one plus that digit's width plus one: 21 + 4 + 1 = 26, 26 + 5 + 1 = 32,
    // 32 + 5 + 1 = 38.
    EXPECT_TRUE(c->drew(Rect(12, 8, 5, 5), Point{26, 2}));
    EXPECT_TRUE(c->drew(Rect(12, 8, 5, 5), Point{32, 2}));
    EXPECT_TRUE(c->drew(Rect(2, 20, 4, 5), Point{38, 2}));
    // Day 1 as one digit centred on x = 30.
    EXPECT_TRUE(c->drew(Rect(65, 14, 8, 17), Point{26, 22}));

    auto old = draw(at(1999, 12, 17, 9, 0));
    // The year keeps its right edge at 42, as 38 + 4 does for 2002. With the narrow 1 it is 19
    // wide and not 21, so it starts at 23.
    EXPECT_TRUE(old->drew(Rect(0, 20, 1, 5), Point{23, 2}));   // 1 ...
    EXPECT_TRUE(old->drew(Rect(6, 8, 5, 5), Point{25, 2}));    // 9 ...
    EXPECT_TRUE(old->drew(Rect(6, 8, 5, 5), Point{31, 2}));
    EXPECT_TRUE(old->drew(Rect(6, 8, 5, 5), Point{37, 2}));
    // Day 17 as two digits one point apart, centred.
    EXPECT_TRUE(old->drew(Rect(65, 14, 8, 17), Point{20.5, 22}));
    EXPECT_TRUE(old->drew(Rect(136, 14, 10, 17), Point{29.5, 22}));

    auto far = draw(at(2150, 6, 7, 9, 0));
    for (const Piece& p : far->pieces) EXPECT_NE(p.at.y, 2) << p;   // no year digits
    EXPECT_TRUE(far->drew(Rect(136, 14, 10, 17), Point{25, 22}));   // day 7
}

TEST_F(ZNClockViewTest, WithoutADateOnlyTheFaceAndWithoutTheImageNothing) {
    auto empty = draw(std::nullopt);
    ASSERT_EQ(empty->pieces.size(), 1u);
    EXPECT_EQ(empty->pieces[0], (Piece{kFace, Point{0, 0}}));
    EXPECT_TRUE(empty->isOpaque());

    Image::setName("clockbits", nullptr);
    Bundle::setUpMain("no-such-program");   // no resources to find it in
    auto none = draw(at(2002, 3, 1, 9, 0));
    Bundle::setUpMain("tessaray");
    EXPECT_TRUE(none->pieces.empty());
}
