#pragma once
// The progress window of the report and the export: the percentage done and a progress bar.
// It has no behaviour of its own; the commands that show it drive it and repaint it.
#include <QDialog>

class QLabel;
class QProgressBar;

class Form5 : public QDialog
{
    Q_OBJECT
public:
    explicit Form5(QWidget *parent = nullptr);

    QLabel *Label1 = nullptr; // " 45"
    QLabel *Label2 = nullptr; // "% 완료!"
    QProgressBar *ProgressBar1 = nullptr; // 0 to 100

    // Label1 shows the whole-number part of the percentage after one space; repaints it and the
    // window at once (no other events are processed while the work runs).
    void ShowPercent(double percent);
    // ShowPercent and the bar at the percentage.
    void ShowProgress(double percent);
};

// The progress window, created at its first showing and then only hidden and shown.
Form5 &ProgressWindow();
