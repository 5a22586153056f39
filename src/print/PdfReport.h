// The printout as a PDF file, for the command line: no Qt header here, so the
// command-line tool's own files stay free of Qt.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "jobs/PrintJob.h"

namespace corvid {

// Runs `work` while a Qt GUI application on the offscreen platform exists (fonts
// and PDF writing need one; no display is used). Returns what `work` returned.
int RunWithOffscreenGui(const std::function<int()>& work);

// A print device that writes A4 portrait pages without margins into `path`
// (827 × 1169 hundredths of an inch). Aborting removes the file. Needs
// RunWithOffscreenGui around it.
std::unique_ptr<IPrintDevice> MakePdfPrintDevice(const std::string& path);

} // namespace corvid
