#pragma once
// A fresh program folder with its own trfp.mdb for one test.
#include "data/appdata.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace testing {

struct TempProgram {
    QTemporaryDir dir;
    QTemporaryDir settingsDir; // the computer's settings, apart from the program's files
    std::unique_ptr<data::AppData> app;

    explicit TempProgram(const QString& subfolder = {})
    {
        // The computer's own settings (backups kept, the last copy) stay out of tests.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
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

// The SHA-256 of a file's bytes; empty when it cannot be read.
inline QByteArray fileSha256(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Runs the sqlite3 tool on a database file and returns what it printed.
inline QString sqlite3Tool(const QString& db, const QString& sql)
{
    QProcess p;
    p.start(QStringLiteral("sqlite3"), { db, sql });
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace testing
