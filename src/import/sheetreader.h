#pragma once
// A dealer's sheet read into rows of text: CSV and TXT (UTF-8 with or without BOM,
// or GBK/GB18030; comma, tab or semicolon), .xls through libfreexl, and .xlsx/.ods
// turned into CSV by the desktop's spreadsheet program run headless.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

namespace sheetimport {

struct Sheet {
    QStringList titles; // the title row
    QVector<QStringList> rows; // the rows below it, as text
    QVector<int> lineNumbers; // each row's number in the sheet (the first row is 1)
};

struct ReadResult {
    bool ok = false;
    Sheet sheet;
    QString error; // why the file could not be read, in Chinese
};

// The bytes of a text file as text: UTF-8 (a BOM is dropped), UTF-16 with a BOM
// (Excel's "Unicode text"), else GB18030 (which covers GBK) when the bytes are no UTF-8.
QString decodeText(const QByteArray& bytes);
// Comma, tab or semicolon: the one that splits the first lines most evenly.
QChar detectDelimiter(const QString& text);
// Rows of CSV text: fields in double quotes may hold the delimiter, line breaks and
// doubled quotes; CRLF, LF and CR all end a row.
QVector<QStringList> parseCsv(const QString& text, QChar delimiter);
// Rows (titles first) into a sheet: the title row is the first row with at least two
// filled cells among the first ten (a heading above the table is passed over);
// fully blank rows stay, so that they are counted as skipped.
Sheet toSheet(QVector<QStringList> rows);

// Reads the file by its ending (.csv, .txt, .xls, .xlsx, .ods). `spreadsheetProgram`
// converts .xlsx and .ods; when it is empty they are refused with how to save the
// sheet as CSV.
ReadResult readSheet(const QString& path, const QString& spreadsheetProgram);

// The text a refusal of an .xlsx/.ods without a spreadsheet program shows.
QString saveAsCsvHint();

} // namespace sheetimport
