/*
 * Keeps the title-to-field choices in an INI QSettings under "carsales"/"import", group "columns".
 * rememberedFields is read when a sheet is loaded, and rememberFields is written just before each
 * import.
 */
#include "mappingmemory.h"

#include "fieldtable.h"

#include <QSettings>

using namespace Qt::StringLiterals;

namespace sheetimport {

namespace {

const QString kGroup = u"columns"_s;

// A title as a settings key: '/' and '\' would make groups of it.
QString keyOf(const QString& title)
{
    // Leading and trailing blanks are trimmed, so " 车架号 " and "车架号" share a key. A blank title
    // gives an empty key, which is never stored or looked up.
    QString k = title.trimmed();
    k.replace(u'/', u'_');
    k.replace(u'\\', u'_');
    return k;
}

} // namespace

QStringList rememberedFields(const QStringList& titles)
{
    QSettings s(QSettings::IniFormat, QSettings::UserScope, u"carsales"_s, u"import"_s);
    s.beginGroup(kGroup);
    QStringList out;
    for (const QString& title : titles) {
        const QString key = keyOf(title);
        if (!key.isEmpty() && s.contains(key)) {
            const QString field = s.value(key).toString();
            // A field no longer offered falls back to the table.
            if (field.isEmpty() || findField(field)) {
                out << field;
                continue;
            }
        }
        out << fieldForTitle(title);
    }
    return out;
}

void rememberFields(const QStringList& titles, const QStringList& fieldOfColumn)
{
    QSettings s(QSettings::IniFormat, QSettings::UserScope, u"carsales"_s, u"import"_s);
    s.beginGroup(kGroup);
    // The loop stops at the shorter list. Columns with the same title share a key, so the last one
    // wins.
    for (qsizetype i = 0; i < titles.size() && i < fieldOfColumn.size(); ++i) {
        const QString key = keyOf(titles[i]);
        if (!key.isEmpty())
            s.setValue(key, fieldOfColumn[i]);
    }
}

} // namespace sheetimport
