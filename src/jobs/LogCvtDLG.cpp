/*
 * Builds the log conversion dialog and runs its conversion. The constructor reads the recording's
 * first frame for the default file name and the route name, then lays out the fields; each number
 * is a line edit with a spin box that writes into it. OnStart reads the edits' text and lets
 * KmlStartAllowed check it. It then passes the settings to CKmlConvertJob under RunJob, removes
 * the file of a failed run, and may open the written file through openDocument, which defaults to
 * OpenWithDesktop.
 */
#include "jobs/LogCvtDLG.h"

#include "jobs/ExportTarget.h"
#include "jobs/JobKinds.h"
#include "playback/ViewerSession.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDesktopServices>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QUrl>

#include <unistd.h>

namespace corvid {

namespace {

// A typed number, or -1 when the text is not one.
int TypedNumber(const QLineEdit* edit)
{
    // The text is trimmed first, so " 12 " reads as 12. Empty or non-numeric text fails toInt and
    // yields -1, the value KmlStartInput uses for a field that is not a number.
    bool ok = false;
    const int value = edit->text().trimmed().toInt(&ok);
    return ok ? value : -1;
}

} // namespace

CLogCvtDLG::CLogCvtDLG(CViewerSession& session, uint8_t kind, const std::string& folder, QWidget* parent)
    : CExportDialog(QStringLiteral("ログデータ変換"), parent), session_(session), kind_(kind)
{
    setFixedSize(510, 420);
    // Kept in a replaceable std::function so the opening step can be swapped; OnStart calls it
    // only when it is set.
    openDocument = &CLogCvtDLG::OpenWithDesktop;
    SetFolder(folder);
    AddFolderRow(15011, 15001, 14, width());

    // Frame 0 is loaded first so that session_.frame.time is the first frame's time. The route
    // name is fixed here, not when the conversion starts.
    session_.UpdateFrameInfo(0, kind_);
    const TimeValue first = session_.frame.time;
    routeName_ = KmlRouteName(first);
    AddLabel(QStringLiteral("ファイル名"), QRect(14, 52, 110, 24));
    name_ = new QLineEdit(QString::fromStdString(KmlDefaultFileName(first)), this);
    name_->setObjectName(QStringLiteral("15010"));
    name_->setGeometry(124, 52, 250, 24);

    auto check = [this](const char* text, int id, int y) {
        auto* box = new QCheckBox(QString::fromUtf8(text), this);
        box->setObjectName(QString::number(id));
        box->setGeometry(14, y, width() - 28, 24);
        box->setChecked(true);
        return box;
    };
    points_ = check("ポイント(ログファイルデータの点による位置を表現します)", 15120, 96);
    AddLabel(QStringLiteral("変換するポイントの密度(1～30)"), QRect(40, 126, 230, 24));
    // The edit, not the spin box, holds the value OnStart reads. The spin's range limits only its
    // arrows, so a typed value outside it still reaches the checks.
    AddNumber(15100, 15110, QRect(280, 126, 60, 24), 1, 30, 10);
    route_ = check("ルート(ログファイルデータの線分図形を表現します)", 15122, 170);
    AddLabel(QStringLiteral("幅(1～10)"), QRect(40, 200, 230, 24));
    AddNumber(15101, 15111, QRect(280, 200, 60, 24), 1, 10, 5);
    AddLabel(QStringLiteral("透明度(0～255)"), QRect(40, 232, 230, 24));
    AddNumber(15102, 15112, QRect(280, 232, 60, 24), 0, 255, 100);
    AddLabel(QStringLiteral("色"), QRect(40, 264, 230, 24));
    colourButton_ = new QPushButton(this);
    colourButton_->setObjectName(QStringLiteral("15080"));
    colourButton_->setAutoDefault(false);
    colourButton_->setGeometry(280, 264, 80, 24);
    connect(colourButton_, &QPushButton::clicked, this, &CLogCvtDLG::ChooseColour);
    SetColour(0);
    openAfter_ = check("Google Earth 起動", 15124, 312);
    // Found by the object names AddNumber gave the edits, so these strings must match the edit ids
    // passed above.
    density_ = findChild<QLineEdit*>(QStringLiteral("15100"));
    width_ = findChild<QLineEdit*>(QStringLiteral("15101"));
    transparency_ = findChild<QLineEdit*>(QStringLiteral("15102"));

    AddStartCancel(15000, 372, this->width() - 14);
}

QSpinBox* CLogCvtDLG::AddNumber(int editId, int spinId, const QRect& place, int low, int high, int value)
{
    auto* edit = new QLineEdit(QString::number(value), this);
    edit->setObjectName(QString::number(editId));
    edit->setGeometry(place);
    auto* spin = new QSpinBox(this);
    spin->setObjectName(QString::number(spinId));
    spin->setGeometry(place.right() + 1, place.y(), 20, place.height());
    spin->setRange(low, high);
    spin->setValue(value);
    // One-way: the arrows rewrite the edit, but typing does not move the spin.
    connect(spin, &QSpinBox::valueChanged, edit, [edit](int v) { edit->setText(QString::number(v)); });
    return spin;
}

void CLogCvtDLG::SetColour(uint32_t colour)
{
    // The top byte is dropped and the low byte is red: 0x0000FF gives QColor(255,0,0), shown as
    // "#ff0000".
    colour_ = colour & 0xFFFFFF;
    const QColor c(int(colour_ & 0xFF), int((colour_ >> 8) & 0xFF), int((colour_ >> 16) & 0xFF));
    colourButton_->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid rgb(170,170,170);")
                                     .arg(c.name()));
}

void CLogCvtDLG::ChooseColour()
{
    const QColor now(int(colour_ & 0xFF), int((colour_ >> 8) & 0xFF), int((colour_ >> 16) & 0xFF));
    const QColor chosen = QColorDialog::getColor(now, this, QStringLiteral("色の設定"));
    // An invalid colour comes back when the colour dialog is cancelled, and the current colour is
    // then kept.
    if (chosen.isValid())
        SetColour(uint32_t(chosen.red()) | uint32_t(chosen.green()) << 8 | uint32_t(chosen.blue()) << 16);
}

DocumentOpen CLogCvtDLG::OpenWithDesktop(const std::string& path)
{
    // xdg-open hands a file to the program registered for its type; without one it
    // fails quietly, so the registration is asked for first.
    const QString mime = QMimeDatabase().mimeTypeForFile(QString::fromStdString(path)).name();
    const QString query = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    // Both xdg-mime and xdg-open are needed; without either, the file is reported as having no
    // handler.
    if (query.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty())
        return DocumentOpen::NoHandler;
    QProcess process;
    process.start(query, {QStringLiteral("query"), QStringLiteral("default"), mime});
    // A query that is not done within five seconds, or one that prints no default application for
    // the MIME type, counts as no handler.
    if (!process.waitForFinished(5000) || process.readAllStandardOutput().trimmed().isEmpty())
        return DocumentOpen::NoHandler;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path))) ? DocumentOpen::Opened
                                                                                         : DocumentOpen::Failed;
}

void CLogCvtDLG::OnStart()
{
    KmlStartInput input;
    input.folder = Folder();
    input.fileName = name_->text().toStdString();
    input.density = TypedNumber(density_);
    input.width = TypedNumber(width_);
    input.transparency = TypedNumber(transparency_);
    // A failed check leaves the dialog open with its fields as typed.
    if (!KmlStartAllowed(input, Prompt()))
        return;
    KmlSettings settings;
    settings.folder = input.folder;
    settings.fileName = input.fileName;
    settings.points = points_->isChecked();
    settings.route = route_->isChecked();
    settings.density = input.density;
    settings.width = input.width;
    settings.transparency = uint32_t(input.transparency);
    settings.colour = colour_;
    settings.routeName = routeName_;
    CKmlConvertJob job(session_, &JobMessages(), settings);
    // Only a result of 1 counts as a finished conversion.
    const int result = RunJob(job, kJobLogConvert);
    const std::string path = job.Path();
    if (result != 1) {
        // A failed or cancelled conversion leaves no file behind.
        if (ExportFileExists(path))
            ::unlink(path.c_str());
        // The dialog closes with 2 after a failed or cancelled run, and with 1 after a file was
        // written.
        done(2);
        return;
    }
    written_ = path;
    if (openAfter_->isChecked() && openDocument) {
        const DocumentOpen opened = openDocument(path);
        // Failed passes handlerKnown as true and gives only kKmlOpenFailed; NoHandler adds the
        // text about the missing ".kml" program.
        if (opened != DocumentOpen::Opened)
            Prompt().Tell(kKmlOpenCaption, KmlOpenFailureText(opened != DocumentOpen::NoHandler));
    }
    done(1);
}

} // namespace corvid
