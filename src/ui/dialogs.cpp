/*
 * Supplies the program's dialogs through a replaceable Dialogs object. By default, a Qt-backed
 * implementation wraps message boxes, input and file dialogs. setDialogs can install another
 * implementation, which every caller of dialogs() then gets. The helpers here build on it: they
 * find a spreadsheet program on PATH, ask for a PDF save path in the export folder, show errors,
 * and handle a row a Query failed to store, offering a reread only on a conflict.
 */
#include "dialogs.h"

#include "data/filesafety.h"
#include "data/query.h"

#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace ui {
namespace {

QMessageBox::Icon qtIcon(Icon i)
{
    switch (i) {
    case Icon::None:
        return QMessageBox::NoIcon;
    case Icon::Information:
        return QMessageBox::Information;
    case Icon::Warning:
        return QMessageBox::Warning;
    case Icon::Question:
        return QMessageBox::Question;
    case Icon::Critical:
        return QMessageBox::Critical;
    }
    // Reached only when the value matches none of the enumerators, such as an integer cast to
    // Icon.
    return QMessageBox::NoIcon;
}

class QtDialogs : public Dialogs {
public:
    void message(QWidget* parent, const QString& caption, const QString& text, Icon icon) override
    {
        QMessageBox box(qtIcon(icon), caption, text, QMessageBox::Ok, parent);
        box.exec();
    }
    bool ask(QWidget* parent, const QString& caption, const QString& text, Icon icon) override
    {
        QMessageBox box(qtIcon(icon), caption, text, QMessageBox::Yes | QMessageBox::No, parent);
        box.setDefaultButton(QMessageBox::Yes);
        return box.exec() == QMessageBox::Yes;
    }
    std::optional<QString> getText(
        QWidget* parent, const QString& caption, const QString& prompt, const QString& initial) override
    {
        bool ok = false;
        const QString s = QInputDialog::getText(parent, caption, prompt, QLineEdit::Normal, initial, &ok);
        // Cancel gives nullopt, so an accepted empty string stays distinct from no answer.
        if (!ok)
            return std::nullopt;
        return s;
    }
    QStringList getOpenFileNames(
        QWidget* parent, const QString& caption, const QString& dir, const QString& filter) override
    {
        return QFileDialog::getOpenFileNames(parent, caption, dir, filter);
    }
    QString getOpenFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) override
    {
        return QFileDialog::getOpenFileName(parent, caption, dir, filter);
    }
    QString getSaveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) override
    {
        return QFileDialog::getSaveFileName(parent, caption, dir, filter);
    }
    QString getExistingDirectory(QWidget* parent, const QString& caption, const QString& dir) override
    {
        return QFileDialog::getExistingDirectory(parent, caption, dir);
    }
};

QtDialogs g_qt;
// Null until setDialogs installs a replacement; setDialogs(nullptr) falls back to g_qt.
Dialogs* g_current = nullptr;

} // namespace

Dialogs& dialogs()
{
    return g_current ? *g_current : g_qt;
}
void setDialogs(Dialogs* d)
{
    g_current = d;
}

QString spreadsheetProgram()
{
    // The list order sets precedence: libreoffice wins when several are installed; empty when none
    // is found.
    for (const QString& name : { u"libreoffice"_s, u"soffice"_s, u"localc"_s }) {
        const QString exe = QStandardPaths::findExecutable(name);
        if (!exe.isEmpty())
            return exe;
    }
    return {};
}

QString askPdfPath(QWidget* parent, const QString& programFolder, const QString& fileName)
{
    const QString folder = QDir(programFolder).filePath(u"导出"_s);
    // The dialog opens at this folder's path whether or not making it succeeded.
    data::makeFolder(folder);
    QString path
        = dialogs().getSaveFileName(parent, u"导出PDF"_s, QDir(folder).filePath(fileName), u"PDF 文件 (*.pdf)"_s);
    // The extension is added only when no case of it is present, so "a.PDF" stays and "a" becomes
    // "a.pdf"; a cancelled dialog's empty path stays empty.
    if (!path.isEmpty() && !path.endsWith(u".pdf"_s, Qt::CaseInsensitive))
        path += u".pdf"_s;
    return path;
}

void showError(QWidget* parent, const QString& text)
{
    dialogs().message(parent, u"错误"_s, text, Icon::Critical);
}

void tellNotStored(QWidget* parent, data::Query& rows, const QString& question)
{
    // Only a conflict offers a reread; any other failure is shown as a plain error.
    if (rows.lastErrorKind() != data::ErrorKind::Conflict) {
        showError(parent, rows.lastError());
        return;
    }
    // Answering No leaves the row and its pending input as they are.
    if (!dialogs().ask(parent, u"信息"_s, rows.lastError() + u"\n\n"_s + question + u"（选“否”保留您输入的内容）"_s,
            Icon::Warning))
        return;
    // Yes rereads the stored row, which by the question's wording gives up the input; a failed
    // reread is shown as an error.
    if (!rows.refreshRow())
        showError(parent, rows.lastError());
}

} // namespace ui
