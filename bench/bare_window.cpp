// The anchor of the start-up: a bare Qt window that shows one Hangul label and ends once it has
// been painted.
#include <QApplication>
#include <QLabel>
#include <QTimer>

namespace {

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

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("재고의약품 현황"));
    QuitAfterPaint quit;
    label.installEventFilter(&quit);
    label.show();
    return QApplication::exec();
}
