#pragma once
// The fixtures of the import tests: the same messy stock book as UTF-8 CSV, as GBK
// text with tabs and as an .xls workbook, and the rows every one of them must give.
#include "import/fieldtable.h"
#include "import/rowconverter.h"
#include "import/sheetreader.h"

#include <QFile>
#include <QString>

namespace testing {

inline QString importFixture(const QString& name)
{
    return QStringLiteral(IMPORT_FIXTURES) + u'/' + name;
}

// Each column set by the title table alone.
inline QStringList tableFields(const QStringList& titles)
{
    QStringList out;
    for (const QString& t : titles)
        out << sheetimport::fieldForTitle(t);
    return out;
}

inline void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

} // namespace testing
