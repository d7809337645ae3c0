/*
 * Checks how an error text becomes a message for the user. causeOfFailure looks for known wording
 * of the database engine, the system or the program itself and gives a FailureCause; failureText
 * then joins the sentence for the failed task, the advice for that cause and the original text in
 * brackets. Two data tables feed causes and messageForm. The last test walks both enums to find a
 * value whose sentence is unfinished or shared with another. The tests keep no common state.
 */
#include "core/text/failuretext.h"

#include <QSet>
#include <QTest>

#include <cerrno>
#include <cstring>

// Makes the enum known to Qt's meta type system, so that it can be a column of a test table and be
// read back with QFETCH.
Q_DECLARE_METATYPE(FailureCause)
Q_DECLARE_METATYPE(FailedTask)

class TestFailureText : public QObject
{
    Q_OBJECT
private slots:
    void causes_data();
    void causes();
    void messageForm_data();
    void messageForm();
    void everyTaskAndCauseHasASentence();
};

void TestFailureText::causes_data()
{
    QTest::addColumn<QString>("original");
    QTest::addColumn<FailureCause>("cause");
    // Puts a path before the system's text, so the cause has to be found inside a longer text and
    // not by comparing the whole.
    const auto system
        = [](int e) { return QStringLiteral("/data/st_drug.mdb: ") + QString::fromLocal8Bit(std::strerror(e)); };
    // The engine's texts.
    // clang-format off
    QTest::newRow("locked") << "database is locked" << FailureCause::Locked;
    QTest::newRow("table locked") << "database table is locked" << FailureCause::Locked;
    QTest::newRow("read-only database") << "attempt to write a readonly database" << FailureCause::ReadOnly;
    // A file that cannot be opened counts as ReadOnly, whose advice tells the user to look at the
    // permissions.
    QTest::newRow("cannot open") << "unable to open database file" << FailureCause::ReadOnly;
    QTest::newRow("engine disk full") << "database or disk is full" << FailureCause::DiskFull;
    QTest::newRow("missing table") << "no such table: SplData" << FailureCause::MissingTable;
    // A lacking index shares the cause of a lacking table.
    QTest::newRow("missing index") << "no such index: drugcode" << FailureCause::MissingTable;
    QTest::newRow("missing column") << "no such column: tmName" << FailureCause::MissingColumn;
    // This text names a table as well, yet the cause has to be the column; a test for the word
    // table alone would choose wrongly.
    QTest::newRow("column missing on insert") << "table St_Drug has no column named tmType" << FailureCause::MissingColumn;
    QTest::newRow("not a database") << "file is not a database" << FailureCause::NotADatabase;
    QTest::newRow("malformed") << "database disk image is malformed" << FailureCause::NotADatabase;
    // The system's texts, in the words of the running system and in English.
    QTest::newRow("read-only file system") << system(EROFS) << FailureCause::ReadOnly;
    QTest::newRow("permission") << system(EACCES) << FailureCause::ReadOnly;
    QTest::newRow("Permission denied") << "x: Permission denied" << FailureCause::ReadOnly;
    QTest::newRow("no space") << system(ENOSPC) << FailureCause::DiskFull;
    QTest::newRow("No space left on device") << "No space left on device" << FailureCause::DiskFull;
    // A used-up quota gets the advice for a full disk, even if the disk itself still has room.
    QTest::newRow("quota") << system(EDQUOT) << FailureCause::DiskFull;
    QTest::newRow("is a folder") << system(EISDIR) << FailureCause::IsAFolder;
    QTest::newRow("folder, the program's words") << "'/data/st_drug.mdb'은(는) 파일이 아니라 폴더입니다." << FailureCause::IsAFolder;
    QTest::newRow("missing file") << system(ENOENT) << FailureCause::NotFound;
    QTest::newRow("missing file, the program's words") << "'/data/st_drug.mdb' 파일을 찾을 수 없습니다." << FailureCause::NotFound;
    // The first line tells only that writing failed. The cause stands in the second, so the search
    // must not stop at the line break.
    QTest::newRow("a Korean line before the system's") << "'/media/usb/01234.ZIP' 파일을 쓸 수 없습니다.\nNo space left on device" << FailureCause::DiskFull;
    QTest::newRow("anything else") << "disk I/O error" << FailureCause::Other;
    // Without a text there is nothing to recognise, and the cause falls back to Other.
    QTest::newRow("empty") << "" << FailureCause::Other;
    // clang-format on
}

void TestFailureText::causes()
{
    QFETCH(QString, original);
    QFETCH(FailureCause, cause);
    QCOMPARE(causeOfFailure(original), cause);
}

void TestFailureText::messageForm_data()
{
    QTest::addColumn<FailedTask>("task");
    QTest::addColumn<QString>("original");
    QTest::addColumn<QString>("expected");
    // clang-format off
    QTest::newRow("save, locked") << FailedTask::Save << "database is locked" << "자료를 저장하지 못했습니다. 다른 프로그램이 자료 파일을 쓰고 있는지 " "확인하십시오.\n(database is locked)";
    // The expected text is the task's sentence, the advice, a line break and the original in
    // brackets. Adjacent literals are joined into one string.
    QTest::newRow("start, not a database") << FailedTask::Start << "file is not a database" << "데이터베이스를 열 수 없습니다. 자료 파일이 손상되었거나 데이터베이스 파일이 아닙니다. 백업해 둔 자료 " "파일로 바꾸십시오.\n(file is not a database)";
    QTest::newRow("read, missing table") << FailedTask::Read << "no such table: SplData" << "자료를 읽지 못했습니다. 자료 파일에 필요한 표가 없습니다. 백업해 둔 자료 파일로 바꾸십시오.\n(no such " "table: SplData)";
    // An unknown text gets the advice to pass on what stands below it, which is the bracketed
    // original.
    QTest::newRow("delete, unknown engine text") << FailedTask::Delete << "disk I/O error" << "자료를 지우지 못했습니다. 다시 해 보시고, 같은 일이 되풀이되면 아래 내용을 알려 주십시오.\n(disk I/O " "error)";
    // The line break within the original becomes a blank and the one at its end is dropped. The
    // advice comes from the second line, which means ReadOnly.
    QTest::newRow("copy, two lines become one in brackets") << FailedTask::PackageCopy << "'/m/01234.ZIP' 파일을 쓸 수 없습니다.\nRead-only file system\n" << "제출 파일을 저장하지 못했습니다. 파일이나 폴더가 읽기 전용인지, 쓸 권한이 있는지 확인하십시오.\n('/m/" "01234.ZIP' 파일을 쓸 수 없습니다. Read-only file system)";
    QTest::newRow("save, table lacks a column") << FailedTask::Save << "table St_Drug has no column named tmType Unable to execute statement" << "자료를 저장하지 못했습니다. 자료 파일의 표에 필요한 열이 없습니다. 다른 판의 프로그램이 만들었거나 손상된 파일입니다. 백업해 둔 자료 파일로 바꾸십시오.\n(table St_Drug has no column named tmType Unable to execute statement)";
    QTest::newRow("backup, disk full") << FailedTask::Backup << "database or disk is full" << "자료를 백업하지 못했습니다. 디스크가 가득 찼습니다. 필요 없는 파일을 지워 빈 공간을 만든 뒤 다시 하십시오.\n(database or disk is full)";
    // The program's own Korean account needs no general advice before it.
    QTest::newRow("export, the program's own account") << FailedTask::Export << "폴더 /x이(가) 없습니다." << "Excel 파일로 저장하지 못했습니다.\n(폴더 /x이(가) 없습니다.)";
    // An empty original leaves out the brackets and the line break before them, but the advice for
    // Other stays.
    QTest::newRow("nothing to bracket") << FailedTask::Print << "" << "인쇄하지 못했습니다. 다시 해 보시고, 같은 일이 되풀이되면 아래 내용을 " "알려 주십시오.";
    // clang-format on
}

void TestFailureText::messageForm()
{
    QFETCH(FailedTask, task);
    QFETCH(QString, original);
    QFETCH(QString, expected);
    QCOMPARE(failureText(task, original), expected);
}

// Counts from 0 to the last enumerator, so Print and Other must stay last and the values must have
// no gaps. An enumerator added behind them would not be visited.
void TestFailureText::everyTaskAndCauseHasASentence()
{
    QSet<QString> sentences;
    for (int t = 0; t <= static_cast<int>(FailedTask::Print); ++t) {
        const QString s = taskFailedSentence(static_cast<FailedTask>(t));
        QVERIFY(s.endsWith(QLatin1Char('.')));
        sentences.insert(s);
    }
    // A set keeps equal sentences once. Its size reaches the number of values, which is the last
    // value plus one, only if no two tasks share a sentence.
    QCOMPARE(sentences.size(), static_cast<int>(FailedTask::Print) + 1);
    // Without this the task sentences would be counted among the remedies.
    sentences.clear();
    for (int c = 0; c <= static_cast<int>(FailureCause::Other); ++c) {
        const QString s = remedySentence(static_cast<FailureCause>(c));
        QVERIFY(s.endsWith(QLatin1Char('.')));
        sentences.insert(s);
    }
    QCOMPARE(sentences.size(), static_cast<int>(FailureCause::Other) + 1);
    QVERIFY(readOnlyFolderText(QStringLiteral("/data: Read-only file system"))
                .startsWith(QStringLiteral("자료 폴더에 쓸 수 없어")));
}

QTEST_GUILESS_MAIN(TestFailureText)
#include "tst_failuretext.moc"
