// The result type: a value or a failure, and the failure's text for a message box.
#include "core/common/result.h"

#include <QTest>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

class TestResult : public QObject
{
    Q_OBJECT
private slots:
    void valueAndFailure()
    {
        const Result<int> good(7);
        QVERIFY(good.ok());
        QCOMPARE(good.value(), 7);
        QVERIFY(good.message().isEmpty());

        const Result<int> bad(Failure {QStringLiteral("저장하지 못했습니다."), QStringLiteral("disk full")});
        QVERIFY(!bad.ok());
        QVERIFY(!bad);
        QCOMPARE(bad.message(), QStringLiteral("저장하지 못했습니다."));
        QCOMPARE(bad.detail(), QStringLiteral("disk full"));

        const Status done;
        QVERIFY(done.ok());
        const Status failed(Failure {QStringLiteral("지우지 못했습니다."), {}});
        QVERIFY(!failed.ok());
        QCOMPARE(failed.message(), QStringLiteral("지우지 못했습니다."));
    }

    void valueOfAFailureStops()
    {
        // Asked for the value it does not have, a failed result stops the program at once (in a
        // child process here), instead of handing on a value that is not there.
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            std::signal(SIGABRT, SIG_DFL);
            const Result<QString> bad(Failure {QStringLiteral("읽지 못했습니다."), {}});
            const QString value = bad.value();
            _exit(value.isEmpty() ? 0 : 1); // not reached
        }
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY2(WIFSIGNALED(status), "the child ended normally");
        QCOMPARE(WTERMSIG(status), SIGABRT);
    }

    void text_data()
    // clang-format off
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("text");
        QTest::newRow("message alone") << QStringLiteral("실패") << QString() << QStringLiteral("실패");
        QTest::newRow("detail on its own line") << QStringLiteral("실패") << QStringLiteral("locked") << QStringLiteral("실패\n(locked)");
        QTest::newRow("detail already in the message") << QStringLiteral("실패\n(locked)") << QStringLiteral("locked") << QStringLiteral("실패\n(locked)");
    }
    // clang-format on
    void text()
    {
        QFETCH(QString, message);
        QFETCH(QString, detail);
        QFETCH(QString, text);
        QCOMPARE((Failure {message, detail}.text()), text);
    }
};

QTEST_GUILESS_MAIN(TestResult)
#include "tst_result.moc"
