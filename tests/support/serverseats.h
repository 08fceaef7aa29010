#pragma once
// Seats of the program on one database of the test executable's throw-away server:
// each test gets a fresh database made the program's, and as many seats (their own
// connections) as it asks for.
#include "data/connection.h"
#include "data/query.h"
#include "pg/pgengine.h"
#include "pg/serverschema.h"
#include "support/pgserver.h"

#include <memory>

namespace testing {

class ServerSeats {
protected:
    PgServer server;
    QString info; // the database of the test running

    // In init(): a new database named `prefix` and a number, with the program's tables.
    bool freshDatabase(const QString& prefix)
    {
        info = server.createDatabase(prefix + QString::number(++m_databases));
        if (info.isEmpty())
            return false;
        auto e = engine();
        QString message;
        return pg::createSchema(e->server(), &message) == pg::SchemaResult::Created;
    }

    std::unique_ptr<pg::PgEngine> engine()
    {
        auto e = std::make_unique<pg::PgEngine>();
        if (!e->open(info))
            qFatal("cannot connect: %s", qPrintable(e->lastError()));
        return e;
    }

    // One seat of the program: its own connection to the test's database.
    std::unique_ptr<data::Connection> seat()
    {
        auto c = std::make_unique<data::Connection>();
        c->useEngine(engine());
        return c;
    }

    // The one value `sql` reads through `c`, as text; what went wrong otherwise.
    static QString stored(data::Connection& c, const QString& sql)
    {
        data::Query q(&c);
        q.setSql({ sql });
        if (!q.open() || q.rowCount() != 1)
            return QStringLiteral("<no row: %1>").arg(q.lastError());
        return q.value(0, 0).toString();
    }

private:
    int m_databases = 0;
};

} // namespace testing
