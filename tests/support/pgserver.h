#pragma once
// A throw-away PostgreSQL 15 server for one test executable: initdb and pg_ctl in a
// temporary folder, reachable only through a unix socket in that folder (local
// trust, no TCP), stopped and removed at the end. As root the server runs as the
// `postgres` user, which is given the folder. A watchdog stops it and removes the
// folder should the test process die without cleaning up.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testing {

class PgServer {
public:
    PgServer() { m_running = start(); }
    ~PgServer() { stop(); }
    PgServer(const PgServer&) = delete;
    PgServer& operator=(const PgServer&) = delete;

    bool isRunning() const { return m_running; }
    QString error() const { return m_error; } // why the server did not start

    // libpq connection string of a database on this server.
    QString conninfo(const QString& database) const
    {
        return QStringLiteral("host='%1' port=%2 user=postgres dbname='%3'")
            .arg(m_dir.path())
            .arg(m_port)
            .arg(database);
    }

    // Makes a new, empty database and gives its connection string; empty, with
    // error(), when the server refuses.
    QString createDatabase(const QString& name)
    {
        PGconn* c = PQconnectdb(conninfo(QStringLiteral("postgres")).toUtf8().constData());
        QString quotedName = name;
        quotedName.replace(u'"', QStringLiteral("\"\""));
        const QByteArray sql = "CREATE DATABASE \"" + quotedName.toUtf8() + '"';
        PGresult* r = PQstatus(c) == CONNECTION_OK ? PQexec(c, sql.constData()) : nullptr;
        const bool ok = r && PQresultStatus(r) == PGRES_COMMAND_OK;
        if (!ok)
            m_error = QString::fromUtf8(PQerrorMessage(c));
        PQclear(r);
        PQfinish(c);
        return ok ? conninfo(name) : QString();
    }

    // Stops the server as an administrator would (every connection to it dropped)
    // and starts it again on the same folder and socket: what the seats of a shop
    // meet when their server restarts.
    bool stopForNow()
    {
        if (!m_started || !m_running)
            return fail(QStringLiteral("the server is not running"));
        if (!run(QStringLiteral("pg_ctl"),
                { QStringLiteral("-D"), m_dir.filePath(QStringLiteral("data")), QStringLiteral("-m"),
                    QStringLiteral("fast"), QStringLiteral("-w"), QStringLiteral("-s"), QStringLiteral("stop") }))
            return false;
        m_running = false;
        return true;
    }
    bool startAgain()
    {
        if (!m_started || m_running)
            return fail(QStringLiteral("the server was not stopped for now"));
        m_running = run(QStringLiteral("pg_ctl"),
            { QStringLiteral("-D"), m_dir.filePath(QStringLiteral("data")), QStringLiteral("-l"),
                m_dir.filePath(QStringLiteral("server.log")), QStringLiteral("-w"), QStringLiteral("-t"),
                QStringLiteral("60"), QStringLiteral("-s"), QStringLiteral("start") });
        return m_running;
    }

    QString binDir() const { return qEnvironmentVariable("PG_BINDIR", QStringLiteral("/usr/lib/postgresql/15/bin")); }

private:
    bool start()
    {
        if (!m_dir.isValid())
            return fail(QStringLiteral("cannot make a temporary folder"));
        if (!QFile::exists(binDir() + QStringLiteral("/pg_ctl")))
            return fail(QStringLiteral("no PostgreSQL 15 server in %1 (scripts/setup.sh installs postgresql-15)")
                            .arg(binDir()));
        if (geteuid() == 0) {
            // initdb refuses to run as root: the server's own user owns the folder.
            const passwd* pw = getpwnam("postgres");
            if (!pw)
                return fail(QStringLiteral("running as root, but there is no user postgres to run the server"));
            if (::chown(QFile::encodeName(m_dir.path()).constData(), pw->pw_uid, pw->pw_gid) != 0)
                return fail(QStringLiteral("cannot give the temporary folder to postgres"));
            m_asServerUser = true;
        }
        m_port = freePort();
        const QString data = m_dir.filePath(QStringLiteral("data"));
        if (!run(QStringLiteral("initdb"),
                { QStringLiteral("-D"), data, QStringLiteral("-U"), QStringLiteral("postgres"), QStringLiteral("-E"),
                    QStringLiteral("UTF8"), QStringLiteral("--no-locale"), QStringLiteral("--auth-local=trust"),
                    QStringLiteral("--auth-host=reject"), QStringLiteral("--no-sync") }))
            return false;
        // Only the private socket; no durability needed for a server that is thrown away.
        QFile conf(data + QStringLiteral("/postgresql.conf"));
        if (!conf.open(QIODevice::Append | QIODevice::Text))
            return fail(QStringLiteral("cannot write postgresql.conf"));
        conf.write(QStringLiteral("listen_addresses = ''\nunix_socket_directories = '%1'\nport = %2\n"
                                  "fsync = off\nsynchronous_commit = off\nfull_page_writes = off\n"
                                  "shared_buffers = 32MB\nmax_connections = 40\n")
                       .arg(m_dir.path())
                       .arg(m_port)
                       .toUtf8());
        conf.close();
        if (!run(QStringLiteral("pg_ctl"),
                { QStringLiteral("-D"), data, QStringLiteral("-l"), m_dir.filePath(QStringLiteral("server.log")),
                    QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("60"), QStringLiteral("-s"),
                    QStringLiteral("start") })) {
            QFile log(m_dir.filePath(QStringLiteral("server.log")));
            if (log.open(QIODevice::ReadOnly))
                m_error += QString::fromUtf8(log.readAll());
            return false;
        }
        m_started = true;
        startWatchdog();
        return true;
    }

    void stop()
    {
        if (m_started)
            run(QStringLiteral("pg_ctl"),
                { QStringLiteral("-D"), m_dir.filePath(QStringLiteral("data")), QStringLiteral("-m"),
                    QStringLiteral("fast"), QStringLiteral("-s"), QStringLiteral("stop") });
        m_started = m_running = false;
    }

    // Waits for this process to end, then stops the server and removes the folder,
    // if they are still there.
    void startWatchdog()
    {
        const QString prefix = m_asServerUser ? QStringLiteral("runuser -u postgres -- ") : QString();
        const QString script = QStringLiteral("while kill -0 \"$1\" 2>/dev/null; do sleep 1; done; "
                                              "[ -d \"$2\" ] || exit 0; "
                                              "%1\"$3/pg_ctl\" -D \"$2/data\" -m immediate -s stop; rm -rf \"$2\"")
                                   .arg(prefix);
        QProcess p;
        p.setProgram(QStringLiteral("/bin/sh"));
        p.setArguments({ QStringLiteral("-c"), script, QStringLiteral("watchdog"),
            QString::number(QCoreApplication::applicationPid()), m_dir.path(), binDir() });
        p.setStandardInputFile(QProcess::nullDevice());
        p.setStandardOutputFile(QProcess::nullDevice());
        p.setStandardErrorFile(QProcess::nullDevice());
        p.startDetached();
    }

    bool run(const QString& tool, const QStringList& args)
    {
        QProcess p;
        p.setWorkingDirectory(m_dir.path());
        p.setProcessChannelMode(QProcess::MergedChannels);
        const QString program = binDir() + u'/' + tool;
        if (m_asServerUser)
            p.start(QStringLiteral("runuser"),
                QStringList { QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"), program } + args);
        else
            p.start(program, args);
        if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            return fail(QStringLiteral("%1 failed: %2 %3").arg(tool, p.errorString(), QString::fromUtf8(p.readAll())));
        return true;
    }

    // A port no one listens on: the server takes it only as the name of its socket,
    // but a free one keeps clear of a server that a tool looks for by port.
    static int freePort()
    {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        int port = 54321;
        if (s >= 0 && ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0
            && ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) == 0)
            port = ntohs(a.sin_port);
        if (s >= 0)
            ::close(s);
        return port;
    }

    bool fail(const QString& why)
    {
        m_error = why;
        return false;
    }

    QTemporaryDir m_dir { QDir::tempPath() + QStringLiteral("/pgtest-XXXXXX") };
    int m_port = 0;
    bool m_asServerUser = false;
    bool m_started = false;
    bool m_running = false;
    QString m_error;
};

} // namespace testing

// In a test function (initTestCase): skips when no server could be started, with
// the reason; on CI (CI=true) the server must start, and its absence fails.
#define PG_SERVER_REQUIRED(server)                                                                                     \
    do {                                                                                                               \
        if (!(server).isRunning()) {                                                                                   \
            const QByteArray why = "no PostgreSQL test server: " + (server).error().toUtf8();                          \
            if (qEnvironmentVariable("CI") == QStringLiteral("true"))                                                  \
                QFAIL(why.constData());                                                                                \
            QSKIP(why.constData());                                                                                    \
        }                                                                                                              \
    } while (false)
