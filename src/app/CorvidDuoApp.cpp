/*
 * Starts the application: it applies the dark style, takes a per-user lock file so that a second
 * launch shows a notice and exits with status 1, builds and initialises the main window, and runs
 * the Qt event loop. SIGTERM and SIGINT only write a byte to a socket pair. A QSocketNotifier on
 * the read end closes the window on the GUI thread, not inside the signal handler. A start source,
 * when given, is opened from a zero-delay timer once the loop is running, and the recording and
 * frame asked for are shown after it.
 */
#include "app/CorvidDuoApp.h"

#include "app/CorvidDuoDlg.h"
#include "ui/DarkStyle.h"
#include "ui/UserNotice.h"

#include <QApplication>
#include <QDir>
#include <QLockFile>
#include <QStandardPaths>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace corvid {

CCorvidDuoApp::CCorvidDuoApp() = default;
CCorvidDuoApp::~CCorvidDuoApp() = default;

QString CCorvidDuoApp::LockPath()
{
    // RuntimeLocation can be empty where the platform has no runtime folder; the temp folder is
    // used then.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder + QStringLiteral("/Corvid Mono");
}

bool CCorvidDuoApp::AcquireInstance(const QString& lockPath, IUserNotice& notice)
{
    auto lock = std::make_unique<QLockFile>(lockPath);
    // A lock left by a program that died is taken over (its process is gone).
    lock->setStaleLockTime(0);
    // A timeout of 0 makes tryLock return at once instead of waiting for the other instance.
    if (!lock->tryLock(0)) {
        notice.Show(QStringLiteral("Corvid Mono"), QStringLiteral("Corvid Monoはすでに起動しています。"));
        return false;
    }
    // The lock is kept in the member for the application's lifetime and released when it is
    // destroyed.
    lock_ = std::move(lock);
    return true;
}

namespace {

// SIGTERM and SIGINT write a byte here; the window's thread reads it and closes.
int gSignalPipe[2] = {-1, -1};

// Only write() is called, because the handler runs inside a signal; the result is ignored.
void OnSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(gSignalPipe[1], &byte, 1);
}

} // namespace

int CCorvidDuoApp::Run(IUserNotice& notice, const StartOptions& start)
{
    // One dark look for every window, dialog, message box and menu.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        ApplyDarkStyle(*app);
    if (!AcquireInstance(LockPath(), notice))
        return 1;
    CCorvidDuoDlg window(CCorvidDuoDlg::UserPaths(), notice);
    if (!window.InitDialog())
        return 1;
    window.SetStatsPath(start.statsPath);
    std::unique_ptr<QSocketNotifier> signalNotifier;
    // The pair is set up only once per process (gSignalPipe[0] < 0). If socketpair fails, no
    // notifier is made and the signals keep their default handling.
    if (gSignalPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gSignalPipe) == 0) {
        signalNotifier = std::make_unique<QSocketNotifier>(gSignalPipe[0], QSocketNotifier::Read);
        QObject::connect(signalNotifier.get(), &QSocketNotifier::activated, &window, [&window] {
            char byte = 0;
            [[maybe_unused]] const ssize_t n = ::read(gSignalPipe[0], &byte, 1);
            window.close();
        });
        std::signal(SIGTERM, OnSignal);
        std::signal(SIGINT, OnSignal);
    }
    window.show();
    if (!start.source.empty())
        QTimer::singleShot(0, &window, [&window, start] {
            window.OpenPath(start.source);
            if (start.kind == 0)
                return;
            std::string error;
            if (!window.StartAt(start.kind, start.index, start.frame, start.play, error))
                std::fprintf(stderr, "corvid-mono: %s\n", error.c_str());
        });
    const int status = QApplication::exec();
    // The default handlers are restored once the loop ends, because the window the notifier closes
    // is destroyed when Run returns.
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    return status;
}

} // namespace corvid
