// Interface files: windows, panels, menus, their views and controls, and
// custom objects, described in an XML property list ("<name>.interface" in
// the program's resources) and made at run time.
//
// The file is a dictionary with an "objects" array; each object is a
// dictionary with a "class" (a platform class: Window, Panel, View, Button,
// TextField, ComboBox (its "items": the values), PopUpButton,
// ProgressIndicator, Box, TabView, ImageView,
// Matrix, ScrollView, TextView, DataBrowser (with its "columns": property,
// title, width), TableView and OutlineView (their "tableColumns": identifier,
// title, width, limits, editable, font; "outlineColumn"), DatePicker (its
// "elements": date, time or both), Menu,
// Object), optionally a "customClass" (a name registered with
// platform::ClassRegistry, made instead and set up as its platform class
// says), a "name" under which the object table holds it,
// its attributes and its nested objects ("subviews", "contentView",
// "documentView", "items", "cells"). References to other objects are
// their names; "Owner" is the object that loads the file, "FirstResponder"
// (as a target) the responder chain, "Application" the application.
//
// Connections: "target" and "action" (an action name, see Actions) of
// controls, cells and menu items; "delegate" of windows, text fields and
// tab views; "outlets" of any object: a dictionary from outlet names to
// object names, which the object reads with outlet() when it awakes.
// The file's "ownerOutlets" does the same for the owner, and its
// "applicationDelegate" names the object that becomes the application's
// delegate; a menu marked "mainMenu" becomes the application's main menu, one
// marked "windowsMenu" its Window menu.
//
// After every object is made and connected, each view gets awakeFromNib()
// and each object (the owner last) that implements InterfaceAwaking gets
// awakeFromInterface(). Windows marked "visible" are then shown.
#pragma once

#include "platform/core/Object.h"
#include "platform/core/Value.h"

#include <map>
#include <string>
#include <vector>

namespace platform::ui {

class InterfaceFile;

// Implemented by objects that take their outlets when their file is loaded.
class InterfaceAwaking {
public:
    virtual ~InterfaceAwaking() = default;
    virtual void awakeFromInterface(InterfaceFile& file) = 0;
};

class InterfaceFile : public Object {
public:
    // Loads "<name>.interface" of the main bundle with the owner; `only`
    // names the one top-level object to make (all when empty). nullptr
    // with an error text when the file is missing or wrong.
    static Ref<InterfaceFile> load(const std::string& name, const Ref<Object>& owner, std::string* error = nullptr,
                                   const std::string& only = "");
    static Ref<InterfaceFile> loadFile(const std::string& path, const Ref<Object>& owner, std::string* error = nullptr,
                                       const std::string& only = "");
    // The same from a description already read.
    static Ref<InterfaceFile> loadDescription(const Value& description, const Ref<Object>& owner,
                                              std::string* error = nullptr, const std::string& only = "");

    // The object of that name; nullptr when none.
    Ref<Object> object(const std::string& name) const;
    template <class T> Ref<T> object(const std::string& name) const {
        return std::dynamic_pointer_cast<T>(object(name));
    }
    // The outlet of an object (the owner when `of` is null): the object
    // named in its "outlets" (or the owner's "ownerOutlets"), else the
    // object named like the outlet.
    Ref<Object> outlet(const std::string& outletName, const Object* of = nullptr) const;
    template <class T> Ref<T> outlet(const std::string& outletName, const Object* of = nullptr) const {
        return std::dynamic_pointer_cast<T>(outlet(outletName, of));
    }
    // Sets field to the outlet of that type when the file names one; a
    // missing or mistyped outlet leaves the field as it was.
    template <class T> void takeOutlet(Ref<T>& field, const std::string& outletName, const Object* of) const {
        if (auto o = outlet<T>(outletName, of)) field = o;
    }
    const std::vector<Ref<Object>>& topLevelObjects() const { return topLevel_; }
    const std::map<std::string, Ref<Object>>& objects() const { return named_; }
    Ref<Object> owner() const { return owner_.lock(); }

private:
    friend class InterfaceBuilder;
    Weak<Object> owner_;
    std::vector<Ref<Object>> topLevel_;
    std::map<std::string, Ref<Object>> named_;
    std::map<const Object*, std::map<std::string, std::string>> outlets_;
    std::map<std::string, std::string> ownerOutlets_;
};

}   // namespace platform::ui
