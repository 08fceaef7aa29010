#pragma once
// Every message box, question, input box and file or folder chooser of the program
// goes through this one interface; tests install a scripted one.
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace data {
class Query;
}

namespace ui {

enum class Icon { None, Information, Warning, Question, Critical };

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // A message box with an OK button.
    virtual void message(QWidget* parent, const QString& caption, const QString& text, Icon icon) = 0;
    // Yes / No; true for Yes.
    virtual bool ask(QWidget* parent, const QString& caption, const QString& text, Icon icon = Icon::Question) = 0;
    // An input box; nothing on Cancel.
    virtual std::optional<QString> getText(
        QWidget* parent, const QString& caption, const QString& prompt, const QString& initial = {})
        = 0;
    // File-open dialog, several files allowed; empty on Cancel.
    virtual QStringList getOpenFileNames(
        QWidget* parent, const QString& caption, const QString& dir = {}, const QString& filter = {})
        = 0;
    virtual QString getOpenFileName(
        QWidget* parent, const QString& caption, const QString& dir = {}, const QString& filter = {})
        = 0;
    virtual QString getSaveFileName(
        QWidget* parent, const QString& caption, const QString& dir = {}, const QString& filter = {})
        = 0;
    virtual QString getExistingDirectory(QWidget* parent, const QString& caption, const QString& dir = {}) = 0;
};

// The dialogs in use (the Qt ones unless a test installed others).
Dialogs& dialogs();
// Installs `d` (not owned); nullptr restores the Qt dialogs.
void setDialogs(Dialogs* d);

// The general error box: a database or file error with its own text; the
// handler that got it stops there.
void showError(QWidget* parent, const QString& text);

// Why the edited row of `rows` was not stored. When another seat changed it since
// it was read, the user chooses: read it again (`question` asks it, naming the row)
// or keep the typed values; any other failure is an error box.
void tellNotStored(QWidget* parent, data::Query& rows, const QString& question);

// Where to write a PDF: the save dialog opened on `fileName` in the program
// folder's 导出 (made when missing), ".pdf" added when the user left it off; empty
// on Cancel.
QString askPdfPath(QWidget* parent, const QString& programFolder, const QString& fileName);

// The desktop's spreadsheet program (the first of libreoffice, soffice, localc on
// PATH): it opens exported workbooks and converts sheets for the import. Empty when
// none is installed.
QString spreadsheetProgram();

// Shorthands for the program's usual boxes.
inline void warn(QWidget* parent, const QString& caption, const QString& text)
{
    dialogs().message(parent, caption, text, Icon::Warning);
}

} // namespace ui
