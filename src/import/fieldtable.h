#pragma once
// The car fields a sheet's column can go to, and the common titles dealers give
// their columns, matched to those fields.
#include <QString>
#include <QStringList>
#include <QVector>

namespace sheetimport {

struct Field {
    enum Kind { Text, Date, Amount };
    QString column; // the column of cust_sp
    Kind kind = Text;
    int size = 0; // Text: at most this many characters, 0 = no limit
};

// Every field offered, in the order the window lists them: only columns that
// cust_sp has (a field of a later layout is simply not offered before it). The
// status, further costs and profit are worked out, never taken from the sheet.
const QVector<Field>& fields();
const Field* findField(const QString& column);

// The field a column with this title goes to by the table of common titles
// (spaces, full-width forms, letter case and a unit in brackets do not count);
// empty when none matches or the field is not offered.
QString fieldForTitle(const QString& title);

} // namespace sheetimport
