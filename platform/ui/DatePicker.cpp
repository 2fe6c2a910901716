/*
 * Wraps a toolkit date-time field as a view: the picker owns a child editor that fills its frame,
 * and the editor holds the only copy of the date. Values go in and out as seconds since the epoch,
 * while the editor shows them in local time.
 */
#include "platform/ui/DatePicker.h"

#include "platform/ui/qt/QtSupport.h"
#include "platform/ui/qt/ViewWidget.h"

#include <QDateTime>
#include <QDateTimeEdit>

#include <cmath>

namespace platform::ui {

struct DatePicker::Impl {
    QDateTimeEdit* edit = nullptr;   // a child of the picker's widget
};

DatePicker::DatePicker() : DatePicker(Rect()) {}

DatePicker::DatePicker(const Rect& frame, DatePickerElements elements) : View(frame), impl_(std::make_unique<Impl>()) {
    impl_->edit = new QDateTimeEdit(widget());
    impl_->edit->setTimeSpec(Qt::LocalTime);
    impl_->edit->setGeometry(0, 0, int(frame.size.width), int(frame.size.height));
    impl_->edit->show();
    // Must follow the creation of the editor, since setElements writes the display format into it.
    setElements(elements);
}

DatePicker::~DatePicker() = default;

void DatePicker::frameDidChange(const Rect&) {
    // The editor is a child of the picker's widget, so its origin stays 0,0 and only the size
    // follows.
    impl_->edit->setGeometry(0, 0, int(frame().size.width), int(frame().size.height));
}

Date DatePicker::dateValue() const { return Date::fromUnixTime(double(impl_->edit->dateTime().toSecsSinceEpoch())); }

void DatePicker::setDateValue(const Date& date) {
    // Rounding down also holds before 1970: -0.5 becomes -1, where a plain cast would give 0.
    impl_->edit->setDateTime(QDateTime::fromSecsSinceEpoch(static_cast<qint64>(std::floor(date.unixTime()))));
}

void DatePicker::setElements(DatePickerElements elements) {
    elements_ = elements;
    switch (elements) {
    case DatePickerElements::Date: impl_->edit->setDisplayFormat("yyyy-MM-dd"); break;
    case DatePickerElements::Time: impl_->edit->setDisplayFormat("HH:mm:ss"); break;
    case DatePickerElements::DateAndTime: impl_->edit->setDisplayFormat("yyyy-MM-dd HH:mm:ss"); break;
    }
}

void DatePicker::setEnabled(bool flag) {
    enabled_ = flag;
    impl_->edit->setEnabled(flag);
}

}   // namespace platform::ui
