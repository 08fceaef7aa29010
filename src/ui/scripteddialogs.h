/*
 * Stands in for the Qt dialogs while it exists: the constructor installs it through setDialogs,
 * and the destructor puts the Qt dialogs back. Each call appends a Shown record, and its answer is
 * dequeued from the queue of that kind. An empty queue behaves like Cancel or No.
 */
#pragma once
// Dialogs for tests: records what was shown and answers from queues.
#include "dialogs.h"

#include <QList>
#include <QQueue>

namespace ui {

class ScriptedDialogs : public Dialogs {
public:
    // One record per dialog call. File and folder choosers leave text empty, and getText stores
    // its prompt as the text.
    struct Shown {
        QString kind; // "message", "ask", "getText", "open", "save", "dir"
        QString caption;
        QString text;
        Icon icon = Icon::None;
    };

    ScriptedDialogs() { setDialogs(this); }
    ~ScriptedDialogs() override { setDialogs(nullptr); }

    QList<Shown> shown;
    QQueue<bool> answers; // for ask(); empty queue answers No
    QQueue<std::optional<QString>> texts; // for getText(); empty queue = Cancel
    // One queue serves all three file choosers in call order. The single-file choosers take the
    // first name of the list dequeued, which is empty for an empty list.
    QQueue<QStringList> files; // for getOpenFileNames / getOpenFileName / getSaveFileName
    QQueue<QString> dirs; // for getExistingDirectory

    const Shown& lastShown() const { return shown.last(); }
    // Returns an empty string when nothing has been shown yet.
    QString lastText() const { return shown.isEmpty() ? QString() : shown.last().text; }
    // Clears the records only; queued answers stay.
    void clear() { shown.clear(); }

    void message(QWidget*, const QString& caption, const QString& text, Icon icon) override
    {
        shown.append({ QStringLiteral("message"), caption, text, icon });
    }
    bool ask(QWidget*, const QString& caption, const QString& text, Icon icon) override
    {
        shown.append({ QStringLiteral("ask"), caption, text, icon });
        return answers.isEmpty() ? false : answers.dequeue();
    }
    std::optional<QString> getText(QWidget*, const QString& caption, const QString& prompt, const QString&) override
    {
        shown.append({ QStringLiteral("getText"), caption, prompt, Icon::None });
        // A queued std::nullopt also answers Cancel.
        return texts.isEmpty() ? std::nullopt : texts.dequeue();
    }
    QStringList getOpenFileNames(QWidget*, const QString& caption, const QString&, const QString&) override
    {
        shown.append({ QStringLiteral("open"), caption, {}, Icon::None });
        return files.isEmpty() ? QStringList() : files.dequeue();
    }
    QString getOpenFileName(QWidget*, const QString& caption, const QString&, const QString&) override
    {
        shown.append({ QStringLiteral("open"), caption, {}, Icon::None });
        return files.isEmpty() ? QString() : files.dequeue().value(0);
    }
    QString getSaveFileName(QWidget*, const QString& caption, const QString&, const QString&) override
    {
        shown.append({ QStringLiteral("save"), caption, {}, Icon::None });
        return files.isEmpty() ? QString() : files.dequeue().value(0);
    }
    QString getExistingDirectory(QWidget*, const QString& caption, const QString&) override
    {
        shown.append({ QStringLiteral("dir"), caption, {}, Icon::None });
        return dirs.isEmpty() ? QString() : dirs.dequeue();
    }
};

} // namespace ui
