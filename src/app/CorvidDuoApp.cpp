#include "app/CorvidDuoApp.h"

#include "app/CorvidDuoDlg.h"
#include "ui/UserNotice.h"

#include <QApplication>
#include <QDir>
#include <QLockFile>
#include <QStandardPaths>
#include <QTimer>

namespace corvid {

CCorvidDuoApp::CCorvidDuoApp() = default;
CCorvidDuoApp::~CCorvidDuoApp() = default;

QString CCorvidDuoApp::LockPath()
{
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
    if (!lock->tryLock(0)) {
        notice.Show(QStringLiteral("Corvid Mono"), QStringLiteral("Corvid Monoはすでに起動しています。"));
        return false;
    }
    lock_ = std::move(lock);
    return true;
}

int CCorvidDuoApp::Run(IUserNotice& notice, const std::string& source)
{
    if (!AcquireInstance(LockPath(), notice))
        return 1;
    CCorvidDuoDlg window(CCorvidDuoDlg::UserPaths(), notice);
    if (!window.InitDialog())
        return 1;
    window.show();
    if (!source.empty())
        QTimer::singleShot(0, &window, [&window, source] { window.OpenPath(source); });
    return QApplication::exec();
}

} // namespace corvid
