/*
 * Stores the previewed sheet and reports the result. importCars stops early when the connection is
 * read-only or no row is Ready. Otherwise it copies the data to a dated safety folder. Then, in
 * one transaction, it makes the missing brands and inserts every Ready row through a single
 * prepared statement. Only after the commit does it write the refused rows as a CSV beside the
 * source. The helpers report failures through the shared ImportSummary. makeMissingBrands runs
 * before insertRows in the same transaction, so a failed insert also undoes the new brands.
 */
#include "carimport.h"

#include "admin/backup.h"
#include "data/brandstore.h"
#include "data/connection.h"
#include "data/engine.h"
#include "data/filesafety.h"
#include "data/transaction.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

using namespace Qt::StringLiterals;

namespace sheetimport {

namespace {

const QString kBrand = u"客户名称"_s;

// A cell is quoted only when it holds a comma, a quote or a line break, and inner quotes are
// doubled: a"b,c becomes "a""b,c".
QString csvField(const QString& text)
{
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n') && !text.contains(u'\r'))
        return text;
    QString t = text;
    t.replace(u'"', u"\"\""_s);
    return u'"' + t + u'"';
}

// Brand names compare as the file's NOCASE does: ASCII letters without case.
QString brandKey(const QString& name)
{
    QString k = name;
    for (QChar& c : k)
        if (c.unicode() < 128)
            c = c.toLower();
    return k;
}

// Makes the brands the ready rows name that are not there yet, under one new
// brand "导入 yyyy-MM-dd" (made only when needed, taken again on a second import
// that day).
bool makeMissingBrands(data::Connection& connection, const RowConverter& converter, const Preview& preview,
    const QDate& day, ImportSummary& summary)
{
    // When no column goes to 客户名称, no row names a brand, so there is nothing to make and the
    // import goes on.
    const int brandColumn = converter.columnOf(kBrand);
    if (brandColumn < 0)
        return true;
    data::BrandStore brands(connection);
    const auto existing = brands.all();
    if (!existing) {
        summary.error = brands.lastError();
        return false;
    }
    // known grows as names are queued. A brand named twice in the sheet, or as "Audi" and "AUDI",
    // is made once, spelled as in its first ready row.
    QSet<QString> known;
    for (const data::BrandRow& b : *existing)
        known.insert(brandKey(b.name));
    QStringList missing;
    for (const CarRow& row : preview.rows) {
        if (row.state != CarRow::Ready || row.values[brandColumn].isNull())
            continue;
        const QString name = row.values[brandColumn].toString();
        if (!known.contains(brandKey(name))) {
            known.insert(brandKey(name));
            missing << name;
        }
    }
    if (missing.isEmpty())
        return true;
    // The parent name is set before the lookup so that text() can name it whether it is reused or
    // made here.
    summary.parentBrand = u"导入 "_s + day.toString(u"yyyy-MM-dd"_s);
    qint64 parent = 0;
    // Only a top-level brand (parent 0) whose name matches exactly is reused, so a second import
    // on the same day adds under the same parent.
    for (const data::BrandRow& b : *existing)
        if (b.name == summary.parentBrand && b.parent.toLongLong() == 0)
            parent = b.key;
    if (parent == 0) {
        const auto key = brands.add(0, summary.parentBrand);
        if (!key) {
            summary.error = brands.lastError();
            return false;
        }
        parent = *key;
    }
    for (const QString& name : missing)
        if (!brands.add(parent, name)) {
            summary.error = brands.lastError();
            return false;
        }
    // Set only once every add has succeeded; on a later failure importCars clears it again.
    summary.newBrands = missing;
    return true;
}

// Builds one "insert into cust_sp (...) values (?, ...)" from the converter's columns, each name
// quoted by the engine. row.values[i] is bound to parameter i+1, so values must follow columns()
// order.
bool insertRows(
    data::Connection& connection, const RowConverter& converter, const Preview& preview, ImportSummary& summary)
{
    data::Engine& engine = connection.engine();
    QStringList names;
    QStringList marks;
    for (const QString& c : converter.columns()) {
        names << engine.quoted(c);
        marks << u"?"_s;
    }
    const auto st = engine.prepare(
        u"insert into cust_sp ("_s + names.join(u", "_s) + u") values ("_s + marks.join(u", "_s) + u')');
    if (!st) {
        summary.error = engine.lastError();
        return false;
    }
    const int count = static_cast<int>(names.size());
    for (const CarRow& row : preview.rows) {
        if (row.state != CarRow::Ready)
            continue;
        for (int i = 0; i < count; ++i)
            if (!st->bind(i + 1, row.values[i])) {
                summary.error = engine.lastError();
                return false;
            }
        // The statement is reset after each row so that it can run again for the next one. A
        // failed step or reset stops the whole import.
        if (st->step() == data::Statement::Step::Failed || !st->reset()) {
            summary.error = engine.lastError();
            return false;
        }
        // Counts only the rows actually stepped; importCars sets it back to 0 if the transaction
        // is abandoned.
        ++summary.imported;
    }
    return true;
}

} // namespace

QString ImportSummary::text() const
{
    // On failure only the error is shown. On success the text gives the counts, the new brands,
    // the refused file or why it failed, and the safety copy.
    if (!ok)
        return u"没有导入任何车辆：\n"_s + error + u"\n数据库没有改动。"_s;
    QString t = u"已导入 %1 辆车，跳过 %2 行空行，拒绝 %3 行。"_s.arg(imported).arg(skipped).arg(refused);
    if (!newBrands.isEmpty())
        t += u"\n新品牌 %1 个（%2）已建在“%3”下，可以稍后移到合适的位置。"_s.arg(newBrands.size())
                 .arg(newBrands.join(u"、"_s), parentBrand);
    if (!refusedFile.isEmpty())
        t += u"\n被拒绝的行及原因已保存在：\n"_s + QDir::toNativeSeparators(refusedFile);
    if (!refusedFileError.isEmpty())
        t += u"\n被拒绝的行没能保存：\n"_s + refusedFileError;
    t += u"\n导入前的数据已备份在：\n"_s + QDir::toNativeSeparators(safetyCopy);
    return t;
}

QString importSafetyFolder(const QString& programFolder, const QDateTime& when)
{
    return QDir(admin::backupRoot(programFolder)).filePath(u"导入前-"_s + when.toString(u"yyyyMMdd-HHmmss"_s));
}

QString refusedFilePath(const QString& sourceFile, const QDateTime& when)
{
    const QFileInfo info(sourceFile);
    return info.absoluteDir().filePath(
        info.completeBaseName() + u"-未导入-"_s + when.toString(u"yyyyMMdd-HHmmss"_s) + u".csv"_s);
}

QByteArray refusedCsv(const Sheet& sheet, const Preview& preview)
{
    QString out;
    QStringList head { u"行号"_s, u"原因"_s };
    for (const QString& t : sheet.titles)
        head << csvField(t);
    out += head.join(u',') + u"\r\n"_s;
    for (qsizetype i = 0; i < preview.rows.size(); ++i) {
        const CarRow& row = preview.rows[i];
        if (row.state != CarRow::Refused)
            continue;
        // The sheet's own line number (0 when lineNumbers is shorter), the joined reasons, then
        // the raw cells as read, not the converted values.
        QStringList line { QString::number(sheet.lineNumbers.value(i)), csvField(row.reasons()) };
        for (const QString& cell : sheet.rows[i])
            line << csvField(cell);
        out += line.join(u',') + u"\r\n"_s;
    }
    // Prefixed with the UTF-8 byte order mark that the header promises.
    return "\xEF\xBB\xBF" + out.toUtf8();
}

ImportSummary importCars(data::Connection& connection, const Sheet& sheet, const RowConverter& converter,
    const Preview& preview, const ImportRequest& request)
{
    ImportSummary summary;
    // These counts come from the preview, not from the insert, and are kept even when nothing is
    // stored.
    summary.skipped = preview.empty;
    summary.refused = preview.refused;
    // Both checks come before the safety copy, so a refused import leaves no backup folder behind.
    if (connection.isReadOnly()) {
        summary.error = connection.readOnlyText();
        return summary;
    }
    if (preview.ready == 0) {
        summary.error = u"表格中没有可以导入的车辆。"_s;
        return summary;
    }

    // The data as it is now, kept the way a restore keeps it.
    summary.safetyCopy = importSafetyFolder(request.programFolder, request.now);
    QString why;
    // The copy is made before any write. If it fails, the database has not been touched.
    if (!admin::copyDatabase(connection, summary.safetyCopy, &why)) {
        summary.error = u"导入前的安全备份失败：\n"_s + why;
        return summary;
    }

    {
        // The block ends the transaction guard's life before ok is set, so ok is true only after a
        // commit.
        data::Transaction tx(connection);
        if (!tx.isActive()) {
            summary.error = tx.lastError();
            return summary;
        }
        if (!makeMissingBrands(connection, converter, preview, request.now.date(), summary)
            || !insertRows(connection, converter, preview, summary) || !tx.commit()) {
            // makeMissingBrands and insertRows set their own error. Only a failed commit leaves it
            // empty, and then the transaction's error is used.
            if (summary.error.isEmpty())
                summary.error = tx.lastError();
            summary.imported = 0;
            summary.newBrands.clear();
            return summary; // the guard rolls everything back
        }
    }
    summary.ok = true;

    // This runs after the commit, so a CSV that cannot be written leaves ok true and only sets
    // refusedFileError.
    if (preview.refused > 0) {
        const QString target = refusedFilePath(request.sourceFile, request.now);
        data::SafeFileWrite out(target);
        // A failure at open, write or commit alike is reported through out.error().
        if (out.open() && out.write(refusedCsv(sheet, preview)) && out.commit())
            summary.refusedFile = target;
        else
            summary.refusedFileError = out.error();
    }
    return summary;
}

} // namespace sheetimport
