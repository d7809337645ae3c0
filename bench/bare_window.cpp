// The anchor of the start-up: a bare Qt window that shows one Hangul label and ends once it has
// been painted.
#include "quitafterpaint.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("재고의약품 현황"));
    QuitAfterPaint quit;
    label.installEventFilter(&quit);
    label.show();
    return QApplication::exec();
}
