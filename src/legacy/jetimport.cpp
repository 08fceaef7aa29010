#include "jetimport.h"
#include "jetreader.h"

#include "data/connection.h"
#include "data/password.h"
#include "data/programfilewriter.h"
#include "data/schema.h"
#include "data/userstore.h"
#include "data/values.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringEncoder>
#include <QTime>
#include <cmath>
#include <future>

using namespace Qt::StringLiterals;

namespace legacy {
namespace {

using data::ColType;
using data::ColumnDef;
using data::TableDef;

constexpr qint64 kJetPage = 4096;
constexpr qint64 kProgressEvery = 512;
// Sources of a column that the Jet file does not hold (TablePlan::source).
constexpr int kRowNumber = -1; // the hidden row key: the row's number
constexpr int kEmpty = -2; // a column of a later layout: Null

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

QString titleOf(const QString& table)
{
    static const QHash<QString, QString> titles {
        { u"cust_sp"_s, u"车辆"_s },
        { u"cust"_s, u"品牌"_s },
        { u"qctp"_s, u"图片"_s },
        { u"usertable"_s, u"用户"_s },
        { u"zllb"_s, u"资料类别"_s },
        { u"zlmc"_s, u"资料名称"_s },
        { u"销货单位"_s, u"单位设置"_s },
        { u"bktime"_s, u"备份记录"_s },
    };
    return titles.value(table, table);
}

// Which Jet types a column of ours takes: a value is never read as something else.
bool accepts(ColType ours, JetType jet)
{
    switch (ours) {
    case ColType::Text:
        return jet == JetType::Text || jet == JetType::Memo;
    case ColType::Number:
        return jet == JetType::Double || jet == JetType::Float || jet == JetType::Long || jet == JetType::Int
            || jet == JetType::Byte || jet == JetType::Money;
    case ColType::Money:
        return jet == JetType::Money || jet == JetType::Long || jet == JetType::Int || jet == JetType::Byte;
    case ColType::DateTime:
        return jet == JetType::DateTime;
    case ColType::AutoNumber:
    case ColType::Whole:
        return jet == JetType::Long || jet == JetType::Int || jet == JetType::Byte;
    case ColType::YesNo:
        return jet == JetType::Bool;
    case ColType::Picture:
        return jet == JetType::Ole || jet == JetType::Binary;
    case ColType::RowKey:
        return false;
    }
    return false;
}

// One table of ours and where each of its columns is in the Jet table (-1: the
// hidden row key, numbered in the order the rows are read).
struct TablePlan {
    const TableDef* def = nullptr;
    std::unique_ptr<JetTable> jet;
    QVector<int> source;
};

class Importer {
public:
    Importer(const QString& jetPath, const QString& targetPath, const ProgressCallback& progress)
        : m_jetPath(jetPath)
        , m_targetPath(QFileInfo(targetPath).absoluteFilePath())
        , m_progress(progress)
    {
    }
    ImportResult run();

private:
    ImportResult fail(Outcome outcome, const QString& text)
    {
        ImportResult r;
        r.outcome = outcome;
        r.error = text;
        return r;
    }
    ImportResult damaged(const QString& reason)
    {
        return fail(Outcome::Damaged,
            u"文件“%1”是旧版程序的数据库，但已损坏或不完整（%2），不能转换。\n该文件没有被改动。"
            u"请改用“数据备份”文件夹中较近的一份副本。"_s.arg(native(m_jetPath), reason));
    }
    ImportResult writeFailed(const QString& reason)
    {
        return fail(Outcome::Failed,
            u"无法在文件夹“%1”中写入新的数据库，转换没有完成。\n原文件没有被改动。\n%2"_s.arg(
                native(QFileInfo(m_targetPath).absolutePath()), reason));
    }
    std::optional<ImportResult> plan();
    std::optional<ImportResult> copyAll();
    std::optional<ImportResult> copyTable(data::ProgramFileWriter& file, TablePlan& p, int index);
    bool report(const TablePlan& p, int index, qint64 done);
    void startHashing();
    std::optional<ImportResult> hashedPassword(qint64 row, QByteArray& buffer, data::Cell& cell);

    QString m_jetPath;
    QString m_targetPath;
    const ProgressCallback& m_progress;
    JetFile m_jet;
    std::vector<TablePlan> m_plans;
    QVector<TableCopied> m_copied;
    int m_hashed = 0;
    // Passwords kept in the clear, by row of usertable, and their hashes being made
    // on another thread while the cars are copied (each takes a fixed ~0.1 s).
    QVector<QString> m_clear;
    std::future<QVector<QString>> m_hashes;
    QVector<QString> m_hashesDone;
    bool m_hashesTaken = false;
};

// Opens the Jet file and finds every table and column of ours in it.
std::optional<ImportResult> Importer::plan()
{
    QString why;
    if (!m_jet.open(m_jetPath, &why))
        return damaged(why);
    QStringList missing;
    for (const TableDef& t : data::tables()) {
        TablePlan p;
        p.def = &t;
        p.jet = m_jet.table(t.name);
        if (!p.jet) {
            if (m_jet.hasTable(t.name))
                return damaged(u"表“%1”的定义读不出来"_s.arg(t.name));
            missing << t.name;
            continue;
        }
        for (const ColumnDef& c : t.columns) {
            if (c.type == ColType::RowKey) {
                p.source << kRowNumber;
                continue;
            }
            // The earlier program's file is of the first layout: later columns stay empty.
            if (!data::inLayout(data::kFirstLayout, t.name, c.name)) {
                p.source << kEmpty;
                continue;
            }
            const int at = p.jet->columnIndex(c.name);
            if (at < 0)
                return damaged(u"表“%1”缺少字段“%2”"_s.arg(t.name, c.name));
            if (!accepts(c.type, p.jet->columns()[at].type))
                return damaged(u"表“%1”的字段“%2”类型不符"_s.arg(t.name, c.name));
            p.source << at;
        }
        m_plans.push_back(std::move(p));
    }
    // Most of the program's tables there: its own file with something missing.
    // Fewer: an Access file of some other program.
    if (!data::holdsMostTables([&](const TableDef& t) { return !missing.contains(t.name); }))
        return fail(Outcome::Foreign,
            u"文件“%1”是 Access 数据库，但不是旧版程序的数据库（其中没有车辆、品牌、用户等表），不能转换。\n"
            u"该文件没有被改动。"_s.arg(native(m_jetPath)));
    if (!missing.isEmpty())
        return damaged(u"缺少表“%1”"_s.arg(missing.join(u"”、“"_s)));
    return std::nullopt;
}

bool Importer::report(const TablePlan& p, int index, qint64 done)
{
    if (!m_progress)
        return true;
    ImportProgress at;
    at.table = p.def->name;
    at.title = titleOf(p.def->name);
    at.done = done;
    at.total = p.jet->rowCount();
    at.tableIndex = index;
    at.tableCount = static_cast<int>(m_plans.size());
    return m_progress(at);
}

// Text into `out` as UTF-8, reusing its memory from row to row.
void putUtf8(QStringView text, QByteArray& out, data::Cell& cell)
{
    QStringEncoder utf8(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    out.resize(utf8.requiredSpace(text.size()));
    char* end = utf8.appendToBuffer(out.data(), text);
    cell.type = data::Cell::Text;
    cell.data = out.constData();
    cell.size = end - out.constData();
}

// The value of one Jet column, converted to the type of our column, as a cell that
// points into `buffer`. False with `why` when the value does not read or does not fit.
bool readValue(const JetTable& jet, int col, const ColumnDef& def, std::u16string& text, QByteArray& buffer,
    data::Cell& cell, QString* why)
{
    cell = data::Cell();
    if (jet.isNull(col))
        return true;
    const JetType type = jet.columns()[col].type;
    switch (def.type) {
    case ColType::Text:
        if (!jet.text(col, text, why))
            return false;
        // An empty text stays empty text, never Null.
        putUtf8(QStringView(text.data(), qsizetype(text.size())), buffer, cell);
        return true;
    case ColType::Number:
        cell.type = data::Cell::Real;
        cell.d = type == JetType::Money ? static_cast<double>(jet.money(col)) / 10000.0 : jet.real(col);
        return true;
    case ColType::Money:
        cell.type = data::Cell::Integer;
        cell.i = type == JetType::Money ? jet.money(col) : jet.integer(col) * 10000;
        return true;
    case ColType::DateTime: {
        const auto t = jetDateText(jet.real(col));
        if (!t) {
            *why = u"字段“%1”的日期超出范围"_s.arg(def.name);
            return false;
        }
        putUtf8(*t, buffer, cell);
        return true;
    }
    case ColType::AutoNumber:
    case ColType::Whole:
        cell.type = data::Cell::Integer;
        cell.i = jet.integer(col);
        return true;
    case ColType::YesNo:
        cell.type = data::Cell::Integer;
        cell.i = jet.boolValue(col) ? 1 : 0;
        return true;
    case ColType::Picture:
        if (!jet.bytes(col, buffer, why))
            return false;
        // A picture of no bytes is an empty value, not Null.
        cell.type = data::Cell::Bytes;
        cell.data = buffer.constData();
        cell.size = buffer.size();
        return true;
    case ColType::RowKey:
        break;
    }
    return true;
}

std::optional<ImportResult> Importer::copyTable(data::ProgramFileWriter& file, TablePlan& p, int index)
{
    const TableDef& t = *p.def;
    if (!file.startTable(t))
        return writeFailed(file.lastError());

    if (!report(p, index, 0))
        return fail(Outcome::Cancelled, u"转换已取消，没有写入任何文件。"_s);
    std::u16string text;
    // One buffer per column: the cells of a row point into them until it is written.
    std::vector<QByteArray> buffers(size_t(t.columns.size()));
    std::vector<data::Cell> row(size_t(t.columns.size()));
    qint64 rows = 0;
    int passwordColumn = -1;
    for (int i = 0; i < t.columns.size() && t.name == u"usertable"_s; ++i)
        if (t.columns[i].name == u"密码"_s)
            passwordColumn = i;
    while (p.jet->next()) {
        ++rows;
        for (int i = 0; i < t.columns.size(); ++i) {
            const int col = p.source[i];
            QString why;
            data::Cell& cell = row[size_t(i)];
            if (col == kEmpty) {
                cell = data::Cell();
            } else if (col == kRowNumber) {
                cell = data::Cell();
                cell.type = data::Cell::Integer;
                cell.i = rows;
            } else if (!readValue(*p.jet, col, t.columns[i], text, buffers[size_t(i)], cell, &why)) {
                return damaged(u"表“%1”第 %2 行：%3"_s.arg(t.name).arg(rows).arg(why));
            } else if (i == passwordColumn && cell.type == data::Cell::Text) {
                if (auto r = hashedPassword(rows, buffers[size_t(i)], cell))
                    return r;
            }
        }
        if (!file.insert(row)) {
            // A value the new table refuses (a text longer than its column) is the
            // file's fault; anything else is the disk's.
            if (file.refused())
                return damaged(
                    u"表“%1”第 %2 行的值不符合字段的要求：%3"_s.arg(t.name).arg(rows).arg(file.engineText()));
            return writeFailed(file.lastError());
        }
        if (rows % kProgressEvery == 0 && !report(p, index, rows))
            return fail(Outcome::Cancelled, u"转换已取消，没有写入任何文件。"_s);
    }
    // The table's definition counts its live rows: fewer read means pages that are
    // missing (a file cut short) or rows that do not read.
    if (rows != p.jet->rowCount())
        return damaged(u"表“%1”应有 %2 行，只读出 %3 行"_s.arg(t.name).arg(p.jet->rowCount()).arg(rows));
    if (!report(p, index, rows))
        return fail(Outcome::Cancelled, u"转换已取消，没有写入任何文件。"_s);
    m_copied.push_back({ t.name, rows });
    return std::nullopt;
}

// Writes the new file: every table of the schema, the rows in one transaction, the
// file checked and put in place of the target (data::ProgramFileWriter).
std::optional<ImportResult> Importer::copyAll()
{
    data::ProgramFileWriter file(m_targetPath, u".trfp-convert"_s);
    if (!file.create())
        return writeFailed(file.lastError());
    startHashing();
    for (int i = 0; i < static_cast<int>(m_plans.size()); ++i)
        if (auto r = copyTable(file, m_plans[static_cast<size_t>(i)], i))
            return r;
    if (!file.addLayoutRows(data::kFirstLayout) || !file.finish())
        return writeFailed(file.lastError());
    return std::nullopt;
}

// Which passwords of usertable are kept in the clear, as the sign-in's own rule has
// it (UserStore::hashClearPasswords): not Null, not empty, not already a hash. Read
// before the copy starts, and hashed on another thread meanwhile.
void Importer::startHashing()
{
    auto users = m_jet.table(u"usertable"_s);
    const int col = users ? users->columnIndex(u"密码"_s) : -1;
    if (col < 0)
        return;
    std::u16string text;
    QString ignored;
    while (users->next()) {
        QString clear;
        if (!users->isNull(col) && users->text(col, text, &ignored)) {
            const QString stored = QString::fromStdU16String(text);
            if (!stored.isEmpty() && !data::isPasswordHash(stored))
                clear = stored;
        }
        m_clear << clear;
    }
    m_hashes = std::async(std::launch::async, [clear = m_clear] {
        QVector<QString> hashes;
        for (const QString& c : clear)
            // The sign-in compares the typed text without its outer blanks.
            hashes << (c.isEmpty() ? QString() : data::hashPassword(data::trimControls(c)));
        return hashes;
    });
}

// The password of row `row` (1-based) of usertable: a clear one as its hash.
std::optional<ImportResult> Importer::hashedPassword(qint64 row, QByteArray& buffer, data::Cell& cell)
{
    const QString text = QString::fromUtf8(cell.data, cell.size);
    if (text.isEmpty() || data::isPasswordHash(text))
        return std::nullopt; // kept as it is
    if (!m_hashesTaken && m_hashes.valid()) {
        m_hashesDone = m_hashes.get();
        m_hashesTaken = true;
    }
    const qsizetype i = row - 1;
    QString hash = i < m_clear.size() && m_clear[i] == text ? m_hashesDone.value(i) : QString();
    if (hash.isEmpty())
        hash = data::hashPassword(data::trimControls(text));
    if (hash.isEmpty())
        return writeFailed(u"无法加密保存密码。"_s);
    putUtf8(hash, buffer, cell);
    ++m_hashed;
    return std::nullopt;
}

int jetVersion(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || !f.seek(0x14))
        return -1;
    const QByteArray b = f.read(1);
    return b.size() == 1 ? static_cast<unsigned char>(b[0]) : -1;
}

ImportResult Importer::run()
{
    const QFileInfo source(m_jetPath);
    if (!source.isFile())
        return fail(Outcome::Failed, u"找不到文件“%1”。"_s.arg(native(m_jetPath)));
    const QFileInfo target(m_targetPath);
    if (target.exists() && target.canonicalFilePath() == source.canonicalFilePath())
        return fail(Outcome::Failed, u"新数据库不能写在原文件“%1”上：原文件要保留。"_s.arg(native(m_jetPath)));
    if (!isJetFile(m_jetPath))
        return fail(
            Outcome::NotJet, u"文件“%1”不是旧版程序的数据库，不能转换。\n该文件没有被改动。"_s.arg(native(m_jetPath)));
    // The earlier program wrote Access 2000 files (version byte 1 at 0x14); older
    // and newer Access formats come from other programs.
    if (jetVersion(m_jetPath) != 1)
        return fail(Outcome::Foreign,
            u"文件“%1”是其他版本的 Access 数据库，不是旧版程序的数据库，不能转换。\n该文件没有被改动。"_s.arg(
                native(m_jetPath)));
    // A Jet file is whole pages; anything else was cut short while being copied.
    if (source.size() < 2 * kJetPage || source.size() % kJetPage != 0)
        return damaged(u"文件大小不是整页，可能在复制时被截断"_s);
    if (auto r = plan())
        return *r;

    if (auto r = copyAll())
        return *r;

    ImportResult r;
    r.outcome = Outcome::Converted;
    r.tables = m_copied;
    r.passwordsHashed = m_hashed;
    return r;
}

} // namespace

bool isJetFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(32);
    // Page 0: a page type byte, three more, then the engine's name.
    return head.size() >= 20 && head.at(0) == 0
        && (head.mid(4, 16) == QByteArray("Standard Jet DB\0", 16)
            || head.mid(4, 16) == QByteArray("Standard ACE DB\0", 16));
}

std::optional<QString> jetDateText(double days)
{
    // Days from 1899-12-30; before it the whole part counts back while the
    // fraction is still the time of that day (-1.25 = 1899-12-29 06:00).
    if (!std::isfinite(days) || days < -657434.0 || days >= 2958466.0)
        return std::nullopt;
    double whole = std::trunc(days);
    qint64 seconds = std::llround(std::fabs(days - whole) * 86400.0);
    qint64 dayNumber = static_cast<qint64>(whole);
    if (seconds >= 86400) {
        seconds -= 86400;
        dayNumber += 1;
    }
    const QDate date = QDate(1899, 12, 30).addDays(dayNumber);
    if (!date.isValid() || date.year() < 100 || date.year() > 9999)
        return std::nullopt;
    if (seconds == 0)
        return data::shortDate(date);
    return data::shortDate(date) + u' ' + QTime(0, 0).addSecs(static_cast<int>(seconds)).toString(u"HH:mm:ss"_s);
}

ImportResult importJet(const QString& jetPath, const QString& targetPath, const ProgressCallback& progress)
{
    return Importer(jetPath, targetPath, progress).run();
}

void removeLeftovers(const QString& folder)
{
    const QDir dir(folder);
    for (const QString& name :
        dir.entryList({ u".trfp-convert-*"_s }, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
        QDir(dir.filePath(name)).removeRecursively();
}

} // namespace legacy
