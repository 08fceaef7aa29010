#include "connection.h"
#include "enginemessages.h"
#include "filesafety.h"
#include "programfilewriter.h"
#include "schema.h"
#include "sqlhelpers.h"
#include "sqliteengine.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <sqlite3.h>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace Qt::StringLiterals;

namespace data {
namespace {

bool isAscii(const QByteArray& s)
{
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

int asciiNoCase(const QByteArray& a, const QByteArray& b)
{
    const int n = std::min(a.size(), b.size());
    for (int i = 0; i < n; ++i) {
        const int ca = std::tolower(static_cast<unsigned char>(a[i]));
        const int cb = std::tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Sort keys of recently compared strings: sorting a list by status compares the
// same two words many thousand times.
const QCollatorSortKey& sortKey(const QByteArray& raw)
{
    // One of each per thread: a reader on another thread sorts too.
    thread_local QCollator collator { QLocale(QLocale::Chinese, QLocale::China) };
    thread_local QHash<QByteArray, QCollatorSortKey> cache;
    if (cache.size() > 4096)
        cache.clear();
    // The caller's bytes are SQLite's own (fromRawData): hash and keep a copy.
    const QByteArray s(raw.constData(), raw.size());
    auto it = cache.find(s);
    if (it == cache.end()) {
        // The key of the text with ASCII letters lowered (see compareText).
        QByteArray lowered = s;
        for (char& c : lowered)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        it = cache.insert(s, collator.sortKey(QString::fromUtf8(lowered)));
    }
    return *it;
}

int collateNoCase(void*, int la, const void* a, int lb, const void* b)
{
    return Connection::compareText(QByteArray::fromRawData(static_cast<const char*>(a), la),
        QByteArray::fromRawData(static_cast<const char*>(b), lb));
}

} // namespace

int Connection::compareText(const QByteArray& a, const QByteArray& b)
{
    if (a == b)
        return 0;
    const int plain = asciiNoCase(a, b);
    if (plain == 0 || (isAscii(a) && isAscii(b)))
        return plain;
    // By the texts with ASCII letters lowered, so that "BMW" and "bmw", equal here,
    // sort to the same place among the others (the collator alone would put "ｂｍｗ"
    // between them, and a sort or a GROUP BY would see them apart). A copy of the
    // first key: looking up the second may rehash or clear the cache.
    const QCollatorSortKey ka = sortKey(a);
    const int c = ka.compare(sortKey(b));
    if (c != 0)
        return c < 0 ? -1 : 1;
    return plain;
}

// The file's own backup, restore and name (databaseops.h); another engine hands out
// its own (Engine::databaseOps()).
class Connection::FileOps final : public DatabaseOps {
public:
    explicit FileOps(Connection& c)
        : m_c(c)
    {
    }

    DatabasePlace place() const override
    {
        const QString path = QDir::toNativeSeparators(m_c.path());
        return { u"数据库："_s, path, path };
    }

    bool backUp(const QString& target, CopyProgress* progress, QString* error) override
    {
        const QString folder = QFileInfo(target).absolutePath();
        // Copied over the live file, the copy would replace the database under its
        // own connection.
        if (sameFile(target, m_c.path()))
            return setError(error,
                u"“%1”就是正在使用的数据库，不能把备份保存在这里。请选择别的文件夹。"_s.arg(
                    QDir::toNativeSeparators(QFileInfo(target).absoluteFilePath())));
        if (!makeFolder(folder))
            return setError(
                error, u"无法创建文件夹“%1”，请检查它是否允许写入。"_s.arg(QDir::toNativeSeparators(folder)));
        if (progress)
            progress->begin(u"正在备份…"_s, QFileInfo(m_c.path()).size());
        if (m_c.backupTo(target, stepsOf(progress)))
            return true;
        return setError(error, m_c.lastError());
    }

    bool otherSeats(QStringList* machines, QString*) override
    {
        machines->clear(); // one seat
        return true;
    }

    QString unchangedText() const override { return u"当前数据没有被改动。"_s; }

    // SQLite counts every write transaction in the file's header (offset 24) in
    // rollback-journal mode; with the file's inode and size it also tells a file
    // put in its place by a restore. In WAL mode the counter does not move per
    // transaction, so the times and sizes of the file and its WAL tell instead (a
    // checkpoint moves them too: a copy too many, never one too few).
    bool changeMark(QString* mark, QString* error) override
    {
        mark->clear();
        if (!m_c.m_db)
            return setError(error, u"数据库没有打开。"_s);
        // Our own transaction is still open: what it will hold is not known yet.
        if (!sqlite3_get_autocommit(m_c.m_db))
            return true;
        const auto stamp = [](const QString& path) {
            struct stat st { };
            if (::stat(QFile::encodeName(path).constData(), &st) != 0)
                return u"-"_s;
            return u"%1.%2.%3.%4"_s.arg(quint64(st.st_ino))
                .arg(qint64(st.st_size))
                .arg(qint64(st.st_mtim.tv_sec))
                .arg(qint64(st.st_mtim.tv_nsec));
        };
        if (m_c.journalMode() == "wal") {
            *mark = u"wal:"_s + stamp(m_c.path()) + u'/' + stamp(m_c.path() + u"-wal"_s);
            return true;
        }
        QFile f(m_c.path());
        if (!f.open(QIODevice::ReadOnly))
            return setError(error, f.errorString());
        const QByteArray head = f.read(28);
        struct stat st { };
        if (head.size() < 28 || ::fstat(f.handle(), &st) != 0)
            return setError(error, f.errorString());
        const auto* b = reinterpret_cast<const uchar*>(head.constData()) + 24;
        const quint32 counter = quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 | b[3];
        *mark = u"file:%1.%2.%3"_s.arg(quint64(st.st_ino)).arg(qint64(st.st_size)).arg(counter);
        return true;
    }

    qint64 copyBytes() override
    {
        const QFileInfo wal(m_c.path() + u"-wal"_s);
        return QFileInfo(m_c.path()).size() + (wal.exists() ? wal.size() : 0);
    }

    bool restoreFrom(const QString& file, const QString& safetyCopy, CopyProgress* progress, const Reopen& reopen,
        QString* error) override;

private:
    static bool setError(QString* error, const QString& text)
    {
        if (error)
            *error = text;
        return false;
    }
    static std::function<void()> stepsOf(CopyProgress* p)
    {
        if (!p)
            return {};
        return [p] { p->step(); };
    }
    static void begin(CopyProgress* p, const QString& what, qint64 bytes)
    {
        if (p)
            p->begin(what, bytes);
    }

    Connection& m_c;
};

// The chosen file copied beside the live one and checked; its rows written into a
// new file of the program's own making (nothing else of the chosen file reaches the
// live one: no trigger, view, index or table of its own); the live database kept at
// `safetyCopy`; then every dataset and the file closed, the new file renamed over
// trfp.mdb in one step, and all opened again. A restored file that does not open
// gets the kept copy back.
bool Connection::FileOps::restoreFrom(
    const QString& file, const QString& safetyCopy, CopyProgress* progress, const Reopen& reopen, QString* error)
{
    const QString unchanged = unchangedText();
    const auto fail = [&](const QString& why) { return setError(error, why); };
    const QString live = m_c.path();
    const QString shown = QDir::toNativeSeparators(file);
    const QFileInfo info(file);
    if (!m_c.m_db)
        return fail(u"数据库没有打开。"_s + u'\n' + unchanged);
    if (const QString notAFile = notAFileText(file); !notAFile.isEmpty())
        return fail(notAFile + u'\n' + unchanged);
    if (sameFile(file, live))
        return fail(u"“%1”就是正在使用的数据库，不能用它恢复。"_s.arg(shown) + u'\n' + unchanged);

    // 1. The chosen file, copied beside the live one: the rename at the end is then
    //    one step on one disk, and the chosen file itself is never written.
    const QString incoming = live + u".restore"_s;
    removeWithJournal(incoming);
    QString why;
    begin(progress, u"正在读取备份文件…"_s, info.size());
    if (!copyInBlocks(file, incoming, kBlockSize, stepsOf(progress), &why))
        return fail(u"恢复没有进行：%1\n"_s.arg(why) + unchanged);

    // 2. Is it a sound database of this program?
    begin(progress, u"正在检查备份文件…"_s, 0);
    const auto verdict = verifyFile(incoming, &why, stepsOf(progress));
    if (verdict != Result::Opened) {
        removeWithJournal(incoming);
        return fail(unusableBackupText(verdict, file, why) + u'\n' + unchanged);
    }

    // 3. Its rows, and only they, into a new file of the program's own schema, which
    //    takes the copy's place.
    begin(progress, u"正在恢复…"_s, 0);
    if (!copyProgramRows(incoming, incoming, u".trfp-restore"_s, m_c.fileLine(), stepsOf(progress), &why)) {
        removeWithJournal(incoming);
        return fail(u"恢复没有进行：%1\n"_s.arg(why) + unchanged);
    }

    // 4. The live database as it is now, kept where the user finds it.
    if (!backUp(safetyCopy, progress, &why)) {
        removeWithJournal(incoming);
        return fail(u"无法先保存当前数据的副本，恢复没有进行：%1\n"_s.arg(why) + unchanged);
    }

    // 5. Everything closed, the new file renamed over trfp.mdb, everything reopened.
    begin(progress, u"正在恢复…"_s, 0);
    bool replaced = false;
    const bool reopened = reopen(&why, [&](QString* e) {
        replaced = replaceFile(incoming, live, e);
        return replaced;
    });
    if (!replaced) {
        removeWithJournal(incoming);
        return fail(u"恢复没有进行：%1\n"_s.arg(why) + unchanged);
    }
    if (reopened)
        return true;

    // The restored file does not open after all: the kept copy goes back.
    const QString back = live + u".restore"_s;
    QString undoWhy;
    const bool undone = reopen(&undoWhy,
        [&](QString* e) { return copyInBlocks(safetyCopy, back, kBlockSize, {}, e) && replaceFile(back, live, e); });
    if (undone)
        return fail(u"恢复后的数据库无法打开（%1），已换回恢复前的数据。\n"_s.arg(why) + unchanged);
    return fail(u"恢复后的数据库无法打开（%1），换回恢复前的数据也失败了（%2）。恢复前的数据保存在“%3”。"_s.arg(
        why, undoWhy, QDir::toNativeSeparators(QFileInfo(safetyCopy).absolutePath())));
}

Connection::Connection()
    : m_engine(std::make_unique<SqliteEngine>())
    , m_fileEngine(m_engine.get())
    , m_fileOps(std::make_unique<FileOps>(*this))
{
}

Connection::~Connection()
{
    close();
}

DatabaseOps& Connection::ops()
{
    DatabaseOps* other = m_other ? m_other->databaseOps() : nullptr;
    return other ? *other : *m_fileOps;
}

const DatabaseOps& Connection::ops() const
{
    return const_cast<Connection*>(this)->ops();
}

DatabasePlace Connection::place() const
{
    return ops().place();
}

bool Connection::backUp(const QString& target, CopyProgress* progress, QString* error)
{
    return ops().backUp(target, progress, error);
}

bool Connection::otherSeats(QStringList* machines, QString* error)
{
    return ops().otherSeats(machines, error);
}

bool Connection::restoreFrom(
    const QString& file, const QString& safetyCopy, CopyProgress* progress, const Reopen& reopen, QString* error)
{
    return ops().restoreFrom(file, safetyCopy, progress, reopen, error);
}

bool Connection::changeMark(QString* mark, QString* error)
{
    return ops().changeMark(mark, error);
}

qint64 Connection::copyBytes()
{
    return ops().copyBytes();
}

QString Connection::unchangedText() const
{
    return ops().unchangedText();
}

QString Connection::notAFileText(const QString& file)
{
    const QFileInfo info(file); // follows links: the checks are on what is read
    const QString shown = QDir::toNativeSeparators(file);
    if (!info.exists())
        return u"找不到文件“%1”。"_s.arg(shown);
    if (info.isDir())
        return u"“%1”是一个文件夹，不是文件。"_s.arg(shown);
    if (!info.isFile())
        return u"“%1”不是普通文件（管道、设备或套接字），不能用来恢复。"_s.arg(shown);
    return {};
}

bool Connection::sameFile(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
#ifdef Q_OS_UNIX
    struct stat sa { };
    struct stat sb { };
    if (::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
#endif
    const QFileInfo ia(a);
    const QFileInfo ib(b);
    if (ia.exists() && ib.exists())
        return ia.canonicalFilePath() == ib.canonicalFilePath();
    // One of them is not there (yet): the same name in the same folder.
    const QString folderA = QFileInfo(ia.absolutePath()).canonicalFilePath();
    return !folderA.isEmpty() && folderA == QFileInfo(ib.absolutePath()).canonicalFilePath()
        && ia.fileName() == ib.fileName();
}

QString Connection::unusableBackupText(Result verdict, const QString& file, const QString& reason)
{
    const QString shown = QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath());
    QString text;
    switch (verdict) {
    case Result::NotOurs:
        text = u"文件“%1”不是本程序的数据库或数据备份，不能用来恢复。"_s.arg(shown);
        break;
    case Result::Damaged:
        text = u"文件“%1”已损坏，不能用来恢复。请换一份备份文件。"_s.arg(shown);
        break;
    default:
        text = u"无法读取文件“%1”。"_s.arg(shown);
        break;
    }
    if (!reason.isEmpty())
        text += u'\n' + detailLine(reason);
    return text;
}

void Connection::close()
{
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
    m_engine->setHandle(nullptr);
}

void detail::setUpHandle(sqlite3* db, int busyTimeoutMs)
{
    sqlite3_busy_timeout(db, busyTimeoutMs);
    sqlite3_extended_result_codes(db, 1);
    // Same name as SQLite's own NOCASE, so other tools still read the file; here
    // Chinese text sorts by pinyin ("在售" before "已卖出" in descending order).
    sqlite3_create_collation(db, "NOCASE", SQLITE_UTF8, nullptr, collateNoCase);
}

void Connection::setup()
{
    m_engine->setHandle(m_db);
    m_engine->setReadOnly(m_readOnly, readOnlyText());
    detail::setUpHandle(m_db, m_busyTimeout);
}

void Connection::setBusyTimeout(int ms)
{
    m_busyTimeout = ms;
    if (m_db)
        sqlite3_busy_timeout(m_db, ms);
}

QString Connection::readOnlyText() const
{
    return readOnlyMessage(m_path);
}

QString Connection::fileLine() const
{
    return u"数据库文件："_s + QDir::toNativeSeparators(m_path);
}

Connection::Result Connection::open(const QString& folder)
{
    close();
    m_error.clear();
    m_readOnly = false;
    m_path = QDir(folder).absoluteFilePath(fileName());
    const QFileInfo info(m_path);

    if (!info.exists())
        return create(m_path) ? Result::Created : Result::Failed;

    // Look at the header before SQLite does anything with the file.
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly)) {
        m_error = u"无法读取数据库文件“%1”，请检查它是否允许读取。\n"_s.arg(QDir::toNativeSeparators(m_path))
            + detailLine(f.errorString());
        return Result::Failed;
    }
    const QByteArray head = f.read(16);
    f.close();
    if (head != QByteArray("SQLite format 3\0", 16)) {
        m_error = foreignText();
        return Result::NotOurs;
    }

    // One thread does all database work: the connection needs no mutex of its own.
    // SQLite opens a file it may not write read-only; probeReadOnly() tells.
    const QByteArray p = m_path.toUtf8();
    if (sqlite3_open_v2(p.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        m_error = engineMessage(m_db, fileLine());
        close();
        return Result::Failed;
    }
    setup();
    Result checked = checkFile();
    if (checked == Result::Opened)
        checked = checkNoCode();
    if (checked != Result::Opened) {
        close();
        return checked;
    }
    m_readOnly = probeReadOnly();
    m_engine->setReadOnly(m_readOnly, readOnlyText());
    if (m_layout < kSchemaVersion && !upgradeLayout()) {
        close();
        return Result::Failed;
    }
    return Result::Opened;
}

// What the layouts after the file's own add: missing columns appended, missing rows
// put in, the layout number written, all in one transaction. A column already there
// (a file some other tool changed) stays as it is.
namespace {

// One row a layout step adds, unless its key is there; false with the engine's error.
bool insertAddedRow(Engine& engine, const AddedRow& row)
{
    auto st = engine.prepare(insertMissingSql(row));
    if (!st)
        return false;
    int i = 0;
    for (const auto& v : row.values)
        if (!st->bind(++i, v.second))
            return false;
    return st->bind(++i, row.key) && st->step() == Statement::Step::Done;
}

} // namespace

bool Connection::upgradeLayout()
{
    const QString shown = QDir::toNativeSeparators(m_path);
    if (m_readOnly) {
        m_error = u"数据库文件“%1”是旧版的资料结构（版本 %2），需要更新为版本 %3 才能使用，但它不能写入。\n"
                  u"该文件没有被改动。请检查文件和程序文件夹是否允许写入，然后再试。"_s.arg(shown)
                      .arg(m_layout)
                      .arg(kSchemaVersion);
        return false;
    }
    const auto failed = [&] {
        const QString why = m_engine->lastError();
        m_engine->exec(u"ROLLBACK"_s);
        m_error = u"数据库文件“%1”是旧版的资料结构（版本 %2），更新为版本 %3 时出错，该文件没有被改动。\n"_s.arg(shown)
                      .arg(m_layout)
                      .arg(kSchemaVersion)
            + why;
        return false;
    };
    if (!m_engine->exec(u"BEGIN IMMEDIATE"_s))
        return failed();
    for (const LayoutStep& step : stepsFrom(m_layout)) {
        for (const TableDef& t : step.tables) {
            if (!m_engine->exec(u"CREATE TABLE IF NOT EXISTS"_s + createTableSql(t).mid(12)))
                return failed();
            for (const QString& index : t.indexes)
                if (!m_engine->exec(index))
                    return failed();
        }
        for (const auto& [table, column] : step.columns) {
            QSet<QString> have;
            detail::Statement st;
            const QByteArray sql = (u"PRAGMA table_info("_s + detail::quoted(table) + u")"_s).toUtf8();
            if (sqlite3_prepare_v2(m_db, sql.constData(), -1, &st.st, nullptr) != SQLITE_OK)
                return failed();
            while (sqlite3_step(st.st) == SQLITE_ROW)
                have.insert(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st.st, 1))).toLower());
            if (have.contains(column.name.toLower()))
                continue;
            if (!m_engine->exec(u"ALTER TABLE "_s + detail::quoted(table) + u" ADD COLUMN "_s
                    + detail::quoted(column.name) + u' ' + columnSql(column)))
                return failed();
        }
        for (const AddedRow& row : step.rows)
            if (!insertAddedRow(*m_engine, row))
                return failed();
    }
    if (!m_engine->exec(u"PRAGMA user_version = %1"_s.arg(kSchemaVersion)) || !m_engine->exec(u"COMMIT"_s))
        return failed();
    m_layout = kSchemaVersion;
    return true;
}

namespace {

QString lower(const unsigned char* text)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(text)).toLower();
}

bool isDamage(int code)
{
    return (code & 0xff) == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

} // namespace

// Opened when the file is a sound database of this program. Reads only. A file
// that names most of the program's tables is the program's own: anything wrong
// with it (a table or column missing, a page that does not read) makes it damaged,
// not foreign. Locks and disk errors are failures that may pass.
Connection::Result Connection::checkFile()
{
    const auto engineFailure = [this] {
        if (isDamage(sqlite3_extended_errcode(m_db)))
            return unreadable();
        m_error = engineMessage(m_db, fileLine());
        return Result::Failed;
    };

    QSet<QString> present;
    {
        detail::Statement st;
        if (sqlite3_prepare_v2(m_db, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &st.st, nullptr)
            != SQLITE_OK)
            return engineFailure();
        int rc;
        while ((rc = sqlite3_step(st.st)) == SQLITE_ROW)
            present.insert(lower(sqlite3_column_text(st.st, 0)));
        if (rc != SQLITE_DONE)
            return engineFailure();
    }
    if (!holdsMostTables([&](const TableDef& t) { return present.contains(t.name.toLower()); })) {
        m_error = foreignText();
        return Result::NotOurs;
    }

    // The tables and columns of the file's own layout; what later ones add comes at open.
    {
        detail::Statement st;
        if (sqlite3_prepare_v2(m_db, "PRAGMA user_version", -1, &st.st, nullptr) != SQLITE_OK
            || sqlite3_step(st.st) != SQLITE_ROW)
            return engineFailure();
        m_layout = layoutOfFile(sqlite3_column_int(st.st, 0));
    }
    if (m_layout > kSchemaVersion) {
        m_error = newerLayoutText(u"数据库文件“%1”"_s.arg(QDir::toNativeSeparators(m_path)), m_layout)
            + u"\n该文件没有被改动。请使用较新版本的程序。"_s;
        m_detail = m_error;
        return Result::Failed;
    }

    for (const auto& t : tablesAt(m_layout)) {
        if (!present.contains(t.name.toLower()))
            return damaged(u"缺少表“%1”"_s.arg(t.name));
        detail::Statement st;
        const QByteArray sql = (u"PRAGMA table_info("_s + detail::quoted(t.name) + u")"_s).toUtf8();
        if (sqlite3_prepare_v2(m_db, sql.constData(), -1, &st.st, nullptr) != SQLITE_OK)
            return engineFailure();
        QSet<QString> have;
        int rc;
        while ((rc = sqlite3_step(st.st)) == SQLITE_ROW)
            have.insert(lower(sqlite3_column_text(st.st, 1)));
        if (rc != SQLITE_DONE)
            return engineFailure();
        // A hidden row key may be missing from files of older versions: nothing needs it by name.
        for (const auto& c : t.columns)
            if (c.type != ColType::RowKey && !have.contains(c.name.toLower()))
                return damaged(u"表“%1”缺少字段“%2”"_s.arg(t.name, c.name));
    }

    // Every page of every table and index is read once: a page that is garbage shows
    // now, not in the middle of a save.
    detail::Statement check;
    if (sqlite3_prepare_v2(m_db, "PRAGMA quick_check(1)", -1, &check.st, nullptr) != SQLITE_OK)
        return engineFailure();
    const int rc = sqlite3_step(check.st);
    if (rc != SQLITE_ROW)
        return engineFailure();
    QString verdict = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(check.st, 0)));
    if (verdict != u"ok"_s)
        return damaged(verdict.remove(u"*** in database main ***"_s).simplified());
    return Result::Opened;
}

// The program makes no trigger and no view: one in the file came from elsewhere and
// may change or delete rows behind any save. The file is refused as it is; a restore
// of it (or of a backup) brings back its rows and nothing else. Reads only.
Connection::Result Connection::checkNoCode()
{
    QStringList found;
    {
        detail::Statement st;
        if (sqlite3_prepare_v2(m_db,
                "SELECT type, name FROM sqlite_master WHERE type IN ('trigger', 'view') ORDER BY type, name", -1,
                &st.st, nullptr)
            != SQLITE_OK) {
            m_error = engineMessage(m_db, fileLine());
            return Result::Failed;
        }
        int rc;
        while ((rc = sqlite3_step(st.st)) == SQLITE_ROW) {
            const QString type = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st.st, 0)));
            const QString name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st.st, 1)));
            found << (type == u"trigger"_s ? u"触发器“%1”"_s : u"视图“%1”"_s).arg(name);
        }
        if (rc != SQLITE_DONE) {
            m_error = engineMessage(m_db, fileLine());
            return Result::Failed;
        }
    }
    if (found.isEmpty())
        return Result::Opened;
    m_detail = found.join(u"、"_s);
    const QString backups = QDir(QFileInfo(m_path).absolutePath()).filePath(u"数据备份"_s);
    m_error = u"数据库文件“%1”中有本程序不会建立的%2，它们可能在保存资料时改动或删除数据，"
              u"程序不能使用这个文件。该文件没有被改动。\n"
              u"要取回资料，请先把这个文件移到别处保存，再启动程序，然后在“数据恢复”窗口中恢复："
              u"选择“数据备份”文件夹（%3）中最近的一份备份，或者选择移走的这个文件本身。"
              u"恢复只取回资料，不带触发器和视图。"_s.arg(
                  QDir::toNativeSeparators(m_path), m_detail, QDir::toNativeSeparators(backups));
    return Result::Damaged;
}

// The schema itself does not read. What survives of it is read leniently on a
// read-only handle of its own (writable_schema lets SQLite past a file shorter
// than its header says and past schema entries it cannot parse): most of the
// program's tables there = the program's damaged file; otherwise a foreign one.
Connection::Result Connection::unreadable()
{
    const QString reason = QString::fromUtf8(sqlite3_errmsg(m_db));
    sqlite3* db = nullptr;
    QSet<QString> present;
    const QByteArray p = m_path.toUtf8();
    if (sqlite3_open_v2(p.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK
        && sqlite3_exec(db, "PRAGMA writable_schema = ON", nullptr, nullptr, nullptr) == SQLITE_OK) {
        detail::Statement st;
        if (sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &st.st, nullptr)
            == SQLITE_OK)
            while (sqlite3_step(st.st) == SQLITE_ROW)
                present.insert(lower(sqlite3_column_text(st.st, 0)));
    }
    sqlite3_close_v2(db);
    if (!holdsMostTables([&](const TableDef& t) { return present.contains(t.name.toLower()); })) {
        m_error = foreignText();
        return Result::NotOurs;
    }
    return damaged(reason);
}

Connection::Result Connection::damaged(const QString& reason)
{
    m_detail = reason;
    const QString backups = QDir(QFileInfo(m_path).absolutePath()).filePath(u"数据备份"_s);
    m_error = u"数据库文件“%1”已损坏，程序不能使用它。该文件没有被改动。\n"
              u"请用“数据备份”文件夹（%2）中最近的一份副本恢复数据：先把损坏的文件移到别处保存，"
              u"再把副本中的 trfp.mdb 复制到程序文件夹，然后重新启动程序（“数据恢复”窗口做的也是这件事）。\n"_s.arg(
                  QDir::toNativeSeparators(m_path), QDir::toNativeSeparators(backups))
        + detailLine(reason);
    return Result::Damaged;
}

// Whether nothing can be saved: SQLite opened the file read-only (it could not
// open it for writing), or the folder does not let a write make its journal. The
// probe journals page 1 and rolls back, so nothing it writes stays. A lock held by
// another program is no sign of either: the probe does not wait for it and then
// takes the file as writable.
bool Connection::probeReadOnly()
{
    if (sqlite3_db_readonly(m_db, "main") == 1)
        return true;
    if (!QFileInfo(QFileInfo(m_path).absolutePath()).isWritable())
        return true;
    int version = 0;
    {
        detail::Statement st;
        if (sqlite3_prepare_v2(m_db, "PRAGMA user_version", -1, &st.st, nullptr) == SQLITE_OK
            && sqlite3_step(st.st) == SQLITE_ROW)
            version = sqlite3_column_int(st.st, 0);
    }
    sqlite3_busy_timeout(m_db, 0);
    int rc = sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) {
        const QByteArray write = "PRAGMA user_version = " + QByteArray::number(version);
        rc = sqlite3_exec(m_db, write.constData(), nullptr, nullptr, nullptr);
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    sqlite3_busy_timeout(m_db, m_busyTimeout);
    const int primary = rc & 0xff;
    return primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN || primary == SQLITE_PERM;
}

QString Connection::foreignText() const
{
    return u"文件“%1”不是本程序的数据库，程序不能使用它。\n该文件没有被改动。"_s.arg(QDir::toNativeSeparators(m_path));
}

bool Connection::create(const QString& path)
{
    // Built under a temporary name and renamed at the end, so that a failure never
    // leaves a half-made file that the next start would take for a foreign one.
    const QString tmp = path + u".new"_s;
    QFile::remove(tmp);
    const QByteArray p = tmp.toUtf8();
    const auto fail = [&](const QString& why) {
        m_error = why;
        close();
        QFile::remove(tmp);
        QFile::remove(tmp + u"-journal"_s);
        return false;
    };
    if (sqlite3_open_v2(p.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
        return fail(engineMessage(m_db, fileLine()));
    setup();
    QStringList sql { u"BEGIN"_s };
    for (const auto& t : tables()) {
        sql << createTableSql(t);
        sql << t.indexes;
    }
    sql << u"INSERT INTO zllb (zid, 资料类别) VALUES (1, '业务员')"_s
        << u"INSERT INTO zllb (zid, 资料类别) VALUES (2, '配件')"_s
        << u"INSERT INTO usertable (用户, 密码, 职务, 权限) VALUES ('Admin', NULL, NULL, '管理')"_s;
    for (const auto& s : sql)
        if (!exec(s))
            return fail(m_error + u'\n' + fileLine());
    // The rows the layout steps add (option categories), as an upgraded file has them.
    for (const AddedRow& row : addedRows())
        if (!insertAddedRow(engine(), row))
            return fail(engine().lastError() + u'\n' + fileLine());
    for (const auto& s : { u"PRAGMA user_version = %1"_s.arg(kSchemaVersion), u"COMMIT"_s })
        if (!exec(s))
            return fail(m_error + u'\n' + fileLine());
    close();
    if (!replaceFile(tmp, path, nullptr)) {
        QFile::remove(tmp);
        m_error = u"无法创建数据库文件“%1”：不能在程序文件夹中写入。请检查程序文件夹是否允许写入，然后再试。"_s.arg(
            QDir::toNativeSeparators(path));
        return false;
    }
    const QByteArray fp = path.toUtf8();
    if (sqlite3_open_v2(fp.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        m_error = engineMessage(m_db, fileLine());
        close();
        return false;
    }
    setup();
    return true;
}

// Statement by statement, so that each can be checked before it runs: on a
// read-only database a statement that would write is refused, not tried.
bool Connection::exec(const QString& sql)
{
    if (engine().exec(sql))
        return true;
    m_error = engine().lastError();
    return false;
}

bool Connection::backupTo(const QString& target, const std::function<void()>& blockCopied)
{
    if (!m_db) {
        m_error = u"数据库没有打开。"_s;
        return false;
    }
    SafeFileWrite out(target, target + u".part"_s);
    if (!out.open()) {
        m_error = out.error();
        return false;
    }
    const QString tmp = out.tempPath();
    bool ok = journalMode() == "wal" ? onlineCopy(tmp, target, blockCopied) : lockedCopy(tmp, target, blockCopied);
    if (ok && !out.commit()) {
        m_error = out.error();
        ok = false;
    }
    // The user knows the copy by its own name, not by the temporary one.
    if (!ok)
        m_error.replace(QDir::toNativeSeparators(tmp), QDir::toNativeSeparators(target));
    return ok; // an uncommitted copy goes with `out`
}

QByteArray Connection::journalMode()
{
    detail::Statement st;
    if (sqlite3_prepare_v2(m_db, "PRAGMA journal_mode", -1, &st.st, nullptr) != SQLITE_OK
        || sqlite3_step(st.st) != SQLITE_ROW)
        return {};
    return QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(st.st, 0))).toLower();
}

// With a rollback journal the file alone is the database. A read transaction of
// this connection holds SQLite's shared lock: nobody writes the file until it ends
// (a journal that a crashed writer left is rolled back when it begins), so the
// bytes copied are one consistent state. The kernel copies them about as fast as
// the disk allows, where the online backup would write page by page.
bool Connection::lockedCopy(const QString& tmp, const QString& target, const std::function<void()>& blockCopied)
{
    const QString where = u"备份文件："_s + QDir::toNativeSeparators(target);
    if (!sqlite3_get_autocommit(m_db)) {
        m_error = u"数据库正在保存资料，请稍后再备份。"_s;
        return false;
    }
    if (sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) {
        m_error = engineMessage(m_db, where);
        return false;
    }
    bool ok;
    {
        detail::Statement st;
        ok = sqlite3_prepare_v2(m_db, "SELECT count(*) FROM sqlite_master", -1, &st.st, nullptr) == SQLITE_OK
            && sqlite3_step(st.st) == SQLITE_ROW;
        if (!ok)
            m_error = engineMessage(m_db, where);
    }
    if (ok)
        ok = copyInBlocks(m_path, tmp, kBlockSize, blockCopied, &m_error);
    sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
    return ok;
}

// A database in WAL mode keeps recent changes beside the file: SQLite's online
// backup copies what a reader sees.
bool Connection::onlineCopy(const QString& tmp, const QString& target, const std::function<void()>& blockCopied)
{
    const QString where = u"备份文件："_s + QDir::toNativeSeparators(target);
    if (blockCopied)
        blockCopied();
    sqlite3* dest = nullptr;
    const QByteArray p = QFile::encodeName(tmp);
    bool ok = sqlite3_open_v2(p.constData(), &dest, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK;
    // The temporary file is thrown away on any failure, so it needs no journal; it
    // is forced to the disk once, whole, before it replaces the earlier copy.
    if (ok)
        ok = sqlite3_exec(dest, "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF", nullptr, nullptr, nullptr)
            == SQLITE_OK;
    if (ok) {
        sqlite3_backup* b = sqlite3_backup_init(dest, "main", m_db, "main");
        ok = b != nullptr;
        if (b) {
            // Progress is told per 64 KiB; the copy goes in steps of 1 MiB, each a
            // short read lock, so that another program can write between two steps.
            const int pageSize = std::max(pragmaInt("page_size"), 512);
            const int pagesPerBlock = std::max(1, int(kBlockSize / pageSize));
            int rc;
            int waited = 0;
            int pagesTold = 0;
            do {
                rc = sqlite3_backup_step(b, pagesPerBlock * 16);
                if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
                    // Another program's lock is waited for as long as a statement would wait.
                    if (waited >= m_busyTimeout)
                        break;
                    waited += sqlite3_sleep(20);
                } else if ((rc == SQLITE_OK || rc == SQLITE_DONE) && blockCopied) {
                    const int copied = sqlite3_backup_pagecount(b) - sqlite3_backup_remaining(b);
                    for (; pagesTold < copied; pagesTold += pagesPerBlock)
                        blockCopied();
                }
            } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
            ok = rc == SQLITE_DONE;
            // Leaves the step's failure on `dest`.
            sqlite3_backup_finish(b);
        }
        if (!ok)
            m_error = engineMessage(dest, where);
    } else {
        m_error = engineMessage(dest, where);
    }
    sqlite3_close_v2(dest);
    return ok;
}

int Connection::pragmaInt(const char* name)
{
    detail::Statement st;
    const QByteArray sql = QByteArray("PRAGMA ") + name;
    if (!m_db || sqlite3_prepare_v2(m_db, sql.constData(), -1, &st.st, nullptr) != SQLITE_OK
        || sqlite3_step(st.st) != SQLITE_ROW)
        return 0;
    return sqlite3_column_int(st.st, 0);
}

Connection::Result Connection::verifyFile(
    const QString& path, QString* reason, const std::function<void()>& tick, bool everyPage)
{
    Connection c;
    c.m_path = QFileInfo(path).absoluteFilePath();
    QFile f(c.m_path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (reason)
            *reason = f.errorString();
        return Result::Failed;
    }
    const QByteArray head = f.read(16);
    f.close();
    if (head != QByteArray("SQLite format 3\0", 16))
        return Result::NotOurs;
    const QByteArray p = QFile::encodeName(c.m_path);
    if (sqlite3_open_v2(p.constData(), &c.m_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        if (reason)
            *reason = QString::fromUtf8(sqlite3_errmsg(c.m_db));
        return Result::Failed;
    }
    c.setup();
    Result r = c.checkFile();
    if (r == Result::Opened && everyPage) {
        // Every page and every index entry, not only the quick look of an ordinary start.
        if (tick)
            sqlite3_progress_handler(
                c.m_db, 100000,
                [](void* f) {
                    (*static_cast<const std::function<void()>*>(f))();
                    return 0;
                },
                const_cast<std::function<void()>*>(&tick));
        detail::Statement check;
        if (sqlite3_prepare_v2(c.m_db, "PRAGMA integrity_check(1)", -1, &check.st, nullptr) != SQLITE_OK
            || sqlite3_step(check.st) != SQLITE_ROW) {
            c.m_detail = QString::fromUtf8(sqlite3_errmsg(c.m_db));
            r = isDamage(sqlite3_extended_errcode(c.m_db)) ? Result::Damaged : Result::Failed;
        } else {
            QString verdict = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(check.st, 0)));
            if (verdict != u"ok"_s) {
                c.m_detail = verdict.remove(u"*** in database main ***"_s).simplified();
                r = Result::Damaged;
            }
        }
        sqlite3_progress_handler(c.m_db, 0, nullptr, nullptr);
    }
    if (reason)
        *reason = r == Result::Failed && c.m_detail.isEmpty() ? c.m_error : c.m_detail;
    return r;
}

} // namespace data
