#pragma once
// One test's database on either engine the program runs on: the SQLite file of a
// fresh program folder, or a fresh database with the program's tables on the
// throw-away PostgreSQL server of the test executable. A test class runs every
// test once per engine by giving its rows in initTestCase_data():
//
//     void initTestCase_data() { testing::addEngineRows(); }
//     void init() { ENGINE_DATABASE_FOR_ROW(db); }   // skips the server's rows without a server
//
// What another program (a second seat) reads and writes goes through a connection
// of its own, so that the tests see what was stored, not what the program holds.
#include "pg/pgengine.h"
#include "pg/server.h"
#include "pg/serverschema.h"
#include "support/pgserver.h"
#include "support/tempfolder.h"

#include <QTest>
#include <sqlite3.h>

namespace testing {

enum class EngineKind { File, Server };

// The server of this test executable, started when a test first needs it.
inline PgServer& sharedPgServer()
{
    static PgServer server;
    return server;
}

// The global rows: every test of the class runs on the file and on the server.
inline void addEngineRows()
{
    QTest::addColumn<EngineKind>("engine");
    QTest::newRow("file") << EngineKind::File;
    QTest::newRow("server") << EngineKind::Server;
}

class EngineDatabase {
public:
    // A fresh database on `kind`; null with the reason when the server cannot give one.
    static std::unique_ptr<EngineDatabase> make(EngineKind kind, QString* error)
    {
        auto db = std::unique_ptr<EngineDatabase>(new EngineDatabase(kind));
        if (kind == EngineKind::Server && !db->useServer(error))
            return nullptr;
        return db;
    }

    ~EngineDatabase()
    {
        m_program.reset(); // the program's connection first: a database in use cannot go
        if (!m_database.isEmpty()) {
            pg::Server admin;
            if (admin.open(sharedPgServer().conninfo(QStringLiteral("postgres"))))
                admin.exec(QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(m_database));
        }
    }

    bool onServer() const { return m_kind == EngineKind::Server; }
    data::AppData& app() { return *m_program->app; }
    data::Connection& connection() { return m_program->app->connection(); }
    data::Engine& engine() { return connection().engine(); }
    // The program folder (its trfp.mdb is the database only on the file engine).
    QTemporaryDir& folder() { return m_program->dir; }
    QString filePath() const { return m_program->dbPath(); }

    // Runs statements through the program's connection. Rows put in with their own
    // keys move the server's key counters past them, as a restore does, so that the
    // next new row gets the key the file would give it.
    bool exec(const QString& sql)
    {
        if (!connection().exec(sql))
            return false;
        return !onServer() || !sql.trimmed().startsWith(QStringLiteral("insert"), Qt::CaseInsensitive)
            || countersPastKeys();
    }

    // The rows another program reads: cells joined by "|", as the sqlite3 tool
    // prints them (Null empty, a real with its ".0", bytes in hexadecimal).
    QStringList rows(const QString& sql)
    {
        QStringList out;
        if (onServer()) {
            pg::Server other;
            pg::Rows r;
            if (!other.open(m_conninfo) || !other.exec(sql, {}, &r)) {
                qWarning("another seat cannot read: %s", qPrintable(other.lastError()));
                return { QStringLiteral("!") };
            }
            for (int row = 0; row < r.count(); ++row) {
                QStringList cells;
                for (int c = 0; c < r.columns(); ++c)
                    cells << shown(r.value(row, c));
                out << cells.join(u'|');
            }
            return out;
        }
        sqlite3* db = nullptr;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_open_v2(filePath().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK
            || sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK) {
            qWarning("another program cannot read: %s", sqlite3_errmsg(db));
            sqlite3_close(db);
            return { QStringLiteral("!") };
        }
        while (sqlite3_step(st) == SQLITE_ROW) {
            QStringList cells;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                switch (sqlite3_column_type(st, c)) {
                case SQLITE_INTEGER:
                    cells << shown(QVariant(qint64(sqlite3_column_int64(st, c))));
                    break;
                case SQLITE_FLOAT:
                    cells << shown(QVariant(sqlite3_column_double(st, c)));
                    break;
                case SQLITE_BLOB:
                    cells << shown(QVariant(
                        QByteArray(static_cast<const char*>(sqlite3_column_blob(st, c)), sqlite3_column_bytes(st, c))));
                    break;
                case SQLITE_TEXT:
                    cells << QString::fromUtf8(
                        reinterpret_cast<const char*>(sqlite3_column_text(st, c)), sqlite3_column_bytes(st, c));
                    break;
                default:
                    cells << QString();
                }
            }
            out << cells.join(u'|');
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
        return out;
    }
    // The same, rows one a line.
    QString look(const QString& sql) { return rows(sql).join(u'\n'); }

    // Another program writes (on the file) or another seat (on the server).
    bool otherExec(const QString& sql)
    {
        if (onServer()) {
            pg::Server other;
            const bool ok = other.open(m_conninfo) && other.exec(sql);
            if (!ok)
                qWarning("another seat cannot write: %s", qPrintable(other.lastError()));
            return ok;
        }
        sqlite3* db = nullptr;
        const bool ok = sqlite3_open(filePath().toUtf8().constData(), &db) == SQLITE_OK
            && sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
        if (!ok)
            qWarning("another program cannot write: %s", sqlite3_errmsg(db));
        sqlite3_close(db);
        return ok;
    }

    // Bytes written into a statement's text, as the engine reads them.
    QString bytesLiteral(const QByteArray& bytes) const
    {
        const QString hex = QString::fromLatin1(bytes.toHex());
        return onServer() ? QStringLiteral("'\\x%1'").arg(hex) : QStringLiteral("x'%1'").arg(hex);
    }

    // Makes updates of `table` fail with `message` from inside the engine (as a
    // rule of the table would), or lets them through again.
    bool refuseUpdates(const QString& table, const QString& message)
    {
        if (!onServer())
            return exec(QStringLiteral("create trigger refuse before update on %1 begin select raise(abort, '%2'); end")
                            .arg(table, message));
        return exec(QStringLiteral("create function refuse() returns trigger language plpgsql as "
                                   "'begin raise exception ''%1''; end'")
                        .arg(message))
            && exec(QStringLiteral("create trigger refuse before update on %1 for each row execute function refuse()")
                        .arg(table));
    }
    bool allowUpdates(const QString& table)
    {
        if (!onServer())
            return exec(QStringLiteral("drop trigger refuse"));
        return exec(QStringLiteral("drop trigger refuse on %1").arg(table))
            && exec(QStringLiteral("drop function refuse()"));
    }

    // The database goes away under the program: the file closed, or the server's
    // connection ended for good (one the server drops is made again: tests/pg).
    void closeDatabase()
    {
        if (onServer())
            static_cast<pg::PgEngine&>(engine()).close();
        else
            connection().close();
    }

private:
    explicit EngineDatabase(EngineKind kind)
        : m_kind(kind)
        , m_program(std::make_unique<TempProgram>())
    {
    }

    // The program's connection goes to a new database made from a template that
    // holds the program's tables and first rows (made once per executable).
    bool useServer(QString* error)
    {
        PgServer& server = sharedPgServer();
        if (!server.isRunning()) {
            *error = QStringLiteral("no PostgreSQL test server: ") + server.error();
            return false;
        }
        static const QString templateError = makeTemplate();
        if (!templateError.isEmpty()) {
            *error = templateError;
            return false;
        }
        static int made = 0;
        m_database = QStringLiteral("test%1").arg(++made);
        pg::Server admin;
        if (!admin.open(server.conninfo(QStringLiteral("postgres")))
            || !admin.exec(QStringLiteral("CREATE DATABASE \"%1\" TEMPLATE trfp_template").arg(m_database))) {
            *error = admin.lastError();
            return false;
        }
        m_conninfo = server.conninfo(m_database);
        auto engine = std::make_unique<pg::PgEngine>();
        if (!engine->open(m_conninfo)) {
            *error = engine->lastError();
            return false;
        }
        connection().useEngine(std::move(engine));
        return true;
    }

    static QString makeTemplate()
    {
        const QString info = sharedPgServer().createDatabase(QStringLiteral("trfp_template"));
        if (info.isEmpty())
            return sharedPgServer().error();
        pg::Server s;
        if (!s.open(info))
            return s.lastError();
        QString message;
        if (pg::createSchema(s, &message) != pg::SchemaResult::Created)
            return message;
        return {};
    }

    // Each key counter past the highest key of its table, never back.
    bool countersPastKeys()
    {
        for (const auto& t : data::tables()) {
            const QString key = pg::keyColumn(t);
            if (key.isEmpty())
                continue;
            pg::Server& s = static_cast<pg::PgEngine&>(engine()).server();
            const QString sql
                = QStringLiteral("SELECT setval(q, m) FROM (SELECT pg_get_serial_sequence($1, $2)::regclass AS q, "
                                 "(SELECT max(%1) FROM %2) AS m) k WHERE m > coalesce(pg_sequence_last_value(q), 0)")
                      .arg(pg::quoted(key), pg::quoted(t.name));
            if (!s.exec(sql, { pg::quoted(t.name), pg::serverName(key) })) {
                qWarning("key counters: %s", qPrintable(s.lastError()));
                return false;
            }
        }
        return true;
    }

    static QString shown(const QVariant& v)
    {
        switch (v.typeId()) {
        case QMetaType::UnknownType:
            return {};
        case QMetaType::Bool:
            return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
        case QMetaType::Double: {
            // sqlite3 prints reals with "%!.15g": always a decimal point.
            QString s = QString::asprintf("%.15g", v.toDouble());
            if (s.contains(u'n') || s.contains(u'.'))
                return s;
            const qsizetype e = s.indexOf(u'e');
            return e < 0 ? s + QStringLiteral(".0") : s.insert(e, QStringLiteral(".0"));
        }
        case QMetaType::QByteArray:
            return QString::fromLatin1(v.toByteArray().toHex().toUpper());
        default:
            return v.toString();
        }
    }

    EngineKind m_kind;
    std::unique_ptr<TempProgram> m_program;
    QString m_database; // on the server, dropped at the end
    QString m_conninfo;
};

} // namespace testing

Q_DECLARE_METATYPE(testing::EngineKind)

// In init() of a test class with addEngineRows(): `db` gets the database of the
// current row. Without a server the server's rows are skipped with the reason (on
// CI, where the server must start, they fail).
#define ENGINE_DATABASE_FOR_ROW(db)                                                                                    \
    do {                                                                                                               \
        QFETCH_GLOBAL(testing::EngineKind, engine);                                                                    \
        QString why_;                                                                                                  \
        (db) = testing::EngineDatabase::make(engine, &why_);                                                           \
        if (!(db)) {                                                                                                   \
            if (qEnvironmentVariable("CI") == QStringLiteral("true"))                                                  \
                QFAIL(qPrintable(why_));                                                                               \
            QSKIP(qPrintable(why_));                                                                                   \
        }                                                                                                              \
    } while (false)
