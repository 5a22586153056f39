// The information dialog ("Corvid 情報"): the product, the viewer's version and the
// recorder's firmware versions read from the open source's config folder.
#pragma once

#include <QDialog>

class QLabel;

namespace corvid {

class IConfigFiles;

class CVersionDLG : public QDialog {
    Q_OBJECT
public:
    explicit CVersionDLG(QWidget* parent = nullptr);

    // Reads the firmware versions from the open source's config files (null when
    // nothing is open, or the source has none); `sourceOpen` tells the two apart.
    void Setup(const IConfigFiles* files, bool sourceOpen);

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
