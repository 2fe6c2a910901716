// Controls: views that show a cell and send an action to a target when the
// user works them. Controls are flipped.
#pragma once

#include "platform/ui/Cell.h"
#include "platform/ui/CommandEvent.h"
#include "platform/ui/View.h"

namespace platform::ui {

class Control : public View {
public:
    Control();
    explicit Control(const Rect& frame);

    Ref<Cell> cell() const { return cell_; }
    void setCell(const Ref<Cell>& cell);

    // The value and look of the cell.
    std::string stringValue() const;
    virtual void setStringValue(const std::string& text);
    int intValue() const;
    void setIntValue(int v);
    double doubleValue() const;
    void setDoubleValue(double v);
    Font font() const;
    virtual void setFont(const Font& font);
    TextAlignment alignment() const;
    virtual void setAlignment(TextAlignment a);
    bool isEnabled() const;
    virtual void setEnabled(bool flag);

    // The action goes to the target (not retained), or up the responder
    // chain when there is no target.
    Selector action() const { return action_; }
    void setAction(const Selector& action) { action_ = action; }
    Ref<Object> target() const { return target_.lock(); }
    void setTarget(const Ref<Object>& target);
    // Sends the action with this control as sender; false when nobody got it.
    bool sendAction(const Selector& action, const Ref<Object>& target);
    bool sendAction();
    // A control with a command code sends a command event to its window
    // (CommandEvent.h) instead of its action.
    CommandCode command() const { return command_; }
    void setCommand(CommandCode code) { command_ = code; }
    // Does what a click does.
    virtual void performClick(const Ref<Object>& sender = nullptr);
    // Resizes the control to its cell's size.
    virtual void sizeToFit();

    bool isFlipped() const override { return true; }
    void drawRect(GraphicsContext& context, const Rect& dirty) override;
    void mouseDown(const Event& e) override;
    void mouseDragged(const Event& e) override;
    void mouseUp(const Event& e) override;

protected:
    // The cell a new control of the class gets.
    virtual Ref<Cell> makeCell() const;
    // A click ended inside the control: sends the action.
    virtual void clicked();
    // Sets up the cell made for a new control; constructors of subclasses
    // call it so that makeCell() of the subclass is used.
    void installCell();

private:
    Ref<Cell> cell_;
    Selector action_;
    Weak<Object> target_;
    bool hasTarget_ = false;
    bool tracking_ = false;
    Point lastPoint_;
    CommandCode command_ = 0;
};

}   // namespace platform::ui
