#pragma once
// Some columns of every row of one table, held in memory in the order of
// "order by <column> desc", so that a list over the table can be narrowed on every
// keystroke without asking the engine. The rows stay what a fresh statement would
// return: every row of the table the engine's change notes name (the connection's
// own writes; on a server the other seats' too) is read again before the next
// selection. An engine without notes is read whole every time.
//
// Rows are packed as the dataset packs them, one after another in a few shared
// blocks (packed::RowSet, which data::Query::openWith reads in place): the text
// columns first, each followed by a column that is never held, whose Null cell is
// a zero byte, so that every held text ends in a NUL and SQLite's LIKE reads it
// in place; then the other held columns. The rest of the table's columns follow in
// the column list, absent from the rows.
#include "engine.h"
#include "packedrows.h"

#include <QByteArray>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QVector>
#include <array>
#include <atomic>
#include <memory>
#include <string_view>

namespace data {

class Connection;

class HeldRows {
public:
    // `texts` are searched and compared; `others` only shown. The order column is
    // one of `texts`; rows equal in it stand by their row key, the lowest first, as
    // the engine's sort leaves the rows of a scan of the table.
    HeldRows(Connection& connection, QString table, QStringList texts, QStringList others, QString orderColumn);
    ~HeldRows();
    HeldRows(const HeldRows&) = delete;
    HeldRows& operator=(const HeldRows&) = delete;

    // What a selection reads: shared copies, unchanged while it is in use.
    struct Rows : packed::RowSet {
        int texts = 0; // the first 2 * texts cells: text, then the Null that ends it
        QVector<quint32> filled; // per row: bit t set when text t holds a text (not Null, not bytes)
    };

    // Reads every row again (after the file was replaced, or on the first use).
    bool reload();
    // Applies what changed since the last call: rows the connection wrote are read
    // again; a reopened connection, or more changes than reading everything again
    // costs, reload. False with lastError() when the engine fails.
    bool sync();
    const Rows& rows() const { return *m_rows; }
    std::shared_ptr<const Rows> share() const { return m_rows; }
    bool isLoaded() const { return m_loaded; }
    // Rows were noted as changed since the last sync() or reload().
    bool hasChanges() const { return !m_changed.isEmpty() || m_readAll; }
    QString lastError() const { return m_error; }

    // How a selection tests a row.
    enum class Test {
        Every, // no test
        Like, // one of the columns LIKE the value (as SQLite's LIKE, no escape, on both engines)
        Equal, // one of the columns equals the value in the column's collation
        NotEqual, // one of the columns is not Null and differs from the value
    };
    struct Selection {
        Test test = Test::Every;
        QByteArray value; // UTF-8
        QVector<int> columns; // indexes into `texts`
        bool byKey = false; // rows by row key ascending (the table's own order)
        // Of `columns`, those LIKE `plainValue` once their blanks, dots and middle
        // dots are dropped (plates: "苏A·12345" as "苏A12345"); Like only.
        QVector<int> plain;
        QByteArray plainValue; // UTF-8
    };
    // The characters a plain column drops, as UTF-8: blank, ideographic blank, full
    // stop, full-width full stop, middle dot, katakana middle dot, bullet. A
    // statement that matches plain columns drops the same ones.
    static constexpr std::array<std::string_view, 7> kPlainDropped { " ", "\u3000", ".", "\uFF0E", "\u00B7", "\u30FB",
        "\u2022" };
    // A text without the characters that a plain column drops (see Selection::plain).
    static QString plainText(const QString& text);
    // The positions in `rows` of the rows a selection keeps, in its order. Runs on
    // any thread; stops early, with false, when `cancel` becomes true.
    static bool select(
        const Rows& rows, const Selection& selection, QVector<int>* out, const std::atomic<bool>* cancel = nullptr);
    // False when select() answers without reading the rows (every row, or the empty
    // search): far quicker than a frame whatever the number of rows.
    static bool readsRows(const Selection& selection);
    int textIndex(const QString& column) const { return static_cast<int>(m_texts.indexOf(column)); }

private:
    void note(const RowChanges& changes);
    bool follow();
    int schemaVersion() const;
    void sortRows(Rows& rows, const QVector<qsizetype>& offsets) const;
    bool readRow(qint64 key, QByteArray* row, quint32* filled, bool* exists);
    int position(const char* row, qint64 key) const;
    void compact();
    bool fail(const QString& text);

    Connection& m_connection;
    QString m_table;
    QByteArray m_tableUtf8;
    QStringList m_texts;
    QStringList m_others;
    int m_orderText = 0;
    QStringList m_columns; // packed order
    QString m_keyColumn; // how the engine names a row of the table
    QString m_select; // the held columns of the table (the row key first)
    std::shared_ptr<Rows> m_rows;
    QSet<qint64> m_changed;
    bool m_loaded = false;
    int m_schema = -1;
    bool m_readAll = false; // too many rows noted, or everything
    QPointer<ChangeNotes> m_notes; // the engine's notes, followed since the last reload
    QMetaObject::Connection m_following;
    QString m_error;
};

} // namespace data
