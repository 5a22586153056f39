// The log conversion dialog ("ログデータ変換"): folder, file name, points and their
// density, the route's width, transparency and colour, opening the file afterwards,
// and the conversion to KML under the progress window.
#pragma once

#include "jobs/KmlConvert.h"
#include "jobs/KmlStart.h"
#include "ui/ExportDialog.h"

#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace corvid {

class CViewerSession;

// How opening the written file went.
enum class DocumentOpen : uint8_t {
    Opened,
    NoHandler,  // the desktop has no program for the file's type
    Failed,
};

class CLogCvtDLG : public CExportDialog {
    Q_OBJECT
public:
    // The session has the recording open and is not used by anyone else while the
    // dialog runs; `kind` is the recording's kind.
    CLogCvtDLG(CViewerSession& session, uint8_t kind, const std::string& folder, QWidget* parent = nullptr);

    // Opens the written file with the desktop's program for ".kml"
    // (QDesktopServices::openUrl after asking xdg-mime for a handler by default).
    std::function<DocumentOpen(const std::string& path)> openDocument;
    static DocumentOpen OpenWithDesktop(const std::string& path);

    // The line colour as a 0x00BBGGRR value.
    uint32_t Colour() const { return colour_; }
    void SetColour(uint32_t colour);
    // The written document ("" before a conversion finished).
    const std::string& Written() const { return written_; }

protected:
    void OnStart() override;

private:
    QSpinBox* AddNumber(int editId, int spinId, const QRect& place, int low, int high, int value);
    void ChooseColour();

    CViewerSession& session_;
    uint8_t kind_;
    uint32_t colour_ = 0;
    std::string routeName_;
    std::string written_;
    QLineEdit* name_;
    QCheckBox* points_;
    QCheckBox* route_;
    QCheckBox* openAfter_;
    QLineEdit* density_;
    QLineEdit* width_;
    QLineEdit* transparency_;
    QPushButton* colourButton_;
};

} // namespace corvid
