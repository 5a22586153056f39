// The one way to a card that is to be written: every command and dialog that
// writes to a card (settings, recorded-data deletion, password) opens it here, so
// the same safety checks stand before every write.
#pragma once

#include <cstdint>
#include <string>

#include "card/CardDevice.h"
#include "card/WriteSafety.h"

namespace corvid {

enum class CardWriteVerdict : uint8_t {
    Open = 0,         // the device is open for writing
    Refused,          // the safety checks refused the target (system disk, mounted, ...)
    WriteProtected,   // the medium or image is write-protected
    OpenFailed,       // the source could not be opened for writing
};

struct CardWriteGate {
    CardWriteVerdict verdict = CardWriteVerdict::OpenFailed;
    // Why the card may not be written ("" when open): the safety refusal, the
    // card write-protect text, or the path and the system's reason.
    std::string message;

    bool IsOpen() const { return verdict == CardWriteVerdict::Open; }
};

// The card write-protect text.
inline constexpr const char* kCardWriteProtectedText =
    "SDカードが書き込み禁止状態です。\nライトプロテクトスイッチをOFFにしてください。";

// Runs the write-safety checks on path (image file, removable disk that holds
// neither the root file system nor swap and has no other partition mounted) and
// opens it for writing into device (isDrive is set). Nothing is written here.
CardWriteGate OpenCardForWrite(CCardDevice& device, const std::string& path, const SystemRoots& roots = {});

} // namespace corvid
