#pragma once
// Base of the small stores: a few named operations over one table or two, each
// statement with bound values; failures leave their text in lastError().
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace data {

class Connection;
class Engine;
class Query;

class Store {
public:
    explicit Store(Connection& connection)
        : m_connection(connection)
    {
    }
    QString lastError() const { return m_error; }
    Connection& connection() const { return m_connection; }
    // The engine's dialect, for what a statement writes differently on each engine.
    const Engine& dialect() const;

protected:
    using Params = QList<QPair<QString, QVariant>>;
    // Runs a statement that returns rows into `q`; false with lastError().
    bool select(Query& q, const QStringList& lines, const Params& params = {});
    // Runs a statement that returns no rows; false with lastError().
    bool run(const QStringList& lines, const Params& params = {}, qint64* insertKey = nullptr);
    bool fail(const QString& text)
    {
        m_error = text;
        return false;
    }

    Connection& m_connection;
    QString m_error;
};

} // namespace data
