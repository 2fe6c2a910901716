// A field showing a date, a time of day or both, in local time, which the
// user steps with the keyboard or the arrows. Main thread only.
#pragma once

#include "platform/core/Date.h"
#include "platform/ui/View.h"

#include <memory>

namespace platform::ui {

enum class DatePickerElements { Date, Time, DateAndTime };

class DatePicker : public View {
public:
    DatePicker();
    explicit DatePicker(const Rect& frame, DatePickerElements elements = DatePickerElements::DateAndTime);
    ~DatePicker() override;

    // Whole seconds; what lies below a second is dropped.
    Date dateValue() const;
    void setDateValue(const Date& date);
    DatePickerElements elements() const { return elements_; }
    void setElements(DatePickerElements elements);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool flag);

    struct Impl;

protected:
    void frameDidChange(const Rect& old) override;

private:
    std::unique_ptr<Impl> impl_;
    DatePickerElements elements_ = DatePickerElements::DateAndTime;
    bool enabled_ = true;
};

}   // namespace platform::ui
