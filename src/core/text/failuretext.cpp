/*
 * Turns the raw error text of the engine or the system into the message shown to the user. The
 * text is searched for known phrases to find a cause, the cause picks a remedy sentence, and
 * failureText joins the sentence of what failed, the remedy and the raw text. Nothing but the
 * wording links an error to its cause, so a reworded message falls to FailureCause::Other and its
 * general advice.
 */
#include "core/text/failuretext.h"

#include <QList>

#include <cerrno>
#include <cstring>

namespace {

// The wording follows the locale in force at the call. The result is copied into a QString at
// once, since strerror may reuse its buffer.
QString systemText(int errorNumber)
{
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}

bool containsAny(const QString &text, const QList<QString> &needles)
{
    // An empty phrase is skipped because contains() finds it in every text, and the first rule
    // holding one would then match everything.
    for (const QString &n : needles) {
        if (!n.isEmpty() && text.contains(n, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// Looks for precomposed syllables only; separate jamo do not count.
bool containsHangul(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3)
            return true;
    }
    return false;
}

} // namespace

FailureCause causeOfFailure(const QString &original)
{
    // The engine's texts are English; the system's follow the user's language, so they are
    // recognised both as the system words them now and in English.
    struct Rule {
        FailureCause cause;
        QList<QString> texts;
    };
    // The order matters, as the first matching rule wins: a text with both "unable to open
    // database file" and "No such file or directory" is ReadOnly, not NotFound. The list is built
    // anew on each call, so the systemText entries keep to the current locale.
    const Rule rules[] = {
        {FailureCause::IsAFolder, {systemText(EISDIR), QStringLiteral("Is a directory"), QStringLiteral("폴더입니다")}},
        {FailureCause::Locked,
         {QStringLiteral("database is locked"), QStringLiteral("database table is locked"),
          QStringLiteral("database schema is locked"), systemText(ETXTBSY), systemText(EBUSY)}},
        {FailureCause::DiskFull,
         {QStringLiteral("database or disk is full"), systemText(ENOSPC), QStringLiteral("No space left on device"),
          systemText(EDQUOT), QStringLiteral("Disk quota exceeded"), systemText(EFBIG),
          QStringLiteral("File too large")}},
        {FailureCause::ReadOnly,
         {QStringLiteral("readonly database"), QStringLiteral("read-only"),
          QStringLiteral("unable to open database file"), systemText(EROFS), QStringLiteral("Read-only file system"),
          systemText(EACCES), QStringLiteral("Permission denied"), systemText(EPERM),
          QStringLiteral("Operation not permitted")}},
        {FailureCause::MissingTable, {QStringLiteral("no such table"), QStringLiteral("no such index")}},
        {FailureCause::MissingColumn, {QStringLiteral("no such column"), QStringLiteral("has no column named")}},
        {FailureCause::NotADatabase,
         {QStringLiteral("not a database"), QStringLiteral("disk image is malformed"),
          QStringLiteral("file is encrypted")}},
        {FailureCause::NotFound,
         {systemText(ENOENT), QStringLiteral("No such file or directory"), QStringLiteral("찾을 수 없습니다")}},
    };
    for (const Rule &r : rules) {
        if (containsAny(original, r.texts))
            return r.cause;
    }
    return FailureCause::Other;
}

// The switch has no default, so a new task needs its own case here; without one it gets the empty
// string at the end.
QString taskFailedSentence(FailedTask task)
{
    switch (task) {
    case FailedTask::Start:
        return QStringLiteral("데이터베이스를 열 수 없습니다.");
    case FailedTask::Save:
        return QStringLiteral("자료를 저장하지 못했습니다.");
    case FailedTask::Delete:
        return QStringLiteral("자료를 지우지 못했습니다.");
    case FailedTask::Read:
        return QStringLiteral("자료를 읽지 못했습니다.");
    case FailedTask::Package:
        return QStringLiteral("제출 파일을 만들지 못했습니다.");
    case FailedTask::PackageCopy:
        return QStringLiteral("제출 파일을 저장하지 못했습니다.");
    case FailedTask::Export:
        return QStringLiteral("Excel 파일로 저장하지 못했습니다.");
    case FailedTask::Backup:
        return QStringLiteral("자료를 백업하지 못했습니다.");
    case FailedTask::Print:
        return QStringLiteral("인쇄하지 못했습니다.");
    }
    return QString();
}

QString remedySentence(FailureCause cause)
{
    switch (cause) {
    case FailureCause::Locked:
        return QStringLiteral("다른 프로그램이 자료 파일을 쓰고 있는지 확인하십시오.");
    case FailureCause::ReadOnly:
        return QStringLiteral("파일이나 폴더가 읽기 전용인지, 쓸 권한이 있는지 확인하십시오.");
    case FailureCause::DiskFull:
        return QStringLiteral("디스크가 가득 찼습니다. 필요 없는 파일을 지워 빈 공간을 만든 뒤 다시 하십시오.");
    case FailureCause::MissingTable:
        return QStringLiteral("자료 파일에 필요한 표가 없습니다. 백업해 둔 자료 파일로 바꾸십시오.");
    case FailureCause::MissingColumn:
        return QStringLiteral("자료 파일의 표에 필요한 열이 없습니다. 다른 판의 프로그램이 만들었거나 손상된 "
                              "파일입니다. 백업해 둔 자료 파일로 바꾸십시오.");
    case FailureCause::NotADatabase:
        return QStringLiteral(
            "자료 파일이 손상되었거나 데이터베이스 파일이 아닙니다. 백업해 둔 자료 파일로 바꾸십시오.");
    case FailureCause::IsAFolder:
        return QStringLiteral("파일이 있어야 할 자리에 같은 이름의 폴더가 있습니다. 그 폴더를 옮기거나 이름을 "
                              "바꾸십시오.");
    case FailureCause::NotFound:
        return QStringLiteral("파일이나 폴더가 있는지 확인하십시오.");
    // Leaves the switch for the general advice below.
    case FailureCause::Other:
        break;
    }
    return QStringLiteral("다시 해 보시고, 같은 일이 되풀이되면 아래 내용을 알려 주십시오.");
}

// With "자료를 저장하지 못했습니다." and "database is locked" the cause is Locked, so the remedy about other
// programs follows on the same line and "(database is locked)" on the next. A blank original
// leaves the brackets out.
QString failureText(const QString &whatFailed, const QString &original)
{
    QString detail = original.trimmed();
    // Pairs go first; replacing \n alone would leave the \r behind and give a stray character
    // before the space.
    detail.replace(QLatin1String("\r\n"), QLatin1String(" "));
    detail.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const FailureCause cause = causeOfFailure(original);
    QString text = whatFailed;
    // The program's own Korean account of a fault says enough; the general advice is for the
    // texts of the engine and the system that the user may not read.
    if (cause != FailureCause::Other || !containsHangul(detail))
        text += QLatin1Char(' ') + remedySentence(cause);
    if (!detail.isEmpty())
        text += QStringLiteral("\n(") + detail + QLatin1Char(')');
    return text;
}

// The QString argument selects the other overload, which does the work.
QString failureText(FailedTask task, const QString &original)
{
    return failureText(taskFailedSentence(task), original);
}

// The remedy still depends on the original text: "Permission denied" adds the advice on write
// permission.
QString readOnlyFolderText(const QString &original)
{
    return failureText(QStringLiteral("자료 폴더에 쓸 수 없어 읽기 전용으로 엽니다. 자료를 볼 수는 있지만 저장할 수는 "
                                      "없습니다."),
                       original);
}

// The description comes from the same systemText that causeOfFailure searches with, so the result
// can be handed to failureText as the original: ENOSPC, for example, is recognised as DiskFull in
// whatever language the system words it.
QString systemFailure(const QString &path, int errorNumber)
{
    return path + QStringLiteral(": ") + systemText(errorNumber);
}
