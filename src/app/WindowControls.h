// The main window's controls by number. Each part of the window makes its own
// controls, parented to the window, and puts them here at their layout places, so
// that they can be found, shown and hidden by number; the numbers are the controls'
// object names.
#pragma once

#include "app/MainLayout.h"

#include <functional>
#include <map>

class QWidget;

namespace corvid {

class CWindowControls {
public:
    // `run` runs a button's command (the window's OnCommand).
    CWindowControls(QWidget* window, std::function<void(int control)> run);

    QWidget* Window() const { return window_; }

    // The layout control `id` made as its kind says and put at its place: buttons
    // (skinned, running their command when clicked), pictures, labels, and empty
    // regions. Other kinds are made by the part that owns them and put with Place.
    QWidget* Make(int id);
    // `widget` (a child of the window) put at the place of layout control `id`.
    template <class Widget>
    Widget* Place(int id, Widget* widget)
    {
        Put(id, widget);
        return widget;
    }
    // A control found by number that has no place of its own in the layout.
    void Add(int id, QWidget* widget) { controls_[id] = widget; }

    QWidget* Get(int id) const;
    void ShowGroup(ControlGroup group, bool shown) const;
    // The layout's controls stacked in the layout's order, later ones above.
    void StackInLayoutOrder() const;

private:
    void Put(int id, QWidget* widget);

    QWidget* window_;
    std::function<void(int)> run_;
    std::map<int, QWidget*> controls_;
};

} // namespace corvid
