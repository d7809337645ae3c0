/*
 * Lays out a fixed-size progress window and repaints it from inside a running job. The one shared
 * window is made on demand as a child of the main window, and callers push percentages into it.
 */
#include "Form5.h"

#include "Form1.h"
#include "uihelpers.h"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>

Form5::Form5(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form5"));
    // CustomizeWindowHint drops the default title-bar buttons and only the title is put back, so
    // the bar offers no close button during the work.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(Tw(4680), Tw(1290));

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(FontGulim(9.75));
    Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    PlaceTw(Label1, 1500, 240, 615, 255);

    Label2 = new QLabel(QStringLiteral("% 완료!"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setFont(FontGulim(9.75));
    PlaceTw(Label2, 2100, 240, 1200, 255);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    PlaceTw(ProgressBar1, 180, 720, 4215, 435);
}

void Form5::ShowPercent(double percent)
{
    // The cast drops the fraction: 45.9 is shown as " 45", and 100 only once it is reached.
    Label1->setText(QStringLiteral(" ") + QString::number(static_cast<int>(percent)));
    Label1->repaint();
    repaint();
}

void Form5::ShowProgress(double percent)
{
    ProgressBar1->setValue(static_cast<int>(percent));
    ShowPercent(percent);
}

Form5 &ProgressWindow()
{
    // The main window may delete its child; QPointer then turns null and the next call makes a new
    // window instead of using a dangling pointer.
    static QPointer<Form5> window;
    if (!window)
        window = new Form5(Form1::instance());
    return *window;
}
