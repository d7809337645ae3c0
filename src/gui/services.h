#pragma once
// Services that tests replace: message boxes and file dialogs. The application context
// (appcontext.h) holds the real ones and hands them to the windows; a test installs its double in
// the context it made.
#include "core/common/result.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <memory>

class QWidget;

enum class MsgIcon { None, Information, Warning, Question, Critical };

class MessageService
{
public:
    virtual ~MessageService() = default;
    // A message with an OK button only. An empty title gives the program's own title.
    virtual void inform(QWidget *parent, const QString &text, const QString &title = QString(),
                        MsgIcon icon = MsgIcon::Information)
        = 0;
    // A question with Yes and No and a question icon; true for Yes.
    virtual bool ask(QWidget *parent, const QString &text, const QString &title, bool yesIsDefault) = 0;
    // OK and Cancel; true for OK.
    virtual bool confirm(QWidget *parent, const QString &text, const QString &title, MsgIcon icon = MsgIcon::None) = 0;
    // A message that nobody may be there to answer (a problem of the start): it closes by itself
    // after `closeAfterMs`, and a platform that shows nothing to anyone does not show it at all.
    // A service without a way of its own tells it as any other message.
    virtual void notify(QWidget *parent, const QString &text, MsgIcon icon, int closeAfterMs)
    {
        Q_UNUSED(closeAfterMs);
        inform(parent, text, QString(), icon);
    }
};

class FileDialogService
{
public:
    virtual ~FileDialogService() = default;
    // The chosen file name, or an empty text when the user cancelled. `filters` are Qt name
    // filters ("excel(*.xls)"); `selectedFilter` receives the one chosen; `proposedPath`, when
    // given, is the folder and name that the dialog opens with. The dialog asks before it gives
    // the name of a file that exists.
    virtual QString saveFileName(QWidget *parent, const QString &title, const QStringList &filters,
                                 QString *selectedFilter = nullptr, const QString &proposedPath = QString())
        = 0;
    // The existing file chosen to read, or an empty text when the user cancelled.
    virtual QString openFileName(QWidget *parent, const QString &title, const QStringList &filters) = 0;
};

// The program's own title, carried by every message box that has no title of its own.
QString applicationTitle();

// The real services: message boxes and the system's file dialogs.
std::unique_ptr<MessageService> newMessageBoxes();
std::unique_ptr<FileDialogService> newSystemFileDialogs();

// Shows the message of a failed task (a warning unless told otherwise) through `messages`; gives
// whether the task succeeded. A task that succeeded shows nothing.
bool showFailure(MessageService &messages, QWidget *parent, const Status &status, MsgIcon icon = MsgIcon::Warning);
