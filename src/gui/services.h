#pragma once
// Services that tests replace: message boxes, file dialogs and the removable drives. The real
// implementations are installed by default; a test installs its double with the setters.
#include <QString>
#include <QStringList>

class QWidget;
class RemovableDrives;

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
};

class FileDialogService
{
public:
    virtual ~FileDialogService() = default;
    // The chosen file name, or an empty text when the user cancelled. `filters` are Qt name
    // filters ("excel(*.xls)"); `selectedFilter` receives the one chosen.
    virtual QString saveFileName(QWidget *parent, const QString &title, const QStringList &filters,
                                 QString *selectedFilter = nullptr)
        = 0;
    // The existing file chosen to read, or an empty text when the user cancelled.
    virtual QString openFileName(QWidget *parent, const QString &title, const QStringList &filters) = 0;
};

// The program's own title, carried by every message box that has no title of its own.
QString ApplicationTitle();

MessageService &Messages();
void SetMessages(MessageService *service); // nullptr restores the real one
FileDialogService &FileDialogs();
void SetFileDialogs(FileDialogService *service);
RemovableDrives &Drives();
void SetDrives(RemovableDrives *drives);
