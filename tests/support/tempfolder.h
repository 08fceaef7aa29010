#pragma once
// A fresh program folder with its own trfp.mdb for one test.
#include "data/appdata.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace testing {

struct TempProgram {
    QTemporaryDir dir;
    std::unique_ptr<data::AppData> app;

    explicit TempProgram(const QString& subfolder = {})
    {
        QString folder = dir.path();
        if (!subfolder.isEmpty()) {
            folder += u'/' + subfolder;
            QDir().mkpath(folder);
        }
        app = std::make_unique<data::AppData>(folder);
        const auto r = app->openDatabase();
        if (r != data::Connection::Result::Created && r != data::Connection::Result::Opened)
            qFatal("cannot open test database: %s", qPrintable(app->connection().lastError()));
    }
    QString dbPath() const { return app->connection().path(); }
    bool exec(const QString& sql) { return app->connection().exec(sql); }
};

// Runs the sqlite3 tool on a database file and returns what it printed.
inline QString sqlite3Tool(const QString& db, const QString& sql)
{
    QProcess p;
    p.start(QStringLiteral("sqlite3"), { db, sql });
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace testing
