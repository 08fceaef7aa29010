#pragma once
// Storing the cars of a previewed sheet: a safety copy of the data first, then
// every row that can be read in one transaction, brands not yet there made under
// one new brand "导入 yyyy-MM-dd", and the refused rows written to a CSV beside the
// source file.
#include "rowconverter.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

namespace data {
class Connection;
}

namespace sheetimport {

struct ImportRequest {
    QString sourceFile; // the sheet (the refused rows go beside it)
    QString programFolder; // the safety copy goes to its 数据备份 folder
    QDateTime now;
};

struct ImportSummary {
    bool ok = false;
    int imported = 0;
    int skipped = 0;
    int refused = 0;
    QStringList newBrands; // made under parentBrand
    QString parentBrand;
    QString safetyCopy; // folder of the copy made before the import
    QString refusedFile; // the CSV of the refused rows; empty when none
    QString refusedFileError; // why that CSV could not be written (the cars are stored)
    QString error; // why nothing was imported
    // The summary the window shows.
    QString text() const;
};

// <program folder>/数据备份/导入前-yyyyMMdd-HHmmss.
QString importSafetyFolder(const QString& programFolder, const QDateTime& when);
// <source folder>/<source name>-未导入-yyyyMMdd-HHmmss.csv
QString refusedFilePath(const QString& sourceFile, const QDateTime& when);
// The refused rows as CSV (UTF-8 with BOM): 行号, 原因, then the sheet's own columns.
QByteArray refusedCsv(const Sheet& sheet, const Preview& preview);

// Imports the Ready rows of `preview`. A failure after the safety copy rolls the
// whole import back; the database is then as it was.
ImportSummary importCars(data::Connection& connection, const Sheet& sheet, const RowConverter& converter,
    const Preview& preview, const ImportRequest& request);

} // namespace sheetimport
