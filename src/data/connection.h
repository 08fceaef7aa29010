#pragma once
// The one database connection `connection`: trfp.mdb in the program folder, over SQLite,
// or a database server given by useEngine(). Statements reach the engine through
// engine() (engine.h); opening, checking and copying the file are the SQLite engine's
// own work and stay here. Backup, restore and the name for the status bar are the
// connection's operations whatever the engine (databaseops.h).
#include "databaseops.h"
#include "engine.h"
#include "schema.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

struct sqlite3;

namespace data {

class Query;
class SqliteEngine;

class Connection {
public:
    enum class Result {
        Opened, // an existing database of this program
        Created, // no file was there: a new one with every table and the first rows
        NotOurs, // not a database of this program (another format, or SQLite without
                 // the program's tables); left as it was
        Damaged, // the program's database, but truncated, corrupt or missing columns,
                 // or holding a trigger or view the program does not make; left as it was
        Failed, // could not be opened or created (rights, lock, disk)
    };

    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    static QString fileName() { return QStringLiteral("trfp.mdb"); }

    // Opens <folder>/trfp.mdb; creates it when no file of that name exists. An
    // existing file is checked (tables, columns, pages) without writing to it; one of
    // an older layout then gets what later layouts add, in one transaction (Failed
    // when it cannot be written), one of a newer layout is refused (Failed).
    Result open(const QString& folder);
    void close();
    bool isOpen() const { return engine().isOpen(); }

    // The engine every statement goes through: SQLite over trfp.mdb, or one given
    // by useEngine().
    Engine& engine() { return m_other ? *m_other : *m_fileEngine; }
    const Engine& engine() const { return m_other ? *m_other : *m_fileEngine; }
    // Statements go to `engine` (a database server, opened by the caller) in place
    // of the file; null goes back to the file.
    void useEngine(std::unique_ptr<Engine> engine) { m_other = std::move(engine); }
    QString path() const { return m_path; }
    QString lastError() const { return m_error; } // Chinese text for the user

    // The file or its folder cannot be written (found at open): looking things up
    // works, every statement that would write is refused with readOnlyText().
    bool isReadOnly() const { return m_readOnly; }
    QString readOnlyText() const;

    // How long a statement waits for another program's lock before it gives up.
    void setBusyTimeout(int ms);
    int busyTimeout() const { return m_busyTimeout; }

    // Runs statements that return no rows; false with lastError() on failure. On a
    // read-only database a statement that would write is refused before it runs.
    bool exec(const QString& sql);

    // --- the database as a whole, on the file or on a server (databaseops.h) ------
    // What the status bar shows: "数据库：<file>" or "数据库服务器：<host>/<database>".
    DatabasePlace place() const;
    // A new trfp.mdb at `target` (the folder is made when missing) holding one
    // consistent state of the data; an earlier file there stays until the new one is
    // complete. False with the reason in Chinese.
    bool backUp(const QString& target, CopyProgress* progress, QString* error);
    // The machines of the other seats connected to the same data (none on a file).
    bool otherSeats(QStringList* machines, QString* error);
    // Puts the data of `file` (a trfp.mdb of this program) in place of the data in
    // use, after keeping the data as it is now at `safetyCopy`; a server refuses while
    // other seats are connected. `reopen` makes the datasets read the restored data.
    // Any failure leaves the data as it was; false with the reason, which ends with
    // unchangedText().
    bool restoreFrom(
        const QString& file, const QString& safetyCopy, CopyProgress* progress, const Reopen& reopen, QString* error);
    // The sentence that ends a refused restore: the data in use is as it was.
    QString unchangedText() const;
    // Tells whether the data changed between two calls (DatabaseOps::changeMark).
    bool changeMark(QString* mark, QString* error);
    // About how many bytes a copy of the data takes; -1 when not known.
    qint64 copyBytes();
    // Why `file` cannot be read as a backup, told before anything opens it: missing,
    // a folder, or not a regular file (a FIFO would block the program, a device may
    // never end). Empty for a regular file or a link to one.
    static QString notAFileText(const QString& file);
    // Whether the two paths name the same file: by device and inode where both
    // exist, else by the canonical path of their folders and their names (links,
    // "..", a folder reached by a link).
    static bool sameFile(const QString& a, const QString& b);
    // Why a file cannot be restored from, by the verdict of verifyFile() on it (not
    // Opened) and its reason: one wording for the file and the server.
    static QString unusableBackupText(Result verdict, const QString& file, const QString& reason);

    // Consistent copy of the live database into `target`, taken through this
    // connection (under its read lock, or by SQLite's online backup). Written to a temporary file first and renamed
    // over the target in one step, so a failed copy leaves an earlier one as it was and nothing of its own behind.
    // `blockCopied` is called once at the start and once after each block of kBlockSize bytes.
    static constexpr qint64 kBlockSize = 65536;
    bool backupTo(const QString& target, const std::function<void()>& blockCopied = {});

    // Whether the file at `path` is a sound database of this program, checked
    // without changing it: the program's tables and columns (those of the file's own
    // layout: an older one is good; a newer one is Failed), then every page
    // (integrity_check). Damaged and Failed give the engine's reason. `tick` is
    // called now and then during the long check (to keep a window painting).
    // Without `everyPage` only the tables and columns are looked at (quick).
    static Result verifyFile(
        const QString& path, QString* reason, const std::function<void()>& tick = {}, bool everyPage = true);

    // Every dataset made on this connection, in the order they were made; they
    // register themselves. Closing and reopening the database goes through them.
    const std::vector<Query*>& queries() const { return m_queries; }
    void attach(Query* q) { m_queries.push_back(q); }
    void detach(Query* q) { std::erase(m_queries, q); }

    // Pinyin-aware, ASCII-case-insensitive order used for NOCASE text columns.
    static int compareText(const QByteArray& a, const QByteArray& b);

private:
    bool create(const QString& path);
    Result checkFile();
    Result checkNoCode();
    Result unreadable();
    Result damaged(const QString& reason);
    bool probeReadOnly();
    bool upgradeLayout();
    QString foreignText() const;
    QString fileLine() const;
    void setup();
    int pragmaInt(const char* name);
    QByteArray journalMode();
    bool lockedCopy(const QString& tmp, const QString& target, const std::function<void()>& blockCopied);
    bool onlineCopy(const QString& tmp, const QString& target, const std::function<void()>& blockCopied);
    DatabaseOps& ops();
    const DatabaseOps& ops() const;

    class FileOps;
    friend class FileOps;

    sqlite3* m_db = nullptr;
    std::unique_ptr<SqliteEngine> m_engine;
    Engine* m_fileEngine = nullptr; // m_engine, for engine() without its definition
    std::unique_ptr<FileOps> m_fileOps;
    std::unique_ptr<Engine> m_other;
    QString m_path;
    QString m_error;
    QString m_detail; // the engine's reason behind Damaged
    int m_layout = kSchemaVersion; // of the file open, found by checkFile()
    bool m_readOnly = false;
    int m_busyTimeout = 3000;
    std::vector<Query*> m_queries;
};

} // namespace data
