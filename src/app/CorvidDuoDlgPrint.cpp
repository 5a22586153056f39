// The window's side of printing: 印刷 (button 8003, menu 305) stops playback, runs the
// print dialog and the preview on the open recording, and shows the frame again.
#include "app/CorvidDuoDlg.h"

#include <QPrinterInfo>

#include "jobs/PrintDLG.h"
#include "jobs/PrintPages.h"
#include "jobs/PrintPreviewDLG.h"
#include "jobs/SphereFrameRenderer.h"
#include "ui/PictureView.h"
#include "ui/UserNotice.h"

namespace corvid {

void CCorvidDuoDlg::PrintCommand()
{
    const MainWindowState& s = model_.state;
    // Only a continuous or event recording on screen can be printed.
    if (!s.recordingLoaded || (s.recordingKind != kKindContinuous && s.recordingKind != kKindEvent) ||
        !PictureView()->Ready())
        return;

    WithPlaybackStopped([&](uint32_t frame) {
        const QString printer = defaultPrinterName ? defaultPrinterName() : QPrinterInfo::defaultPrinterName();
        if (printer.isEmpty())
            notice_.Show(QStringLiteral("エラー"), QStringLiteral("プリンタを設定できません"));
        CPrintDLG dialog(session_, frame, printer, this);
        const int chosen = runPrintDialog ? runPrintDialog(dialog) : dialog.exec();
        if (chosen != QDialog::Accepted)
            return;
        CSphereFrameRenderer renderer(PictureView()->Renderer());
        CPrintPages pages(session_, renderer, dialog.Series());
        CPrintPreviewDLG preview(pages, this);
        preview.defaultPrinterName = [printer] { return printer; };
        preview.beforeJob = beforeJob;
        runPrintPreview ? runPrintPreview(preview) : preview.exec();
    });
    update();
}

} // namespace corvid
