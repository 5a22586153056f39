/*
 * Builds the information dialog: the constructor lays out fixed labels, and Setup later fills the
 * firmware label from the config files. VersionText and FirmwareText read the labels back. Numeric
 * object names identify the version, firmware and OK controls.
 */
#include "tools/VersionDLG.h"

#include "tools/VersionInfo.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#ifndef CORVID_VERSION
// Used when the build supplies no version string.
#define CORVID_VERSION "0.0"
#endif

namespace corvid {

CVersionDLG::CVersionDLG(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Corvid 情報"));
    setObjectName(QStringLiteral("107"));
    setModal(true);

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("19200"));
    // Falls back to a standard computer icon when the application has no window icon.
    const QIcon appIcon = QApplication::windowIcon().isNull() ? style()->standardIcon(QStyle::SP_ComputerIcon)
                                                              : QApplication::windowIcon();
    icon->setPixmap(appIcon.pixmap(32, 32));
    auto* product = new QLabel(QStringLiteral("製品名　　  　   　Corvid Mono"), this);
    version_ = new QLabel(VersionLine(), this);
    version_->setObjectName(QStringLiteral("19100"));
    auto* firmwareLabel = new QLabel(QStringLiteral("ファームウェア"), this);
    firmware_ = new QLabel(QStringLiteral("F/W Ver.No."), this);
    firmware_->setObjectName(QStringLiteral("19101"));
    firmware_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    firmware_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Reserves room for four lines, one per version file that ReadFirmwareVersions reads.
    firmware_->setMinimumHeight(4 * firmware_->fontMetrics().lineSpacing());
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* grid = new QGridLayout;
    grid->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
    grid->addWidget(product, 0, 1);
    grid->addWidget(version_, 1, 1);
    grid->addWidget(firmwareLabel, 2, 1);
    grid->addWidget(firmware_, 3, 1);
    grid->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    auto* all = new QVBoxLayout(this);
    all->addLayout(grid);
    all->addLayout(buttons);
    setMinimumWidth(320);
}

QString CVersionDLG::VersionLine()
{
    return QStringLiteral("バージョン番号 ") + QStringLiteral(CORVID_VERSION);
}

void CVersionDLG::Setup(const IConfigFiles* files, bool sourceOpen)
{
    const std::string text = ReadFirmwareVersions(files);
    // Text made only of line breaks counts as no versions. In that case one of two fixed messages
    // is shown, depending on whether a source is open.
    if (HasFirmwareVersions(text)) {
        QString shown = QString::fromStdString(text);
        // Trailing newlines are removed so the label has no blank lines at its foot.
        while (shown.endsWith(QLatin1Char('\n')))
            shown.chop(1);
        firmware_->setText(shown);
    } else {
        firmware_->setText(QString::fromUtf8(sourceOpen ? kNoFirmwareInfo : kNoFirmwareSource));
    }
}

QString CVersionDLG::VersionText() const
{
    return version_->text();
}

QString CVersionDLG::FirmwareText() const
{
    return firmware_->text();
}

} // namespace corvid
