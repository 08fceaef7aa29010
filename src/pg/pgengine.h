#pragma once
// The PostgreSQL engine behind the data layer's seam (data/engine.h), over one
// pg::Server connection. Statements are written as for SQLite, with :name or ?
// parameters; they reach the server with $1, $2 … and LIKE ignoring case as
// SQLite's does (ILIKE). An INSERT into one of the program's tables returns the key
// it made, read by lastInsertKey().
#include "data/engine.h"
#include "server.h"

namespace pg {

class PgEngine : public data::Engine {
public:
    // False with lastError() when the server cannot be reached.
    bool open(const QString& conninfo);
    Server& server() { return m_server; }

    bool isOpen() const override { return m_server.isOpen(); }
    std::unique_ptr<data::Statement> prepare(const QString& sql) override;
    bool exec(const QString& sql) override;
    qint64 lastInsertKey() const override { return m_insertKey; }
    qint64 changes() const override { return m_changes; }
    bool begin() override;
    bool commit() override;
    bool rollback() override;
    bool inTransaction() const override;

    QString quoted(const QString& name) const override;
    QString keyColumn(const QString& table) const override;
    QString likeNoCase() const override;
    bool hasRowVersion(const QString& table) const override;

    // The statement as the server reads it: parameters numbered, LIKE as ILIKE;
    // `names` gets the name of each numbered parameter (empty for a ?).
    static QString translate(const QString& sql, QStringList* names);

    // Kept from the server's failure (called by the statements).
    bool failFromServer();
    void ran(qint64 changes, qint64 insertKey)
    {
        m_changes = changes;
        m_insertKey = insertKey;
    }

private:
    Server m_server;
    qint64 m_changes = 0;
    qint64 m_insertKey = 0;
};

} // namespace pg
