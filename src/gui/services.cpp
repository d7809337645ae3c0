/*
 * Implements the message and file dialog services with modal Qt dialogs. Callers obtain them as
 * interfaces from the two factory functions; each call builds its dialog, waits for the answer and
 * returns it, so nothing is kept between calls. showFailure works through whichever service it is
 * given.
 */
#include "gui/services.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>

namespace {

// There is no default case, so a compiler can warn when a new MsgIcon value is not handled; None
// ends up as NoIcon.
QMessageBox::Icon toIcon(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::Information:
        return QMessageBox::Information;
    case MsgIcon::Warning:
        return QMessageBox::Warning;
    case MsgIcon::Question:
        return QMessageBox::Question;
    case MsgIcon::Critical:
        return QMessageBox::Critical;
    case MsgIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// Without a parent the box belongs to the active window, so that it opens in front of it. That may
// be null as well, and the box is then a window of its own.
QWidget *ownerOf(QWidget *parent)
{
    return parent ? parent : QApplication::activeWindow();
}

// The platforms that draw into memory only (the tests' and the headless runs'): a box there
// would wait for an answer that nobody can give.
bool showsNothing()
{
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

class BoxMessages : public MessageService
{
public:
    void notify(QWidget *parent, const QString &text, MsgIcon icon, int closeAfterMs) override
    {
        if (showsNothing())
            return;
        QMessageBox box(toIcon(icon), applicationTitle(), text, QMessageBox::Ok, ownerOf(parent));
        // The timer fires inside the event loop that exec runs. The box is its context object, so
        // if the user answers earlier and the box is destroyed, the pending call is dropped.
        QTimer::singleShot(closeAfterMs, &box, &QMessageBox::accept);
        box.exec();
    }
    void inform(QWidget *parent, const QString &text, const QString &title, MsgIcon icon) override
    {
        QMessageBox box(toIcon(icon), title.isEmpty() ? applicationTitle() : title, text, QMessageBox::Ok,
                        ownerOf(parent));
        box.exec();
    }
    bool ask(QWidget *parent, const QString &text, const QString &title, bool yesIsDefault) override
    {
        QMessageBox box(QMessageBox::Question, title.isEmpty() ? applicationTitle() : title, text,
                        QMessageBox::Yes | QMessageBox::No, ownerOf(parent));
        box.setDefaultButton(yesIsDefault ? QMessageBox::Yes : QMessageBox::No);
        // Escape or closing the box counts as No, so only a deliberate Yes gives true.
        return box.exec() == QMessageBox::Yes;
    }
    bool confirm(QWidget *parent, const QString &text, const QString &title, MsgIcon icon) override
    {
        QMessageBox box(toIcon(icon), title.isEmpty() ? applicationTitle() : title, text,
                        QMessageBox::Ok | QMessageBox::Cancel, ownerOf(parent));
        box.setDefaultButton(QMessageBox::Ok);
        return box.exec() == QMessageBox::Ok;
    }
};

class RealFileDialogs : public FileDialogService
{
public:
    QString saveFileName(QWidget *parent, const QString &title, const QStringList &filters, QString *selectedFilter,
                         const QString &proposedPath) override
    {
        // Starting from an empty local string means that the caller's text never preselects a
        // filter; it is output only.
        QString chosen;
        QString name = QFileDialog::getSaveFileName(ownerOf(parent), title, proposedPath,
                                                    filters.join(QStringLiteral(";;")), &chosen);
        // This is written after a cancelled dialog too, so callers should test the returned name
        // first.
        if (selectedFilter)
            *selectedFilter = chosen;
        return name;
    }
    QString openFileName(QWidget *parent, const QString &title, const QStringList &filters) override
    {
        return QFileDialog::getOpenFileName(ownerOf(parent), title, QString(), filters.join(QStringLiteral(";;")));
    }
};

} // namespace

QString applicationTitle()
{
    return QStringLiteral("재고의약품 현황");
}

std::unique_ptr<MessageService> newMessageBoxes()
{
    return std::make_unique<BoxMessages>();
}

std::unique_ptr<FileDialogService> newSystemFileDialogs()
{
    return std::make_unique<RealFileDialogs>();
}

bool showFailure(MessageService &messages, QWidget *parent, const Status &status, MsgIcon icon)
{
    if (status)
        return true;
    // The empty title makes BoxMessages fall back to applicationTitle.
    messages.inform(parent, status.message(), QString(), icon);
    return false;
}
