// Private to platform/ui: what assistive technologies read of the views.
#pragma once

namespace platform::ui::detail {

// Makes every view's widget describe itself through its view's
// accessibleElement() and accessibleParts(); once, before widgets exist.
void installAccessibility();

}   // namespace platform::ui::detail
