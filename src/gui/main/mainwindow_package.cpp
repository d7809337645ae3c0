// Tab 1: the save of the association's package to a removable drive.
#include "gui/main/mainwindow.h"

#include "core/package/package.h"
#include "core/storage/database.h"
#include "core/storage/schema.h"
#include "core/text/failuretext.h"
#include "gui/appcontext.h"
#include "gui/services.h"
#include "gui/uihelpers.h"
#include "platform/removabledrives.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QScopeGuard>

#include <cerrno>

namespace {

// A copy to a medium that takes longer than this is given up and its partial file removed.
constexpr int kCopyTimeLimitMs = 120000;

const QString kSaveTitle = QStringLiteral("디스켓 저장");

} // namespace

void MainWindow::connectPackage()
{
    connect(savePackageButton, &QPushButton::clicked, this, &MainWindow::savePackage);
}

void MainWindow::savePackage()
{
    savePackageButton->setEnabled(false);
    const auto enableAgain = qScopeGuard([this] { savePackageButton->setEnabled(true); });

    if (!makePackage())
        return;
    if (!m_context.messages().confirm(this, QStringLiteral("디스켓을 드라이브에 넣으시고 확인을 누르십시오!"),
                                      kSaveTitle, MsgIcon::None))
        return; // the package files stay where they are
    const QString target = packageTarget();
    if (target.isEmpty())
        return;
    savePackageTo(target);
}

void MainWindow::buildPackage()
{
    makePackage();
}

bool MainWindow::makePackage()
{
    WaitCursor wait;
    m_context.packageFolder = QDir(m_context.userFolder).filePath(QStringLiteral("temp"));

    // The license is read afresh: an empty pharmacy table gives an empty license, which the
    // build refuses like any other license that is not five digits.
    m_license.clear();
    if (m_context.pharmacy) {
        if (const Status reread = m_context.pharmacy->requery(); !reread) {
            m_context.messages().inform(this,
                                        failureText(QStringLiteral("약국정보를 읽을 수 없습니다."), reread.detail()),
                                        QString(), MsgIcon::Warning);
            return false;
        }
        if (!m_context.pharmacy->isEmpty()) {
            m_context.pharmacy->moveFirst();
            m_license = m_context.pharmacy->text(QStringLiteral("license"));
        }
    }
    m_context.packageFileName = QLatin1Char('/') + packageArchiveName(m_license);

    PackageInput in;
    in.workingDatabase = m_context.database ? QFileInfo(m_context.database->path()).absoluteFilePath()
                                            : QDir(m_context.dataFolder).filePath(QLatin1String(kWorkingDatabaseFile));
    in.templateFile = QDir(m_context.dataFolder).filePath(QLatin1String(kTemplateFile));
    in.dataFolder = m_context.dataFolder;
    in.packageDir = m_context.packageFolder;
    in.license = m_license;
    const Result<PackageFiles> built = buildPackageFiles(in);
    if (!built) {
        m_context.messages().inform(this, built.message(), QString(), MsgIcon::Warning);
        return false;
    }
    return true;
}

QString MainWindow::packageTarget()
{
    // The first two removable drives play the diskette drives a: and b:; a drive that is gone
    // (its mount point no longer a folder) is passed over.
    const QStringList drives = m_context.drives().mountPoints();
    for (int i = 0; i < drives.size() && i < 2; ++i) {
        if (QFileInfo(drives.at(i)).isDir())
            return QDir(drives.at(i)).filePath(packageArchiveName(m_license));
    }
    m_context.messages().inform(this, QStringLiteral("플로피 드라이브가 없습니다!"), QString(), MsgIcon::None);

    // Without a removable drive the archive can still be kept in a folder and sent another way.
    if (!m_context.messages().ask(this, QStringLiteral("다른 폴더에 저장하시겠습니까?"), kSaveTitle, true))
        return QString();
    // The dialog opens in the home folder on the archive's own name.
    const QString proposed = QDir::home().filePath(packageArchiveName(m_license));
    QString name = m_context.fileDialogs().saveFileName(this, kSaveTitle, {QStringLiteral("압축 파일 (*.ZIP *.zip)")},
                                                        nullptr, proposed);
    if (name.isEmpty())
        return QString();
    // Always a zip name, so that the choice can never overwrite a database. The dialog asked
    // about the name it gave; a name made here is asked about here.
    if (QFileInfo(name).suffix().compare(QLatin1String("zip"), Qt::CaseInsensitive) != 0) {
        name += QStringLiteral(".ZIP");
        if (QFileInfo(name).isDir()) {
            m_context.messages().inform(this, failureText(FailedTask::PackageCopy, systemFailure(name, EISDIR)),
                                        QString(), MsgIcon::Warning);
            return QString();
        }
        if (QFileInfo::exists(name)
            && !m_context.messages().ask(
                this, QStringLiteral("%1 파일이 이미 있습니다.\n바꾸시겠습니까?").arg(QDir::toNativeSeparators(name)),
                kSaveTitle, false))
            return QString();
    }
    return name;
}

void MainWindow::savePackageTo(const QString &target)
{
    const QString source = m_context.packageFolder + m_context.packageFileName;
    Status copied;
    {
        WaitCursor wait;
        CopyOptions options;
        options.timeLimitMs = kCopyTimeLimitMs;
        // The window repaints while the copy runs but takes no input: the command stays one.
        options.keepAlive = [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };
        copied = copyVerified(source, target, options);
    }
    if (!showFailure(m_context.messages(), this, copied, MsgIcon::None))
        return; // the working files stay for another try
    m_context.messages().inform(this, QStringLiteral("저장완료!"), QString(), MsgIcon::None);

    const QString targetPath = QFileInfo(target).absoluteFilePath();
    for (const QString &file : {source, QDir(m_context.dataFolder).filePath(packageDatabaseName(m_license))}) {
        if (QFileInfo(file).absoluteFilePath() == targetPath || !QFileInfo::exists(file))
            continue; // never remove the copy just made
        QFile f(file);
        if (!f.remove()) {
            m_context.messages().inform(this,
                                        failureText(QStringLiteral("작업 파일을 지우지 못했습니다."),
                                                    file + QStringLiteral(": ") + f.errorString()),
                                        QString(), MsgIcon::None);
            return;
        }
    }
}
