// The information dialog ("Corvid 情報"): the product, the viewer's version and the
// recorder's firmware versions read from the open source's config folder.
#pragma once

#include <QDialog>

#include <string>

class QLabel;

namespace corvid {

class CVersionDLG : public QDialog {
    Q_OBJECT
public:
    explicit CVersionDLG(QWidget* parent = nullptr);

    // Reads the firmware versions below root ("" when nothing is open, or the source
    // has no readable config folder); `sourceOpen` tells the two apart.
    void Setup(const std::string& root, bool sourceOpen);

    int DoModal() { return exec(); }

    QString VersionText() const;
    QString FirmwareText() const;

    // "バージョン番号 " and the version of this build.
    static QString VersionLine();

private:
    QLabel* version_ = nullptr;   // 19100
    QLabel* firmware_ = nullptr;  // 19101
};

} // namespace corvid
