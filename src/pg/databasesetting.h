#pragma once
// Which database the program uses, from trfp.conf beside the program (INI):
//
//   engine=sqlite          (or no file at all) trfp.mdb in the program folder
//   engine=postgresql
//   conninfo=host=... dbname=... user=...   a libpq connection string; empty means
//                          libpq's environment variables
//
// A password is never kept in trfp.conf: libpq's password file (~/.pgpass) or its
// environment gives it.
#include <QString>

namespace pg {

struct DatabaseSetting {
    enum class Engine { Sqlite, PostgreSql };
    Engine engine = Engine::Sqlite;
    QString conninfo;
    QString error; // why trfp.conf cannot be used, in Chinese; empty when it can
    bool ok() const { return error.isEmpty(); }
};

QString settingFileName(); // "trfp.conf"
DatabaseSetting readDatabaseSetting(const QString& programFolder);

} // namespace pg
