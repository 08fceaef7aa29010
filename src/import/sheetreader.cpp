/*
 * Reads a sheet file into a Sheet of text rows. readSheet picks a reader by the file's ending. CSV
 * and TXT are decoded, their delimiter is detected and they are parsed. .xls is read cell by cell
 * with freexl. .xlsx and .ods are first turned into CSV by an external spreadsheet program and
 * then read as CSV. Every reader ends in toSheet, which finds the title row and gives every row
 * the same width. A failure returns ok false with a message in Chinese.
 */
#include "sheetreader.h"

#include "data/values.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QUrl>
#include <cerrno>
#include <freexl.h>
#include <iconv.h>

using namespace Qt::StringLiterals;

namespace sheetimport {

namespace {

// GB18030 (a superset of GBK and GB2312) through the C library's iconv.
QString fromGb18030(const QByteArray& bytes)
{
    iconv_t cd = iconv_open("UTF-8", "GB18030");
    // If iconv cannot provide this conversion, the bytes are decoded in the local 8-bit encoding
    // instead.
    if (cd == reinterpret_cast<iconv_t>(-1))
        return QString::fromLocal8Bit(bytes);
    QByteArray out;
    // The first size is a guess. On E2BIG the buffer doubles, and `to` is rebuilt from the offset
    // already written because resizing may move the data.
    out.resize(bytes.size() * 2 + 16);
    char* in = const_cast<char*>(bytes.constData());
    size_t inLeft = bytes.size();
    char* to = out.data();
    size_t outLeft = out.size();
    while (inLeft > 0) {
        // A result other than -1 means all input was converted, so the loop ends.
        if (iconv(cd, &in, &inLeft, &to, &outLeft) != static_cast<size_t>(-1))
            break;
        if (errno == E2BIG) {
            const qsizetype done = to - out.data();
            out.resize(out.size() * 2);
            to = out.data() + done;
            outLeft = out.size() - done;
        } else { // a byte that is no GB18030: a replacement character, and on
            const char repl[] = "\xEF\xBF\xBD";
            if (outLeft < 3) {
                const qsizetype done = to - out.data();
                out.resize(out.size() * 2);
                to = out.data() + done;
                outLeft = out.size() - done;
            }
            // Every remaining byte that does not convert, including an incomplete sequence at the
            // end, becomes one replacement character, and conversion resumes at the next byte.
            memcpy(to, repl, 3);
            to += 3;
            outLeft -= 3;
            ++in;
            --inLeft;
        }
    }
    iconv_close(cd);
    // Drops the unused tail of the buffer.
    out.truncate(to - out.data());
    return QString::fromUtf8(out);
}

// freexl hands dates and times over as text. Numbers are formatted as text. Empty cells and any
// other type give an empty string.
QString cellText(const FreeXL_CellValue& cell)
{
    switch (cell.type) {
    case FREEXL_CELL_INT:
        return QString::number(cell.value.int_value);
    case FREEXL_CELL_DOUBLE:
        return data::numberText(cell.value.double_value);
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
        return cell.value.text_value ? QString::fromUtf8(cell.value.text_value) : QString();
    default:
        return {};
    }
}

ReadResult failed(const QString& why)
{
    ReadResult r;
    r.error = why;
    return r;
}

ReadResult readXls(const QString& path)
{
    const void* handle = nullptr;
    const QByteArray name = QFile::encodeName(path);
    if (freexl_open(name.constData(), &handle) != FREEXL_OK) {
        // freexl may have set a handle even though opening failed, so it is closed here.
        if (handle)
            freexl_close(handle);
        return failed(
            u"无法读取Excel文件“%1”：它不是有效的 .xls 表格，或已损坏。"_s.arg(QDir::toNativeSeparators(path)));
    }
    QVector<QStringList> rows;
    unsigned int rowCount = 0;
    unsigned short colCount = 0;
    // Reads only worksheet 0. One cell that fails to read discards every row read so far and
    // returns an error.
    bool ok = freexl_select_active_worksheet(handle, 0) == FREEXL_OK
        && freexl_worksheet_dimensions(handle, &rowCount, &colCount) == FREEXL_OK;
    for (unsigned int r = 0; ok && r < rowCount; ++r) {
        QStringList row;
        row.reserve(colCount);
        for (unsigned short c = 0; c < colCount; ++c) {
            FreeXL_CellValue cell;
            if (freexl_get_cell_value(handle, r, c, &cell) != FREEXL_OK) {
                ok = false;
                break;
            }
            row << cellText(cell);
        }
        rows << row;
    }
    freexl_close(handle);
    if (!ok)
        return failed(u"无法读取Excel文件“%1”的第一张工作表。"_s.arg(QDir::toNativeSeparators(path)));
    ReadResult result;
    result.ok = true;
    result.sheet = toSheet(std::move(rows));
    return result;
}

ReadResult readCsvBytes(const QByteArray& bytes)
{
    const QString text = decodeText(bytes);
    ReadResult r;
    r.ok = true;
    // Once the bytes are in hand, CSV reading cannot fail; at worst the sheet comes out empty.
    r.sheet = toSheet(parseCsv(text, detectDelimiter(text)));
    return r;
}

ReadResult readCsv(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return failed(u"无法打开文件“%1”（%2）。"_s.arg(QDir::toNativeSeparators(path), f.errorString()));
    return readCsvBytes(f.readAll());
}

// The sheet's first worksheet as UTF-8 CSV, written by the spreadsheet program into
// a folder of our own (with its own user profile, so that a running instance of the
// program neither takes the job nor is disturbed).
ReadResult convertAndRead(const QString& path, const QString& program)
{
    // The folder, the profile and the CSV are deleted when `work` goes out of scope, so the CSV is
    // read before this function returns.
    QTemporaryDir work;
    if (!work.isValid())
        return failed(u"无法创建临时文件夹（%1）。"_s.arg(work.errorString()));
    const QString outDir = work.filePath(u"out"_s);
    QDir().mkpath(outDir);
    QProcess p;
    p.setProgram(program);
    p.setArguments({ u"--headless"_s, u"--norestore"_s,
        u"-env:UserInstallation="_s + QUrl::fromLocalFile(work.filePath(u"profile"_s)).toString(), u"--convert-to"_s,
        u"csv:Text - txt - csv (StarCalc):44,34,76"_s, u"--outdir"_s, outDir, QFileInfo(path).absoluteFilePath() });
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start();
    // The program gets 30 s to start and 180 s to finish. After a timeout it is killed and given 5
    // s to exit.
    const bool finished = p.waitForStarted(30000) && p.waitForFinished(180000);
    if (!finished) {
        p.kill();
        p.waitForFinished(5000);
    }
    // The output is named after the input without its last suffix: "a.b.xlsx" gives "a.b.csv".
    // Success means a normal exit and an existing file; the exit code is not checked.
    const QString csv = QDir(outDir).filePath(QFileInfo(path).completeBaseName() + u".csv"_s);
    if (!finished || p.exitStatus() != QProcess::NormalExit || !QFileInfo::exists(csv))
        return failed(u"电子表格程序没能把“%1”转换为CSV。\n"_s.arg(QDir::toNativeSeparators(path)) + saveAsCsvHint());
    return readCsv(csv);
}

} // namespace

QString decodeText(const QByteArray& bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    // Excel's "Unicode text" (.txt): UTF-16 with its BOM, tab-separated.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringDecoder::Utf16).decode(bytes);
    // A stateless decoder reports errors for this whole buffer. Plain ASCII is valid UTF-8 and
    // returns here; a single invalid byte sends the whole file to GB18030.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    return fromGb18030(bytes);
}

QChar detectDelimiter(const QString& text)
{
    // Counted outside quotes over the first lines; the delimiter that gives the
    // title row the most columns and keeps the next lines at the same count wins.
    const QList<QChar> candidates { u',', u'\t', u';' };
    // Comma is kept when no candidate gives the first row at least two columns.
    QChar best = u',';
    int bestScore = -1;
    for (const QChar d : candidates) {
        const QVector<QStringList> rows = parseCsv(text.left(8192), d);
        if (rows.isEmpty())
            continue;
        const int cols = rows.first().size();
        if (cols < 2)
            continue;
        int same = 0;
        for (qsizetype i = 1; i < rows.size() && i < 10; ++i)
            same += rows[i].size() == cols ? 1 : 0;
        // Agreement outweighs width. If comma gives 5 columns with 9 matching lines it scores
        // 9005; tab with 12 columns and 3 matching lines scores 3012, so comma wins. On a tie the
        // earlier candidate stays.
        const int score = same * 1000 + cols;
        if (score > bestScore) {
            bestScore = score;
            best = d;
        }
    }
    return best;
}

QVector<QStringList> parseCsv(const QString& text, QChar delimiter)
{
    QVector<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    // A quote opens a quoted field only before the field has any character; a quote in mid-field
    // is literal. Text after a closing quote is appended, so "ab"c gives abc.
    bool fieldStarted = false;
    const qsizetype n = text.size();
    const QChar* s = text.constData();
    const auto endField = [&] {
        row << field;
        field.clear();
        fieldStarted = false;
    };
    const auto endRow = [&] {
        endField();
        rows << row;
        row.clear();
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = s[i];
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < n && s[i + 1] == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
        } else if (c == u'"' && !fieldStarted) {
            quoted = true;
            fieldStarted = true;
        } else if (c == delimiter) {
            endField();
        } else if (c == u'\r' || c == u'\n') {
            // CRLF counts as one break. An empty line gives a row with one empty field.
            if (c == u'\r' && i + 1 < n && s[i + 1] == u'\n')
                ++i;
            endRow();
        } else {
            field += c;
            fieldStarted = true;
        }
    }
    // The last row is kept even without a final line break; a final break adds no empty row, and
    // empty text gives no rows.
    if (fieldStarted || !field.isEmpty() || !row.isEmpty())
        endRow();
    return rows;
}

Sheet toSheet(QVector<QStringList> rows)
{
    Sheet sheet;
    const auto filled = [](const QStringList& row) {
        int count = 0;
        for (const QString& cell : row)
            count += cell.trimmed().isEmpty() ? 0 : 1;
        return count;
    };
    qsizetype titleRow = -1;
    for (qsizetype i = 0; i < rows.size() && i < 10; ++i)
        if (filled(rows[i]) >= 2) {
            titleRow = i;
            break;
        }
    // Without a row of two filled cells among the first ten, the first row with any filled cell
    // becomes the title row; with none at all, the sheet has no titles and no rows.
    if (titleRow < 0)
        for (qsizetype i = 0; i < rows.size(); ++i)
            if (filled(rows[i]) > 0) {
                titleRow = i;
                break;
            }
    if (titleRow < 0)
        return sheet;
    for (const QString& t : rows[titleRow])
        sheet.titles << t.trimmed();
    // Trailing columns without a title and without a value are dropped.
    qsizetype width = sheet.titles.size();
    // Trailing blank titles are dropped, then the width grows to cover any filled cell below. With
    // titles A, B, "", "" and a value in the fourth cell of a data row, the width is 4.
    while (width > 0 && sheet.titles[width - 1].isEmpty())
        --width;
    for (qsizetype i = titleRow + 1; i < rows.size(); ++i)
        for (qsizetype c = width; c < rows[i].size(); ++c)
            if (!rows[i][c].trimmed().isEmpty())
                width = c + 1;
    while (sheet.titles.size() < width)
        sheet.titles << QString();
    sheet.titles = sheet.titles.mid(0, width);
    sheet.rows.reserve(rows.size() - titleRow - 1);
    sheet.lineNumbers.reserve(rows.size() - titleRow - 1);
    // Rows above the title row are dropped. Each kept row is cut or padded to the width, so every
    // row has exactly as many cells as titles.
    for (qsizetype i = titleRow + 1; i < rows.size(); ++i) {
        QStringList& row = rows[i];
        if (row.size() > width)
            row.resize(width);
        while (row.size() < width)
            row << QString();
        sheet.rows << std::move(row);
        // One-based number of the parsed row. For CSV a quoted line break stays inside one row, so
        // this counts records, not text lines.
        sheet.lineNumbers << static_cast<int>(i + 1);
    }
    return sheet;
}

QString saveAsCsvHint()
{
    return u"请在Excel或WPS表格中打开这个文件，选择“文件 → 另存为”，保存类型选“CSV（逗号分隔）”，"
           u"再导入保存好的CSV文件；也可以另存为“Excel 97-2003 工作簿（*.xls）”。"_s;
}

ReadResult readSheet(const QString& path, const QString& spreadsheetProgram)
{
    const QFileInfo info(path);
    if (!info.exists())
        return failed(u"文件“%1”不存在。"_s.arg(QDir::toNativeSeparators(path)));
    if (!info.isFile())
        return failed(u"“%1”不是文件。"_s.arg(QDir::toNativeSeparators(path)));
    // The ending is compared without regard to case. .txt goes through the same detection, so
    // tab-separated text reads as well.
    const QString suffix = info.suffix().toLower();
    if (suffix == u"csv"_s || suffix == u"txt"_s)
        return readCsv(path);
    if (suffix == u"xls"_s)
        return readXls(path);
    if (suffix == u"xlsx"_s || suffix == u"ods"_s) {
        // No program given means .xlsx and .ods are refused with the hint on saving as CSV.
        if (spreadsheetProgram.isEmpty())
            return failed(u"本机没有安装能转换 .%1 文件的电子表格程序。\n"_s.arg(suffix) + saveAsCsvHint());
        return convertAndRead(path, spreadsheetProgram);
    }
    return failed(
        u"不能导入“%1”：只能导入 .csv、.txt、.xls、.xlsx 和 .ods 文件。"_s.arg(QDir::toNativeSeparators(path)));
}

} // namespace sheetimport
