#pragma once
// Which database the program uses, from trfp.conf beside the program (INI):
//
//   [database]             (optional: the keys may also stand above any section)
//   engine=sqlite          (or no file at all) trfp.mdb in the program folder
//   engine=postgresql
//   conninfo=host=... dbname=... user=...   a libpq connection string; empty means
//                          libpq's environment variables
//
// Key and section names are read without regard to case; a value may stand in
// double quotes; lines starting with ';' or '#' are comments. Any other key or
// section, a key written twice, or a line of another shape refuses the file with
// its line number: the program never falls back to trfp.mdb over a setting it did
// not understand.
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
