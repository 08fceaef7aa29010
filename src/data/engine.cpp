/*
 * Binding by name, reading one cell and turning cells into numbers or QVariants, built only on
 * each engine's parameterIndex, bind, columnCount and cells.
 */
#include "engine.h"

namespace data {

bool RowChanges::concerns(QByteArrayView name) const
{
    // An empty table means the note covers every table, so it concerns a name only when it is
    // whole.
    if (table.isEmpty())
        return whole;
    return table.size() == name.size() && qstrnicmp(table.data(), table.size(), name.data(), name.size()) == 0;
}

bool Statement::bind(const QString& name, const QVariant& value)
{
    const int at = parameterIndex(name);
    // An absent name gives 0, so the bind fails without reaching the engine.
    return at > 0 && bind(at, value);
}

Cell Statement::cell(int column) const
{
    Cell c;
    // A column out of range leaves a Null cell.
    if (column >= 0 && column < columnCount())
        cells(column, column + 1, &c);
    return c;
}

qint64 integerOf(const Cell& c)
{
    switch (c.type) {
    case Cell::Integer:
        return c.i;
    case Cell::Real:
        // The fraction is cut: 3.9 gives 3.
        return static_cast<qint64>(c.d);
    case Cell::Text:
    case Cell::Bytes:
        // Text "42" gives 42; text that is not a whole number gives 0.
        return QByteArray::fromRawData(c.data, c.size).toLongLong();
    case Cell::Null:
        break;
    }
    return 0;
}

qint64 Statement::integer(int column) const
{
    return integerOf(cell(column));
}

QVariant Statement::value(int column) const
{
    const Cell c = cell(column);
    switch (c.type) {
    case Cell::Integer:
        return QVariant(c.i);
    case Cell::Real:
        return QVariant(c.d);
    case Cell::Text:
        return QVariant(QString::fromUtf8(c.data, c.size));
    case Cell::Bytes:
        return QVariant(QByteArray(c.data, c.size));
    case Cell::Null:
        break;
    }
    return QVariant();
}

} // namespace data
