#include "serverbackup.h"
#include "pgengine.h"
#include "server.h"
#include "serverschema.h"

#include "data/connection.h"
#include "data/databaseops.h"
#include "data/enginemessages.h"
#include "data/filesafety.h"
#include "data/programfilewriter.h"
#include "data/schema.h"
#include "data/sqlhelpers.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using data::ColType;

namespace pg {
namespace {

const QString kUnchanged = u"服务器上的资料没有被改动。"_s;

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

bool setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// The columns of a table as the statements name them, quoted for the server.
QString serverColumns(const data::TableDef& t)
{
    QStringList cols;
    for (const auto& c : t.columns)
        cols << quoted(c.name);
    return cols.join(u", "_s);
}

bool hasPicture(const data::TableDef& t)
{
    for (const auto& c : t.columns)
        if (c.type == ColType::Picture)
            return true;
    return false;
}

// Rows fetched from the server at a time: few where a row may hold a photo.
int fetchSize(const data::TableDef& t)
{
    return hasPicture(t) ? 16 : 500;
}

// Tells the progress; false when the caller asked to stop.
bool tell(const ProgressCallback& progress, CopyProgress::Stage stage, const QString& table, qint64 done, qint64 total,
    int index, int count)
{
    if (!progress)
        return true;
    CopyProgress p;
    p.stage = stage;
    p.table = table;
    p.done = done;
    p.total = total;
    p.tableIndex = index;
    p.tableCount = count;
    return progress(p);
}

// --- Backup -----------------------------------------------------------------

// Fills the new file from the server, inside the server's transaction that is
// already under way.
bool fillFile(Server& server, data::ProgramFileWriter& file, const QString& where, const ProgressCallback& progress,
    CopyProgress::Stage stage, QString* error)
{
    const auto fileFailed = [&] { return setError(error, file.lastError()); };
    const auto serverFailed = [&] { return setError(error, server.lastError()); };
    const auto& tables = data::tables();

    Rows counts;
    QStringList countSql;
    for (const auto& t : tables)
        countSql << u"(SELECT count(*) FROM "_s + quoted(t.name) + u')';
    if (!server.exec(u"SELECT "_s + countSql.join(u", "_s), {}, &counts) || counts.count() != 1)
        return serverFailed();

    QVector<QVariant> row;
    for (int ti = 0; ti < tables.size(); ++ti) {
        const auto& t = tables[ti];
        const qint64 total = counts.text(0, ti).toLongLong();
        if (!tell(progress, stage, t.name, 0, total, ti, int(tables.size())))
            return setError(error, u"备份已取消。"_s);
        if (!file.startTable(t))
            return fileFailed();

        // A cursor: the rows come a few at a time, however large the table.
        if (!server.exec(u"DECLARE backup_rows NO SCROLL CURSOR FOR SELECT "_s + serverColumns(t) + u" FROM "_s
                + quoted(t.name) + u" ORDER BY "_s + quoted(keyColumn(t))))
            return serverFailed();
        const QString fetch = u"FETCH FORWARD %1 FROM backup_rows"_s.arg(fetchSize(t));
        qint64 done = 0;
        for (;;) {
            Rows rows;
            if (!server.exec(fetch, {}, &rows))
                return serverFailed();
            if (rows.count() == 0)
                break;
            row.resize(rows.columns());
            for (int r = 0; r < rows.count(); ++r) {
                for (int c = 0; c < rows.columns(); ++c)
                    row[c] = rows.value(r, c);
                if (!file.insert(row))
                    return fileFailed();
            }
            done += rows.count();
            if (!tell(progress, stage, t.name, done, total, ti, int(tables.size())))
                return setError(error, u"备份已取消。"_s);
        }
        if (!server.exec(u"CLOSE backup_rows"_s))
            return serverFailed();

        // Every row read is in the file.
        const qint64 inFile = file.rowsOf(t.name);
        if (inFile != total)
            return setError(error,
                u"备份文件中表“%1”的记录数（%2）与服务器上的（%3）不同，备份没有完成。\n"_s.arg(t.name).arg(inFile).arg(
                    total)
                    + where);
    }
    return true;
}

bool backup(
    Server& server, const QString& target, const ProgressCallback& progress, CopyProgress::Stage stage, QString* error)
{
    const QString where = u"备份文件："_s + shown(target);
    const QString folder = QFileInfo(target).absolutePath();
    if (!data::makeFolder(folder))
        return setError(error, u"无法创建文件夹“%1”，请检查它是否允许写入。"_s.arg(QDir::toNativeSeparators(folder)));
    if (!server.isOpen())
        return setError(error, u"没有连接到数据库服务器，不能备份。"_s);

    // The new file is made beside the target and checked before it takes the
    // target's place; on failure it goes with everything beside it.
    data::ProgramFileWriter file(target, u".trfp-backup"_s, where);
    if (!file.create())
        return setError(error, file.lastError());
    {
        // One state of the whole server: every table read in the same snapshot.
        Transaction tx(server);
        if (!tx.isActive() || !server.exec(u"SET TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY"_s))
            return setError(error, server.lastError());
        if (!fillFile(server, file, where, progress, stage, error))
            return false;
        if (!tx.commit())
            return setError(error, server.lastError());
    }
    if (!file.finish())
        return setError(error, u"备份文件检查未通过，备份没有完成。\n"_s + file.lastError());
    return true;
}

// --- Restore ----------------------------------------------------------------

// A cell of the file as the server's column takes it. The file's engine keeps
// whatever a column was given; the server does not: text that came as bytes is
// read as UTF-8, a picture that came as text is its bytes.
QVariant fileValue(const data::Cell& cell, ColType type)
{
    switch (cell.type) {
    case data::Cell::Null:
        return {};
    case data::Cell::Integer:
        return cell.i;
    case data::Cell::Real:
        return cell.d;
    case data::Cell::Bytes: {
        const QByteArray bytes(cell.data, cell.size);
        if (type == ColType::Text || type == ColType::DateTime)
            return QString::fromUtf8(bytes);
        return bytes;
    }
    case data::Cell::Text:
        break;
    }
    if (type == ColType::Picture)
        return QByteArray(cell.data, cell.size);
    return QString::fromUtf8(cell.data, cell.size);
}

// Parameters per statement the server takes at most.
constexpr int kMaxParameters = 65535;
// Rows sent in one statement: one round trip for many rows, bounded in bytes.
constexpr int kRowsPerInsert = 200;
constexpr qint64 kBytesPerInsert = 8 << 20;

// Inserts every row of one table of the file; the server's transaction is under way.
bool loadTable(Server& server, data::Engine& in, int layout, const data::TableDef& t, const QString& where,
    const ProgressCallback& progress, int index, QString* error)
{
    const auto fileFailed = [&] { return setError(error, in.lastError() + u'\n' + where); };
    const int count = int(data::tables().size());

    const QString key = t.columns.first().type == ColType::RowKey ? u"rowid"_s : data::detail::quoted(keyColumn(t));

    qint64 total = 0;
    {
        auto st = in.prepare(u"SELECT count(*) FROM "_s + data::detail::quoted(t.name));
        if (!st || st->step() != data::Statement::Step::Row)
            return fileFailed();
        total = st->integer(0);
    }
    if (!tell(progress, CopyProgress::Stage::Loading, t.name, 0, total, index, count))
        return setError(error, u"恢复已取消。"_s);

    auto st = in.prepare(data::selectAtLayout(t, layout) + u" ORDER BY "_s + key);
    if (!st)
        return fileFailed();

    const int columns = int(t.columns.size());
    const int perInsert = std::min(kRowsPerInsert, kMaxParameters / columns);
    const QString head = u"INSERT INTO "_s + quoted(t.name) + u" ("_s + serverColumns(t) + u") VALUES "_s;
    QVariantList values;
    int rows = 0;
    qint64 bytes = 0;
    qint64 done = 0;
    const auto flush = [&] {
        if (rows == 0)
            return true;
        QStringList tuples;
        for (int r = 0; r < rows; ++r) {
            QStringList marks;
            for (int c = 0; c < columns; ++c)
                marks << u"$"_s + QString::number(r * columns + c + 1);
            tuples << u'(' + marks.join(u", "_s) + u')';
        }
        if (!server.exec(head + tuples.join(u", "_s), values))
            return setError(error, server.lastError() + u"\n表："_s + t.name);
        if (server.rowsAffected() != rows)
            return setError(error, u"表“%1”的记录没有全部写入服务器。\n"_s.arg(t.name) + server.place());
        done += rows;
        values.clear();
        rows = 0;
        bytes = 0;
        return tell(progress, CopyProgress::Stage::Loading, t.name, done, total, index, count)
            || setError(error, u"恢复已取消。"_s);
    };

    std::vector<data::Cell> cells(static_cast<size_t>(columns));
    data::Statement::Step step;
    while ((step = st->step()) == data::Statement::Step::Row) {
        st->cells(0, columns, cells.data());
        for (int c = 0; c < columns; ++c) {
            values << fileValue(cells[size_t(c)], t.columns[c].type);
            bytes += cells[size_t(c)].size;
        }
        ++rows;
        if ((rows >= perInsert || bytes >= kBytesPerInsert) && !flush())
            return false;
    }
    if (step != data::Statement::Step::Done)
        return fileFailed();
    if (!flush())
        return false;
    if (done != total)
        return setError(
            error, u"表“%1”读出的记录数（%2）与文件中的（%3）不同。\n"_s.arg(t.name).arg(done).arg(total) + where);
    return true;
}

QString seatsText(const QStringList& machines)
{
    return u"以下电脑上的本程序仍连接着数据库：%1。\n"
           u"请先在这些电脑上退出程序，然后再恢复数据。"_s.arg(machines.join(u"、"_s));
}

} // namespace

bool backupToFile(Server& server, const QString& target, const ProgressCallback& progress, QString* error)
{
    return backup(server, target, progress, CopyProgress::Stage::Reading, error);
}

bool otherSeats(Server& server, QStringList* machines, QString* error)
{
    // A connection through the local socket has no address (port -1); one whose
    // details this user may not see has none either (port Null).
    Rows rows;
    if (!server.exec(u"SELECT CASE WHEN client_port IS NULL THEN NULL WHEN client_port = -1 THEN ''"
                     u" ELSE coalesce(client_hostname, host(client_addr)) END"
                     u" FROM pg_stat_activity"
                     u" WHERE datname = current_database() AND application_name = $1 AND pid <> pg_backend_pid()"
                     u" ORDER BY 1"_s,
            { u"trfp"_s }, &rows))
        return setError(error, server.lastError());
    machines->clear();
    for (int r = 0; r < rows.count(); ++r) {
        if (rows.isNull(r, 0))
            *machines << u"另一台电脑（地址无权查看）"_s;
        else if (rows.text(r, 0).isEmpty())
            *machines << u"本机"_s;
        else
            *machines << rows.text(r, 0);
    }
    machines->removeDuplicates();
    return true;
}

bool restoreFromFile(Server& server, const QString& source, const QString& safetyCopyTarget,
    const ProgressCallback& progress, QString* error)
{
    const auto fail = [&](const QString& text) { return setError(error, text + u'\n' + kUnchanged); };
    const auto cancelled = [&] { return fail(u"恢复已取消。"_s); };
    if (!server.isOpen())
        return setError(error, u"没有连接到数据库服务器，不能恢复数据。"_s);

    // 1. The file: a sound database of this program.
    const QString safetyFolder = QFileInfo(safetyCopyTarget).absolutePath();
    if (!data::makeFolder(safetyFolder))
        return fail(u"无法创建文件夹“%1”，请检查它是否允许写入。"_s.arg(QDir::toNativeSeparators(safetyFolder)));
    if (!tell(progress, CopyProgress::Stage::Checking, {}, 0, 0, 0, 0))
        return cancelled();
    {
        QString why;
        const auto verdict = data::Connection::verifyFile(
            source, &why, [&] { tell(progress, CopyProgress::Stage::Checking, {}, 0, 0, 0, 0); });
        if (verdict != data::Connection::Result::Opened)
            return fail(data::Connection::unusableBackupText(verdict, source, why));
    }

    // 2. Nobody else at work on the data.
    QStringList machines;
    QString why;
    if (!otherSeats(server, &machines, &why))
        return fail(why);
    if (!machines.isEmpty())
        return fail(seatsText(machines));

    // 3. An empty database gets the program's tables; another's is refused.
    const SchemaResult schema = createSchema(server, &why);
    if (schema != SchemaResult::Created && schema != SchemaResult::Present)
        return setError(error, why);

    // 4. The server's data as it is now, kept before anything changes.
    if (!backup(server, safetyCopyTarget, progress, CopyProgress::Stage::SafetyCopy, &why))
        return fail(u"无法先保存服务器上现有资料的安全副本，恢复没有进行：\n"_s + why);

    // 5. The file's rows in place of the server's, in one transaction.
    data::ProgramFileReader in;
    const QString where = u"备份文件："_s + shown(source);
    if (!in.open(source))
        return fail(in.lastError() + u'\n' + where);

    const auto& tables = data::tables();
    QStringList names;
    for (const auto& t : tables)
        names << quoted(t.name);
    Transaction tx(server);
    const auto serverFailed = [&] { return fail(server.lastError()); };
    if (!tx.isActive())
        return serverFailed();
    // Seats that connect from now on wait for the tables until the restore is done;
    // one that connected since the look above is still refused.
    if (!server.exec(u"SET LOCAL lock_timeout = '30s'"_s)
        || !server.exec(u"LOCK TABLE "_s + names.join(u", "_s) + u" IN ACCESS EXCLUSIVE MODE"_s))
        return serverFailed();
    if (!otherSeats(server, &machines, &why))
        return fail(why);
    if (!machines.isEmpty())
        return fail(seatsText(machines));
    // The highest keys the server holds now: the key counters are set past them as
    // well, so that they are past every key whether the transaction commits or not
    // (the server does not roll a counter back).
    QList<qint64> keptMax;
    for (const auto& t : tables) {
        Rows rows;
        if (!server.exec(
                u"SELECT coalesce(max("_s + quoted(keyColumn(t)) + u"), 0) FROM "_s + quoted(t.name), {}, &rows))
            return serverFailed();
        keptMax << rows.text(0, 0).toLongLong();
    }
    for (const auto& name : names)
        if (!server.exec(u"DELETE FROM "_s + name))
            return serverFailed();
    const int layout = in.layout();
    for (int ti = 0; ti < tables.size(); ++ti)
        if (!loadTable(server, in.engine(), layout, tables[ti], where, progress, ti, &why))
            return fail(why);
    // The rows the layouts after the file's add (option categories), where missing.
    for (const auto& step : data::stepsFrom(layout))
        if (!addLayoutRows(server, step.rows))
            return serverFailed();
    // New rows get keys past the restored ones.
    for (int ti = 0; ti < tables.size(); ++ti) {
        const auto& t = tables[ti];
        const QString key = keyColumn(t);
        if (!server.exec(u"SELECT setval(pg_get_serial_sequence($1, $2), greatest(max("_s + quoted(key)
                    + u"), $3) + 1, false) FROM "_s + quoted(t.name),
                { quoted(t.name), serverName(key), keptMax[ti] }))
            return serverFailed();
    }
    if (!tx.commit())
        return serverFailed();
    return true;
}

// --- The connection's operations on a server ---------------------------------

namespace {

// The stages told as the window's status line names them; the bar runs to and fro
// within each, since the rows to come are not known in bytes.
ProgressCallback stepsOf(data::CopyProgress* p)
{
    if (!p)
        return {};
    return [p, stage = -1](const CopyProgress& at) mutable {
        if (int(at.stage) != stage) {
            stage = int(at.stage);
            switch (at.stage) {
            case CopyProgress::Stage::Checking:
                p->begin(u"正在检查备份文件…"_s, 0);
                break;
            case CopyProgress::Stage::SafetyCopy:
                p->begin(u"正在保存当前数据的副本…"_s, 0);
                break;
            case CopyProgress::Stage::Reading:
                p->begin(u"正在备份…"_s, 0);
                break;
            case CopyProgress::Stage::Loading:
                p->begin(u"正在恢复…"_s, 0);
                break;
            }
        }
        p->step();
        return true;
    };
}

class ServerOps final : public data::DatabaseOps {
public:
    explicit ServerOps(PgEngine& engine)
        : m_engine(engine)
    {
    }

    data::DatabasePlace place() const override { return placeOf(m_engine.server()); }

    bool backUp(const QString& target, data::CopyProgress* progress, QString* error) override
    {
        // The copy reads in a transaction of its own on the same connection.
        if (m_engine.inTransaction())
            return setError(error, u"数据库正在保存资料，请稍后再备份。"_s);
        // A connection the server dropped is made again first; a server still gone
        // is told, the copy not made.
        if (!m_engine.reconnect())
            return setError(error, m_engine.lastError());
        return backupToFile(m_engine.server(), target, stepsOf(progress), error);
    }

    bool otherSeats(QStringList* machines, QString* error) override
    {
        return pg::otherSeats(m_engine.server(), machines, error);
    }

    QString unchangedText() const override { return kUnchanged; }

    // The row versions tell: every table's row count, the sum of its row versions
    // (an UPDATE moves one, whatever seat wrote) and the highest and the sum of its
    // keys (a DELETE then an INSERT leaves the count but takes a new key from the
    // counter). Exact and read in one snapshot, unlike the server's statistics,
    // which lag behind a commit and are lost in a crash. It costs one pass over
    // each table's rows, the photos themselves (kept aside by the server) unread.
    bool changeMark(QString* mark, QString* error) override
    {
        mark->clear();
        if (m_engine.inTransaction())
            return true;
        if (!m_engine.reconnect())
            return setError(error, m_engine.lastError());
        QStringList parts;
        for (const auto& t : data::tables()) {
            const QString key = quoted(keyColumn(t));
            parts << u"(SELECT count(*) || '.' || coalesce(sum("_s + quoted(rowVersionColumn())
                    + u"), 0) || '.' || coalesce(max("_s + key + u"), 0) || '.' || coalesce(sum("_s + key
                    + u"), 0) FROM "_s + quoted(t.name) + u')';
        }
        Rows rows;
        if (!m_engine.server().exec(u"SELECT "_s + parts.join(u" || '/' || "_s), {}, &rows) || rows.count() != 1)
            return setError(error, m_engine.server().lastError());
        *mark = u"server:"_s + rows.text(0, 0);
        return true;
    }

    qint64 copyBytes() override
    {
        Rows rows;
        if (!m_engine.reconnect()
            || !m_engine.server().exec(u"SELECT pg_database_size(current_database())"_s, {}, &rows)
            || rows.count() != 1)
            return -1;
        return rows.text(0, 0).toLongLong();
    }

    // The file's rows in place of the server's in one transaction, after the server's
    // data was kept at `safetyCopy`, and only while no other seat is connected. The
    // connection stays; the datasets read again.
    bool restoreFrom(const QString& file, const QString& safetyCopy, data::CopyProgress* progress,
        const data::Reopen& reopen, QString* error) override
    {
        if (const QString notAFile = data::Connection::notAFileText(file); !notAFile.isEmpty())
            return setError(error, notAFile + u'\n' + kUnchanged);
        if (m_engine.inTransaction())
            return setError(error, u"数据库正在保存资料，请稍后再恢复。"_s + u'\n' + kUnchanged);
        if (!m_engine.reconnect())
            return setError(error, m_engine.lastError() + u'\n' + kUnchanged);
        if (!restoreFromFile(m_engine.server(), file, safetyCopy, stepsOf(progress), error))
            return false;
        // The restore is done whatever follows: a dataset that does not read now tells
        // so when its window is made again on the restored data.
        QString why;
        if (reopen)
            reopen(&why, {});
        return true;
    }

private:
    PgEngine& m_engine;
};

} // namespace

data::DatabasePlace placeOf(const Server& server)
{
    const QString host = server.host();
    const QString shown = host.isEmpty() || host.startsWith(u'/') ? u"本机"_s : host;
    return { u"数据库服务器："_s, shown + u'/' + server.database(), server.place() };
}

data::DatabaseOps* PgEngine::databaseOps()
{
    if (!m_ops)
        m_ops = std::make_shared<ServerOps>(*this);
    return m_ops.get();
}

} // namespace pg
