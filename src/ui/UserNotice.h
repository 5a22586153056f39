// Telling the user something in a message box, behind an interface so that tests
// can record the texts instead of showing a modal box.
#pragma once

#include <QString>

class QWidget;

namespace corvid {

class IUserNotice {
public:
    virtual ~IUserNotice() = default;
    // An OK-only message box with a caption and a text; `topmost` keeps it above all.
    virtual void Show(const QString& caption, const QString& text, bool topmost = false) = 0;
};

class CMessageBoxNotice : public IUserNotice {
public:
    explicit CMessageBoxNotice(QWidget* parent = nullptr) : parent_(parent) {}
    void Show(const QString& caption, const QString& text, bool topmost = false) override;

private:
    QWidget* parent_;
};

} // namespace corvid
