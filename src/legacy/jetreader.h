#pragma once
// Rows of a Jet 4 (Access 2000) file, read through libmdb: each live row of a table
// in turn, with every value as the file holds it (Null told from empty text, the
// eight bytes of a double, currency in ten-thousandths, long values whole).
#include <QByteArray>
#include <QString>
#include <QVector>
#include <memory>
#include <string>

namespace legacy {

enum class JetType { Bool, Byte, Int, Long, Money, Float, Double, DateTime, Binary, Text, Ole, Memo, Other };

struct JetColumn {
    QString name;
    JetType type = JetType::Other;
};

class JetFile;

// One table, read from its first row on. Values are those of the row next() moved
// to, valid until the next call of next().
class JetTable {
public:
    ~JetTable();
    JetTable(const JetTable&) = delete;
    JetTable& operator=(const JetTable&) = delete;

    QString name() const { return m_name; }
    const QVector<JetColumn>& columns() const { return m_columns; }
    int columnIndex(const QString& name) const; // case-insensitive; -1 when absent
    // Live rows as the table's definition counts them.
    qint64 rowCount() const;

    // The next live row (deleted ones are skipped); false at the end.
    bool next();

    bool isNull(int column) const;
    bool boolValue(int column) const; // Jet keeps yes/no in the row's null bits
    qint64 integer(int column) const; // Byte, Integer, Long
    double real(int column) const; // Double, Single, and a date's day number
    qint64 money(int column) const; // Currency: ten-thousandths
    // Text or Memo as UTF-16; false with `error` when a long value does not read.
    bool text(int column, std::u16string& out, QString* error) const;
    // OLE object or binary, whole; false with `error` when a long value does not read.
    bool bytes(int column, QByteArray& out, QString* error) const;

private:
    friend class JetFile;
    struct Impl;
    explicit JetTable(std::unique_ptr<Impl> impl);
    bool longValue(int column, QByteArray& out, QString* error) const;

    std::unique_ptr<Impl> d;
    QString m_name;
    QVector<JetColumn> m_columns;
};

class JetFile {
public:
    JetFile();
    ~JetFile();
    JetFile(const JetFile&) = delete;
    JetFile& operator=(const JetFile&) = delete;

    // Opens a Jet 4 file for reading; false with a reason (Chinese) when it cannot.
    bool open(const QString& path, QString* error);
    // The user tables of the file (system tables left out).
    QStringList tableNames() const;
    bool hasTable(const QString& name) const; // case-insensitive
    // A table by name (case-insensitive); null when there is none or its
    // definition does not read (hasTable() tells which).
    std::unique_ptr<JetTable> table(const QString& name) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Jet 4 text (UTF-16LE, or the compressed form that starts FF FE) to UTF-16.
void decodeJetText(const unsigned char* data, int size, std::u16string& out);

} // namespace legacy
