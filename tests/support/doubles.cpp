/*
 * Stands in for message boxes, file dialogs and the printer choice, so that tests run without a
 * person at the screen. The recording doubles note what they were called with and answer from
 * queues that the test fills beforehand, falling back to No or a cancelled dialog when a queue is
 * empty. The strict variant records through its base class first and then checks each call against
 * the announced ones, in order, failing the test on a difference.
 */
#include "support/doubles.h"

#include <QPrinter>
#include <QTest>

bool PdfPrinters::choosePrinter(QWidget *, QPrinter &printer)
{
    // Counted before the file is looked at, so cancelled choices count too.
    ++calls;
    if (file.isEmpty())
        return false;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    return true;
}

void RecordingMessages::inform(QWidget *, const QString &text, const QString &title, MsgIcon icon)
{
    shown.append({QStringLiteral("inform"), text, title, false, icon});
}

bool RecordingMessages::ask(QWidget *, const QString &text, const QString &title, bool yesIsDefault)
{
    shown.append({QStringLiteral("ask"), text, title, yesIsDefault, MsgIcon::Question});
    return answers.isEmpty() ? false : answers.takeFirst();
}

bool RecordingMessages::confirm(QWidget *, const QString &text, const QString &title, MsgIcon icon)
{
    shown.append({QStringLiteral("confirm"), text, title, false, icon});
    return answers.isEmpty() ? false : answers.takeFirst();
}

QStringList RecordingMessages::texts() const
{
    QStringList t;
    for (const ShownMessage &m : shown)
        t << m.text;
    return t;
}

QString ScriptedFileDialogs::saveFileName(QWidget *, const QString &title, const QStringList &filters,
                                          QString *selectedFilter, const QString &proposedPath)
{
    lastTitle = title;
    lastProposed = proposedPath;
    lastFilters = filters;
    const QString name = names.isEmpty() ? QString() : names.takeFirst();
    // The filter follows the queued name: with two filters, "a.xlsx" reports the second and other
    // names the first. value(0) gives an empty text for an empty list, where at(0) would assert. A
    // caller that passes no selectedFilter gets just the name.
    if (selectedFilter)
        *selectedFilter
            = name.endsWith(QStringLiteral(".xlsx")) && filters.size() > 1 ? filters.at(1) : filters.value(0);
    return name;
}

QString ScriptedFileDialogs::openFileName(QWidget *, const QString &title, const QStringList &filters)
{
    lastTitle = title;
    lastFilters = filters;
    return names.isEmpty() ? QString() : names.takeFirst();
}

StrictMessages::~StrictMessages()
{
    if (QTest::currentTestFailed())
        return; // the first failure tells; what did not come after it follows from it
    // qFail records a failure and carries on, so every leftover is reported; the QFAIL macro would
    // return after the first.
    for (const Expected &e : std::as_const(m_expected))
        QTest::qFail(qPrintable(QStringLiteral("%1 announced but never shown: %2")
                                    .arg(e.question ? QStringLiteral("question") : QStringLiteral("message"), e.text)),
                     __FILE__, __LINE__);
}

StrictMessages &StrictMessages::expectMessage(const QString &text)
{
    m_expected.append({false, text, false});
    return *this;
}

StrictMessages &StrictMessages::expectQuestion(const QString &text, bool answer)
{
    m_expected.append({true, text, answer});
    return *this;
}

// Uses up the front announcement and gives its answer. Failures are recorded with qFail, which
// does not leave the function, so a dialog under test still gets an answer: false, as if No or
// Cancel had been chosen.
bool StrictMessages::take(bool question, const QString &text)
{
    const QString kind = question ? QStringLiteral("question") : QStringLiteral("message");
    if (m_expected.isEmpty()) {
        QTest::qFail(qPrintable(QStringLiteral("unexpected %1: %2").arg(kind, text)), __FILE__, __LINE__);
        return false;
    }
    // Taken off even when it does not match, so the next call is compared with the following
    // announcement.
    const Expected next = m_expected.takeFirst();
    if (next.question != question || !text.contains(next.text)) {
        QTest::qFail(
            qPrintable(QStringLiteral("%1 \"%2\" shown where %3 \"%4\" was expected")
                           .arg(kind, text, next.question ? QStringLiteral("a question") : QStringLiteral("a message"),
                                next.text)),
            __FILE__, __LINE__);
        return false;
    }
    return next.answer;
}

void StrictMessages::inform(QWidget *parent, const QString &text, const QString &title, MsgIcon icon)
{
    RecordingMessages::inform(parent, text, title, icon);
    take(false, text);
}

bool StrictMessages::ask(QWidget *parent, const QString &text, const QString &title, bool yesIsDefault)
{
    // The base class is called for its record alone; its answer is dropped, and the announced one
    // counts.
    RecordingMessages::ask(parent, text, title, yesIsDefault);
    return take(true, text);
}

bool StrictMessages::confirm(QWidget *parent, const QString &text, const QString &title, MsgIcon icon)
{
    RecordingMessages::confirm(parent, text, title, icon);
    return take(true, text);
}
