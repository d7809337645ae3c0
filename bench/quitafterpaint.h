#pragma once
// Ends the event loop once the watched widget has been painted for the first time: the end of a
// start-up as the whole-process timings count it.
#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

class QuitAfterPaint : public QObject
{
public:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return false;
    }

private:
    bool m_seen = false;
};
