#include "workbookexport.h"

#include "data/filesafety.h"
#include "data/values.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <xlsxwriter.h>

using namespace Qt::StringLiterals;

namespace stats {
namespace {

QString lxwText(lxw_error e, int savedErrno)
{
    if (savedErrno != 0)
        return data::fileErrorText(savedErrno);
    switch (e) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
        return u"内存不足"_s;
    case LXW_ERROR_CREATING_XLSX_FILE:
        return u"无法创建文件"_s;
    case LXW_ERROR_CREATING_TMPFILE:
        return u"无法创建临时文件"_s;
    default:
        return u"写入出错（代码 %1）"_s.arg(static_cast<int>(e));
    }
}

// Whether the zip file at `path` ends with its end-of-central-directory record
// (the workbook has no zip comment, so it is the last 22 bytes).
bool zipComplete(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() < 22 || !f.seek(f.size() - 22))
        return false;
    return f.read(4) == QByteArray("PK\x05\x06", 4);
}

// Excel refuses longer strings; cut on a UTF-8 character boundary.
QByteArray cellText(const QString& text)
{
    constexpr int kMax = 32767;
    QByteArray u = text.toUtf8();
    if (u.size() > kMax) {
        int n = kMax;
        while (n > 0 && (static_cast<unsigned char>(u[n]) & 0xC0) == 0x80)
            --n;
        u.truncate(n);
    }
    return u;
}

bool isNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

// The cells of the workbook, written strictly row by row (constant-memory mode
// drops a cell above the row being written).
class SheetWriter {
public:
    explicit SheetWriter(lxw_worksheet* sheet)
        : m_sheet(sheet)
    {
    }
    lxw_error error() const { return m_error; }

    void text(int row, int col, const QString& s)
    {
        if (s.isEmpty() || m_error != LXW_NO_ERROR)
            return;
        const QByteArray u = cellText(s);
        m_error = worksheet_write_string(m_sheet, row, static_cast<lxw_col_t>(col), u.constData(), nullptr);
    }
    void number(int row, int col, double v)
    {
        if (m_error == LXW_NO_ERROR)
            m_error = worksheet_write_number(m_sheet, row, static_cast<lxw_col_t>(col), v, nullptr);
    }

private:
    lxw_worksheet* m_sheet;
    lxw_error m_error = LXW_NO_ERROR;
};

void writeCells(const ReportContent& c, SheetWriter& w)
{
    const int cols = c.columns.size();
    w.text(0, 2, c.title);
    for (int k = 0; k < cols; ++k) {
        QString title = c.columns[k].title;
        title.remove(u' ');
        w.text(1, k, title);
    }

    for (int r = 0; r < c.rowCount && w.error() == LXW_NO_ERROR; ++r) {
        const int row = r + 2;
        for (int k = 0; k < cols; ++k) {
            const QString& field = c.columns[k].field;
            // Amount columns go in as numbers; dates and text as the grid shows them
            // (a date as yyyy-MM-dd, without its time of day).
            if (c.columns[k].number) {
                const QVariant v = c.value(r, field);
                if (isNumber(v)) {
                    w.number(row, k, v.toDouble());
                    continue;
                }
            }
            w.text(row, k, c.text(r, field));
        }
    }

    // Each total under its own column; the label two columns left of the first one.
    const int totalsRow = c.rowCount + 4;
    QList<QPair<int, int>> totals; // column, total number
    for (int k = 0; k < cols; ++k) {
        const int t = c.columns[k].total;
        if (t >= 1 && t <= 8 && c.visibleTotals.contains(t))
            totals.append({ k, t });
    }
    const int first = totals.isEmpty() ? 0 : totals.first().first;
    if (!totals.isEmpty() && first == 0) {
        // No column left of the first total: the label sits above it, in the last empty row.
        w.text(totalsRow - 1, 0, u"合计金额"_s);
    } else {
        w.text(totalsRow, std::max(first - 2, 0), u"合计金额"_s);
    }
    for (const auto& [k, t] : totals)
        w.text(totalsRow, k, totalText(c.totals.sums[t]));
}

} // namespace

QString totalText(double amount)
{
    QString s = QString::number(amount, 'f', 2);
    if (s == u"-0.00"_s)
        s = u"0.00"_s;
    return u"￥"_s + s;
}

bool writeWorkbook(const ReportContent& content, const QString& path, QString* error)
{
    const auto fail = [&](const QString& reason) {
        if (error)
            *error = u"无法保存报表“%1”：%2"_s.arg(QDir::toNativeSeparators(path), reason);
        return false;
    };

    const QFileInfo target(path);
    const QFileInfo folder(target.absolutePath());
    if (!folder.exists())
        return fail(u"文件夹不存在"_s);
    if (!folder.isDir())
        return fail(u"“%1”不是文件夹"_s.arg(QDir::toNativeSeparators(folder.absoluteFilePath())));
    if (target.isDir())
        return fail(u"同名的文件夹已存在"_s);

    // Written under a temporary name in the same folder, renamed when complete.
    data::SafeFileWrite out(target.absoluteFilePath());
    if (!out.open())
        return fail(out.reason());
    const QByteArray partName = QFile::encodeName(out.tempPath());
    const QByteArray tmpDir = QFile::encodeName(folder.absoluteFilePath());

    lxw_workbook_options options {};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = const_cast<char*>(tmpDir.constData());
    errno = 0;
    lxw_workbook* book = workbook_new_opt(partName.constData(), &options);
    if (!book)
        return fail(lxwText(LXW_ERROR_MEMORY_MALLOC_FAILED, errno));
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    if (!sheet) {
        const int saved = errno;
        workbook_close(book);
        return fail(lxwText(LXW_ERROR_CREATING_TMPFILE, saved));
    }

    SheetWriter writer(sheet);
    writeCells(content, writer);
    if (writer.error() != LXW_NO_ERROR) {
        const int saved = errno;
        workbook_close(book);
        return fail(lxwText(writer.error(), saved));
    }
    errno = 0;
    const lxw_error closed = workbook_close(book);
    if (closed != LXW_NO_ERROR)
        return fail(lxwText(closed, errno));
    // The library's last buffered bytes may have been lost unseen: a whole
    // workbook ends with the zip's closing record.
    if (!zipComplete(out.tempPath()))
        return fail(data::fileErrorText(ENOSPC));
    if (!out.commit())
        return fail(out.reason());
    return true;
}

ExportResult exportReport(const ReportContent& content, const QString& programFolder, const QDateTime& now,
    const std::function<bool(const QString& file)>& openInSpreadsheet, QString* message)
{
    ExportResult result;
    result.caption = u"信息"_s;
    const auto say = [&](const QString& text) {
        if (message)
            *message = text;
    };

    const QString folder = QDir(programFolder).filePath(u"导出"_s);
    const QFileInfo folderInfo(folder);
    if (folderInfo.exists() && !folderInfo.isDir()) {
        say(u"无法创建导出文件夹“%1”：同名的文件已存在"_s.arg(QDir::toNativeSeparators(folder)));
        return result;
    }
    QString why;
    if (!data::makeFolder(folder, &why)) {
        say(u"无法创建导出文件夹“%1”：%2"_s.arg(QDir::toNativeSeparators(folder), why));
        return result;
    }

    QString base = content.title + u'-' + now.toString(u"yyyyMMdd-HHmmss"_s);
    base.replace(u'/', u'-');
    QString file = QDir(folder).filePath(base + u".xlsx"_s);
    // Two exports within one second get their own files.
    for (int i = 2; QFileInfo::exists(file); ++i)
        file = QDir(folder).filePath(base + u"-%1.xlsx"_s.arg(i));

    QString error;
    if (!writeWorkbook(content, file, &error)) {
        say(error);
        return result;
    }
    result.file = file;
    if (openInSpreadsheet && openInSpreadsheet(file)) {
        result.outcome = ExportResult::Opened;
        result.caption.clear();
        say({});
        return result;
    }
    result.outcome = ExportResult::Kept;
    say(u"没有安装Excel!\n请先安装!\n报表已保存在："_s + QDir::toNativeSeparators(file));
    return result;
}

bool openInSpreadsheetProgram(const QString& file)
{
    for (const QString& name : { u"libreoffice"_s, u"soffice"_s, u"localc"_s }) {
        const QString exe = QStandardPaths::findExecutable(name);
        if (!exe.isEmpty() && QProcess::startDetached(exe, { u"-n"_s, file }))
            return true;
    }
    return false;
}

} // namespace stats
