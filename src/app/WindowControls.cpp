/*
 * Builds the main window's controls from their layout entries and keeps them in a map keyed by
 * control number. Make creates a widget from an entry's kind, and Put gives it that entry's
 * geometry, its number as object name, and its tooltip. ShowGroup and StackInLayoutOrder walk the
 * layout table in order and act on whatever has been registered.
 */
#include "app/WindowControls.h"

#include "app/CommandTable.h"
#include "ui/ImgButton.h"
#include "ui/ImgCheckButton.h"
#include "ui/ImgTab.h"
#include "ui/PictureArea.h"
#include "ui/SkinImages.h"

#include <QLabel>

namespace corvid {

CWindowControls::CWindowControls(QWidget* window, std::function<void(int control)> run)
    : window_(window), run_(std::move(run))
{
}

QWidget* CWindowControls::Make(int id)
{
    // The place is dereferenced unchecked, so `id` must name a layout control.
    const ControlPlace& place = *FindControl(id);
    const QSize size(place.w, place.h);
    QWidget* widget = nullptr;
    switch (place.kind) {
    case ControlKind::Button:
    case ControlKind::CheckButton:
    case ControlKind::Tab: {
        // The conditional picks the concrete class. The tab arm is cast so that all three arms
        // share the type CImgButton*.
        CImgButton* button = place.kind == ControlKind::Button ? new CImgButton(window_)
                             : place.kind == ControlKind::Tab  ? static_cast<CImgButton*>(new CImgTab(window_))
                                                               : new CImgCheckButton(window_);
        button->SetPictures(LoadButtonPictures(place.pictureBase, size));
        if (place.text)
            button->setAccessibleName(QString::fromUtf8(place.text));
        // The lambda captures `this`, so this object must live as long as the window that owns the
        // connection.
        QObject::connect(button, &QAbstractButton::clicked, window_, [this, id] { run_(id); });
        widget = button;
        break;
    }
    case ControlKind::Picture: {
        auto* picture = new CPictureArea(window_);
        picture->SetPicture(RenderSkinPicture(place.pictureBase, size));
        widget = picture;
        break;
    }
    case ControlKind::Label: {
        auto* label = new QLabel(place.text ? QString::fromUtf8(place.text) : QString(), window_);
        label->setStyleSheet(QStringLiteral("color: rgb(230,230,230);"));
        widget = label;
        break;
    }
    default:
        widget = new QWidget(window_);
        break;
    }
    Put(id, widget);
    return widget;
}

void CWindowControls::Put(int id, QWidget* widget)
{
    const ControlPlace* place = FindControl(id);
    // The object name is the decimal number, so control 42 is named "42".
    widget->setObjectName(QString::number(id));
    // Put also accepts ids with no layout place; such widgets keep their own geometry.
    if (place)
        widget->setGeometry(place->x, place->y, place->w, place->h);
    if (const char* tip = ButtonTooltip(id))
        widget->setToolTip(QString::fromUtf8(tip));
    // A second Put for the same id replaces the map entry; the earlier widget is not deleted here.
    controls_[id] = widget;
}

QWidget* CWindowControls::Get(int id) const
{
    auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second;
}

void CWindowControls::ShowGroup(ControlGroup group, bool shown) const
{
    // Get's result is used directly, so every control in the group must already be registered.
    for (const ControlPlace& place : MainControls())
        if (place.group == group)
            Get(place.id)->setVisible(shown);
}

void CWindowControls::StackInLayoutOrder() const
{
    // Each raise puts the widget on top, so the last layout entry ends uppermost; unregistered ids
    // are skipped.
    for (const ControlPlace& place : MainControls())
        if (QWidget* widget = Get(place.id))
            widget->raise();
}

} // namespace corvid
