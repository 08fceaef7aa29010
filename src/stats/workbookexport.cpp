#include "workbookexport.h"

#include "data/filesafety.h"
#include "data/values.h"

#include "ui/dialogs.h"
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <cerrno>
#include <cmath>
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

// The workbook's cell formats.
struct Formats {
    lxw_format* bold = nullptr; // the title and the column titles
    lxw_format* amount = nullptr; // #,##0.00
    lxw_format* date = nullptr; // yyyy-mm-dd
    lxw_format* dateTime = nullptr; // yyyy-mm-dd hh:mm:ss
    lxw_format* total = nullptr; // "￥"#,##0.00: the totals' text, as numbers

    explicit Formats(lxw_workbook* book)
    {
        bold = workbook_add_format(book);
        format_set_bold(bold);
        amount = workbook_add_format(book);
        format_set_num_format(amount, "#,##0.00");
        date = workbook_add_format(book);
        format_set_num_format(date, "yyyy-mm-dd");
        dateTime = workbook_add_format(book);
        format_set_num_format(dateTime, "yyyy-mm-dd hh:mm:ss");
        total = workbook_add_format(book);
        format_set_num_format(total, "\"￥\"#,##0.00");
    }
};

// A date as the spreadsheet counts it: days since 1899-12-30, the time of day as
// the fraction.
const QDate kEpoch(1899, 12, 30);

double serial(const QDate& d)
{
    return static_cast<double>(kEpoch.daysTo(d));
}

double serial(const QDateTime& dt)
{
    return serial(dt.date()) + dt.time().msecsSinceStartOfDay() / 86400000.0;
}

// How many character widths a text takes: wide (CJK) characters two, others one.
// Read off the UTF-8 bytes: a lead byte of three or four bytes is a wide character.
int textWidth(const QByteArray& utf8)
{
    int w = 0;
    for (const char ch : utf8) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x80)
            ++w;
        else if (b >= 0xE0)
            w += 2;
        else if (b >= 0xC0)
            ++w;
    }
    return w;
}

// The width of an amount as #,##0.00 shows it.
int amountWidth(double v)
{
    const double a = std::fabs(v);
    const int digits = a >= 1 ? static_cast<int>(std::floor(std::log10(a))) + 1 : 1;
    return digits + (digits - 1) / 3 + 3 + (v < 0 ? 1 : 0);
}

// The cells of the workbook, written strictly row by row (constant-memory mode
// drops a cell above the row being written); the widest content of each column is
// noted on the way.
class SheetWriter {
public:
    SheetWriter(lxw_worksheet* sheet, int columns)
        : m_sheet(sheet)
        , m_widths(columns, 0)
    {
    }
    lxw_error error() const { return m_error; }
    const QVector<int>& widths() const { return m_widths; }

    void text(int row, int col, const QString& s, lxw_format* format = nullptr, bool measured = true)
    {
        if (s.isEmpty() || m_error != LXW_NO_ERROR)
            return;
        const QByteArray u = cellText(s);
        if (measured)
            note(col, textWidth(u) + (format ? 2 : 0)); // bold is wider
        m_error = worksheet_write_string(m_sheet, row, static_cast<lxw_col_t>(col), u.constData(), format);
    }
    void number(int row, int col, double v, lxw_format* format, int width)
    {
        note(col, width);
        if (m_error == LXW_NO_ERROR)
            m_error = worksheet_write_number(m_sheet, row, static_cast<lxw_col_t>(col), v, format);
    }

private:
    void note(int col, int width)
    {
        if (col < m_widths.size() && m_widths[col] < width)
            m_widths[col] = width;
    }

    lxw_worksheet* m_sheet;
    lxw_error m_error = LXW_NO_ERROR;
    QVector<int> m_widths;
};

constexpr int kWidestColumn = 50; // characters; longer text wraps off the edge as usual

void writeCells(const ReportContent& c, SheetWriter& w, const Formats& f)
{
    const int cols = c.columns.size();
    w.text(0, 2, c.title, f.bold, false); // spans the columns beside it
    for (int k = 0; k < cols; ++k) {
        QString title = c.columns[k].title;
        title.remove(u' ');
        w.text(1, k, title, f.bold);
    }

    // What each column holds: amounts and days as numbers, dates as dates, text.
    enum Kind { Text, Amount, Days, Date };
    QVector<Kind> kinds;
    for (const auto& col : c.columns)
        kinds << (col.field == kDaysInStock ? Days : col.number ? Amount : isDateField(col.field) ? Date : Text);

    for (int r = 0; r < c.rowCount && w.error() == LXW_NO_ERROR; ++r) {
        const int row = r + 2;
        for (int k = 0; k < cols; ++k) {
            const QString& field = c.columns[k].field;
            if (kinds[k] != Text) {
                const QVariant v = c.value(r, field);
                if (kinds[k] == Date && v.typeId() == QMetaType::QDate) {
                    w.number(row, k, serial(v.toDate()), f.date, 10);
                    continue;
                }
                if (kinds[k] == Date && v.typeId() == QMetaType::QDateTime) {
                    w.number(row, k, serial(v.toDateTime()), f.dateTime, 19);
                    continue;
                }
                if (kinds[k] != Date && isNumber(v)) {
                    const double d = v.toDouble();
                    if (kinds[k] == Amount)
                        w.number(row, k, d, f.amount, amountWidth(d));
                    else
                        w.number(row, k, d, nullptr, amountWidth(d) - 3);
                    continue;
                }
                if (!v.isValid())
                    continue; // Null: an empty cell
            }
            w.text(row, k, c.text(r, field)); // text, or a value that is not what its column holds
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
    // Numbers shown as the totals' text ("￥1,234.50"), so that they still add up.
    for (const auto& [k, t] : totals)
        w.number(totalsRow, k, c.totals.sums[t], f.total, amountWidth(c.totals.sums[t]) + 2);
}

// The sheet's name: the report mode, without what a sheet name cannot hold.
QByteArray sheetName(const QString& title)
{
    QString name = title;
    for (const QChar ch : u"[]:*?/\\"_s)
        name.replace(ch, u'-');
    return name.left(31).toUtf8();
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
    const QByteArray name = sheetName(content.title);
    lxw_worksheet* sheet = workbook_add_worksheet(book, name.constData());
    if (!sheet) {
        const int saved = errno;
        workbook_close(book);
        return fail(lxwText(LXW_ERROR_CREATING_TMPFILE, saved));
    }

    const Formats formats(book);
    const int columns = static_cast<int>(content.columns.size());
    SheetWriter writer(sheet, columns);
    // The report's title and the column titles stay in sight; the column titles filter.
    worksheet_freeze_panes(sheet, 2, 0);
    if (columns > 0)
        worksheet_autofilter(
            sheet, 1, 0, static_cast<lxw_row_t>(1 + content.rowCount), static_cast<lxw_col_t>(columns - 1));
    writeCells(content, writer, formats);
    // Widths fitted to the content (capped); the library writes them at the close.
    for (int k = 0; k < columns && writer.error() == LXW_NO_ERROR; ++k) {
        const double width = qBound(6, writer.widths()[k] + 2, kWidestColumn);
        worksheet_set_column(sheet, static_cast<lxw_col_t>(k), static_cast<lxw_col_t>(k), width, nullptr);
    }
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
    const QString exe = ui::spreadsheetProgram();
    return !exe.isEmpty() && QProcess::startDetached(exe, { u"-n"_s, file });
}

} // namespace stats
