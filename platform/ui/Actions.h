// Actions by name. Interface files and menu items that have no target name
// their actions ("save:", "copy:"); each class registers, once, the
// selectors it answers, and Actions::named() finds the right one for the
// object the action reaches.
//
//   ZNAppController::ZNAppController() {
//       Actions::registerOnce<ZNAppController>({
//           Selector::method<ZNAppController>("save:", &ZNAppController::save),
//       });
//   }
#pragma once

#include "platform/core/Selector.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace platform::ui {

class Actions {
public:
    // Registers selectors; several classes may register the same name.
    static void add(std::initializer_list<Selector> selectors);
    // add() the first time it is called for T, nothing afterwards.
    template <class T> static void registerOnce(std::initializer_list<Selector> selectors) {
        static const bool done = (add(selectors), true);
        (void)done;
    }
    // A selector of that name which, when performed, calls the most recently
    // registered selector of the name that responds to the target. It
    // answers respondsTo() accordingly; the name alone when nothing is
    // registered under it (then nothing responds).
    static Selector named(const std::string& name);
    // Whether anything is registered under the name.
    static bool isKnown(const std::string& name);
};

}   // namespace platform::ui
