#include "binder.h"

#include "data/query.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <algorithm>

namespace ui {

using data::Query;

namespace {

bool isDropped(char16_t c, bool multiLine)
{
    if (multiLine && (c == u'\n' || c == u'\r' || c == u'\t'))
        return false;
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) // C0, DEL and C1 controls
        || (c >= 0x202a && c <= 0x202e) // embeddings and overrides, their end
        || (c >= 0x2066 && c <= 0x2069); // isolates, their end
}

// Puts the kept text into a line edit, its cursor where it was among what is kept.
void showKept(QLineEdit* e, const QString& typed, const QString& kept)
{
    int cursor = e->cursorPosition();
    for (int i = 0; i < e->cursorPosition() && i < typed.size(); ++i)
        if (isDropped(typed[i].unicode(), false))
            --cursor;
    e->setText(kept);
    e->setCursorPosition(cursor);
}

} // namespace

QString typedText(const QString& text, bool multiLine)
{
    QString kept;
    for (const QChar c : text)
        if (!isDropped(c.unicode(), multiLine))
            kept += c;
    return kept.size() == text.size() ? text : kept;
}

Binder::Binder(Query* query, QObject* parent)
    : QObject(parent)
    , m_query(query)
{
    connect(query, &Query::currentChanged, this, &Binder::refresh);
    connect(query, &Query::reset, this, &Binder::refresh);
    connect(query, &Query::rowRefreshed, this, [this](int row) {
        if (row == m_query->currentRow())
            refresh();
    });
    connect(query, &Query::fieldChanged, this, [this](const QString& column) {
        for (const auto& l : std::as_const(m_links))
            if (l.column.compare(column, Qt::CaseInsensitive) == 0
                && l.column.compare(m_storing, Qt::CaseInsensitive) != 0) {
                m_loading = true;
                load(l);
                m_loading = false;
            }
    });
}

QString Binder::textOf(const Link& l) const
{
    const QVariant v = m_query->value(l.column);
    if (v.typeId() == QMetaType::QString && m_query->isPending(l.column))
        return v.toString(); // a pending text as the user typed it
    return data::displayText(v, l.format);
}

void Binder::load(const Link& l)
{
    QWidget* w = l.widget;
    if (!w)
        return;
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        const QString t = textOf(l);
        if (e->text() != t)
            e->setText(t);
    } else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) {
        QString t = textOf(l);
        t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        if (p->toPlainText() != t)
            p->setPlainText(t);
    } else if (auto* c = qobject_cast<QComboBox*>(w)) {
        const QString t = textOf(l);
        if (c->currentText() != t)
            c->setEditText(t);
    } else if (auto* b = qobject_cast<QCheckBox*>(w)) {
        const QVariant v = m_query->value(l.column);
        b->setCheckState(v.isNull() ? Qt::PartiallyChecked : (v.toBool() ? Qt::Checked : Qt::Unchecked));
    }
}

void Binder::refresh()
{
    m_loading = true;
    for (const auto& l : std::as_const(m_links)) {
        // A widget whose own edit is being stored keeps what the user did: storing
        // into an empty result appends a row, which moves the query and refreshes.
        if (!m_storing.isEmpty() && l.column.compare(m_storing, Qt::CaseInsensitive) == 0)
            continue;
        load(l);
    }
    m_loading = false;
    emit loaded();
}

void Binder::store(const Link& l, const QVariant& v)
{
    if (m_loading || !m_query || !m_query->isOpen())
        return;
    m_storing = l.column;
    const bool ok = m_query->setValue(l.column, v);
    m_storing.clear();
    if (ok)
        emit edited(l.column);
}

void Binder::bind(QLineEdit* w, const QString& column, Format f)
{
    m_links.append({ w, column, f });
    const Link l = m_links.last();
    connect(w, &QLineEdit::textEdited, this, [this, l, w](const QString& t) {
        const QString kept = typedText(t, false);
        if (kept != t)
            showKept(w, t, kept);
        store(l, kept);
    });
    m_loading = true;
    load(l);
    m_loading = false;
}

void Binder::bind(QPlainTextEdit* w, const QString& column)
{
    m_links.append({ w, column, Format::Plain });
    const Link l = m_links.last();
    connect(w, &QPlainTextEdit::textChanged, this, [this, l, w] {
        if (m_loading)
            return;
        QString t = w->toPlainText();
        if (const QString kept = typedText(t, true); kept != t) {
            // Shown without what is dropped; the cursor stays among what is kept.
            QTextCursor cursor = w->textCursor();
            int at = cursor.position();
            for (int i = 0; i < cursor.position() && i < t.size(); ++i)
                if (isDropped(t[i].unicode(), true))
                    --at;
            m_loading = true;
            w->setPlainText(kept);
            m_loading = false;
            cursor = w->textCursor();
            cursor.setPosition(std::min<int>(at, static_cast<int>(kept.size())));
            w->setTextCursor(cursor);
            t = kept;
        }
        t.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
        // Only a real change by the user: refilling the box is not an edit.
        if (!m_loading && m_query && m_query->isOpen()) {
            QString old = m_query->value(l.column).toString();
            if (old == t)
                return;
        }
        store(l, t);
    });
    m_loading = true;
    load(l);
    m_loading = false;
}

void Binder::bind(QComboBox* w, const QString& column)
{
    m_links.append({ w, column, Format::Plain });
    const Link l = m_links.last();
    // Only the user's typing and picking count: refilling the list changes the edit
    // text too, and that is no edit of the car.
    if (QLineEdit* e = w->lineEdit())
        connect(e, &QLineEdit::textEdited, this, [this, l, e](const QString& t) {
            const QString kept = typedText(t, false);
            if (kept != t)
                showKept(e, t, kept);
            store(l, kept);
        });
    connect(w, &QComboBox::textActivated, this, [this, l](const QString& t) {
        if (m_query && m_query->isOpen() && m_query->value(l.column).toString() != t)
            store(l, t);
    });
    m_loading = true;
    load(l);
    m_loading = false;
}

void Binder::bind(QCheckBox* w, const QString& column)
{
    w->setTristate(true);
    m_links.append({ w, column, Format::Plain });
    const Link l = m_links.last();
    connect(w, &QCheckBox::clicked, this, [this, l, w](bool) {
        // A click never leaves the box undetermined.
        if (w->checkState() == Qt::PartiallyChecked)
            w->setCheckState(Qt::Checked);
        store(l, w->checkState() == Qt::Checked);
    });
    m_loading = true;
    load(l);
    m_loading = false;
}

} // namespace ui
