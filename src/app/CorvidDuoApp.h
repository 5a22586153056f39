// The application: one instance per user session, held by a lock file named
// "Corvid Mono" in the user's runtime folder, and the main window.
#pragma once

#include <QString>

#include "app/StartOptions.h"

#include <memory>
#include <string>

class QLockFile;

namespace corvid {

class IUserNotice;

class CCorvidDuoApp {
public:
    CCorvidDuoApp();
    ~CCorvidDuoApp(); // releases the lock

    // The lock file of this user: "<runtime folder>/Corvid Mono".
    static QString LockPath();

    // Takes the single-instance lock; when another instance holds it, says so and
    // returns false.
    bool AcquireInstance(const QString& lockPath, IUserNotice& notice);

    // Start: the lock, the main window, the event loop. Returns the exit status. A
    // source (card, card image or backup folder) given is opened at once, and the
    // recording and frame asked for are shown (and played). SIGTERM and SIGINT close
    // the window as its close button does.
    int Run(IUserNotice& notice, const StartOptions& start = {});

private:
    std::unique_ptr<QLockFile> lock_;
};

} // namespace corvid
