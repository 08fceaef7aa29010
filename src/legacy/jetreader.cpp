/*
 * Reads a Jet 4 file through libmdb and gives its rows with exact values. JetFile::open opens the
 * handle and checks that the MSysObjects catalog yields as many rows as it declares. table() then
 * builds a JetTable whose Impl borrows that handle and owns only its table definition, so the
 * JetFile must outlive every table it made. JetTable::next lets libmdb find the next live row,
 * cracks it again into the fields buffer and maps column numbers to field slots. The typed getters
 * read those slots, decoding little-endian numbers, text through decodeJetText, and Memo or OLE
 * values by following long-value rows in longValue.
 */
#include "jetreader.h"

#include <QFile>
#include <QtEndian>
#include <cstring>
#include <vector>

// libmdb is a C library whose header needs glib's types first.
extern "C" {
#include <glib.h>
#include <mdbtools.h>
}

using namespace Qt::StringLiterals;

namespace legacy {
namespace {

constexpr int kOffsetMask = 0x1fff; // row offsets of a data page carry flags above
constexpr int kLongValueHeader = 12; // length and flags, page and row, reserved
// Top bit of a long value's first header word: the value's bytes follow the 12-byte header in the
// row itself.
constexpr quint32 kInline = 0x80000000u;
// Next bit: the value lies whole on one row of a long-value page; with neither bit set it runs
// along a chain of rows.
constexpr quint32 kSinglePage = 0x40000000u;
// The low 30 bits give the value's length; e.g. flags 0x80000005 mean 5 bytes inline, so the field
// is 17 bytes long.
constexpr quint32 kLengthMask = 0x3fffffffu;

// Reads a 32-bit little-endian word at any alignment, the form of the long-value header words and
// chain links.
quint32 u32(const void* p)
{
    return qFromLittleEndian<quint32>(p);
}

// Maps libmdb's column type codes to JetType; any code not listed becomes Other.
JetType typeOf(int colType)
{
    switch (colType) {
    case MDB_BOOL:
        return JetType::Bool;
    case MDB_BYTE:
        return JetType::Byte;
    case MDB_INT:
        return JetType::Int;
    case MDB_LONGINT:
        return JetType::Long;
    case MDB_MONEY:
        return JetType::Money;
    case MDB_FLOAT:
        return JetType::Float;
    case MDB_DOUBLE:
        return JetType::Double;
    case MDB_DATETIME:
        return JetType::DateTime;
    case MDB_BINARY:
        return JetType::Binary;
    case MDB_TEXT:
        return JetType::Text;
    case MDB_OLE:
        return JetType::Ole;
    case MDB_MEMO:
        return JetType::Memo;
    default:
        return JetType::Other;
    }
}

} // namespace

// Replaces the contents of `out`. Plain text is byte pairs, low byte first, so 41 00 42 00 gives
// "AB". After the FF FE marker, bytes count one per character until a zero byte switches to pairs;
// e.g. FF FE 41 00 2D 4E gives "A" and then U+4E2D.
void decodeJetText(const unsigned char* p, int n, std::u16string& out)
{
    out.clear();
    if (n >= 2 && p[0] == 0xff && p[1] == 0xfe) {
        // Compressed: one byte per character below U+0100; a zero byte switches
        // between that and two bytes per character.
        bool oneByte = true;
        p += 2;
        n -= 2;
        // At most one character per remaining byte, so this is an upper bound.
        out.reserve(static_cast<size_t>(n));
        while (n > 0) {
            if (*p == 0) {
                oneByte = !oneByte;
                ++p;
                --n;
            } else if (oneByte) {
                out.push_back(static_cast<char16_t>(*p));
                ++p;
                --n;
            } else if (n >= 2) {
                out.push_back(static_cast<char16_t>(p[0] | (p[1] << 8)));
                p += 2;
                n -= 2;
            } else {
                break;
            }
        }
        return;
    }
    out.reserve(static_cast<size_t>(n / 2));
    for (int i = 0; i + 1 < n; i += 2)
        out.push_back(static_cast<char16_t>(p[i] | (p[i + 1] << 8)));
}

// Per-table state: the file's handle (borrowed; JetFile::Impl closes it), the owned table
// definition, and the cracked fields of the current row.
struct JetTable::Impl {
    MdbHandle* mdb = nullptr;
    MdbTableDef* table = nullptr;
    std::vector<MdbField> fields;
    std::vector<int> fieldOf; // column number -> index into fields; -1 absent

    ~Impl()
    {
        if (table)
            mdb_free_tabledef(table);
    }
    // The current row's field for a column, or null when the number is out of range or the row
    // carried no field for it.
    const MdbField* field(int column) const
    {
        const int i = column >= 0 && column < static_cast<int>(fieldOf.size()) ? fieldOf[column] : -1;
        return i < 0 ? nullptr : &fields[static_cast<size_t>(i)];
    }
};

// Name and columns are copied out of the libmdb definition. fieldOf starts all -1, so until the
// first next() succeeds every getter finds no field.
JetTable::JetTable(std::unique_ptr<Impl> impl)
    : d(std::move(impl))
{
    m_name = QString::fromUtf8(d->table->name);
    for (unsigned i = 0; i < d->table->num_cols; ++i) {
        const auto* col = static_cast<MdbColumn*>(g_ptr_array_index(d->table->columns, i));
        m_columns.push_back({ QString::fromUtf8(col->name), typeOf(col->col_type) });
    }
    // Room for every column, and then some: a row may carry more fields than the
    // definition (columns deleted since) and the reader must not write past.
    d->fields.resize(d->table->num_cols + 256);
    d->fieldOf.assign(d->table->num_cols, -1);
}

JetTable::~JetTable() = default;

// Linear search; when two names differ only in case, the first one wins.
int JetTable::columnIndex(const QString& name) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// The count stored in the table's definition, not one got by reading the rows.
qint64 JetTable::rowCount() const
{
    return d->table->num_rows;
}

bool JetTable::next()
{
    MdbTableDef* t = d->table;
    // mdb_fetch_row() finds the next live row on the table's pages, leaves that page
    // in pg_buf and moves cur_row past it. Its bound values cannot tell Null from
    // empty text, so the row is cracked again here and read field by field.
    if (!mdb_fetch_row(t))
        return false;
    int start = 0;
    size_t size = 0;
    // Looks up the start and size of the row just fetched on the page left in pg_buf; if this
    // fails, reading ends as if at the last row.
    if (mdb_find_row(d->mdb, static_cast<int>(t->cur_row) - 1, &start, &size) != 0)
        return false;
    start &= kOffsetMask;
    const int n = mdb_crack_row(t, start, size, d->fields.data());
    // The mapping is rebuilt for each row: a column with no field in this row stays -1 and reads
    // as null, and a field whose colnum lies beyond the definition is left unmapped.
    std::fill(d->fieldOf.begin(), d->fieldOf.end(), -1);
    for (int i = 0; i < n && i < static_cast<int>(d->fields.size()); ++i) {
        const int c = d->fields[static_cast<size_t>(i)].colnum;
        if (c >= 0 && c < static_cast<int>(d->fieldOf.size()))
            d->fieldOf[static_cast<size_t>(c)] = i;
    }
    return true;
}

// Out-of-range columns count as null. A yes/no column is never null, because its value is the null
// bit itself, which boolValue reads.
bool JetTable::isNull(int column) const
{
    if (column < 0 || column >= m_columns.size())
        return true;
    if (m_columns[column].type == JetType::Bool)
        return false;
    const MdbField* f = d->field(column);
    return !f || f->is_null;
}

bool JetTable::boolValue(int column) const
{
    // A set "not null" bit is true.
    const MdbField* f = d->field(column);
    return f && !f->is_null;
}

// Widens Byte (unsigned), Integer (16-bit signed) and Long (32-bit signed) to 64 bits; e.g. FF FF
// in an Integer column gives -1. Null, missing fields and other types give 0, so callers check
// isNull to tell Null from zero.
qint64 JetTable::integer(int column) const
{
    const MdbField* f = d->field(column);
    if (!f || f->is_null || !f->value)
        return 0;
    switch (m_columns[column].type) {
    case JetType::Byte:
        return *static_cast<const quint8*>(f->value);
    case JetType::Int:
        return qFromLittleEndian<qint16>(f->value);
    case JetType::Long:
        return qFromLittleEndian<qint32>(f->value);
    default:
        return 0;
    }
}

// Single is widened from float, so a stored 0.1f reads as 0.100000001490116…, not 0.1. A date
// gives its day number unchanged; other types fall back to integer().
double JetTable::real(int column) const
{
    const MdbField* f = d->field(column);
    if (!f || f->is_null || !f->value)
        return 0;
    switch (m_columns[column].type) {
    case JetType::Float: {
        const quint32 bits = qFromLittleEndian<quint32>(f->value);
        float v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    case JetType::Double:
    case JetType::DateTime: {
        const quint64 bits = qFromLittleEndian<quint64>(f->value);
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    default:
        return static_cast<double>(integer(column));
    }
}

// The eight bytes as a signed count of ten-thousandths, e.g. 12.3456 is stored and returned as
// 123456; no double is involved, so the value stays exact.
qint64 JetTable::money(int column) const
{
    const MdbField* f = d->field(column);
    if (!f || f->is_null || !f->value)
        return 0;
    return qFromLittleEndian<qint64>(f->value);
}

// Null or absent gives empty `out` and true, so callers use isNull to tell Null from empty text.
// Memo goes through longValue before decoding; Text is decoded from the row's own bytes.
bool JetTable::text(int column, std::u16string& out, QString* error) const
{
    out.clear();
    const MdbField* f = d->field(column);
    if (!f || f->is_null)
        return true;
    if (m_columns[column].type == JetType::Memo) {
        QByteArray raw;
        if (!longValue(column, raw, error))
            return false;
        decodeJetText(reinterpret_cast<const unsigned char*>(raw.constData()), static_cast<int>(raw.size()), out);
        return true;
    }
    if (f->siz > 0 && f->value)
        decodeJetText(static_cast<const unsigned char*>(f->value), f->siz, out);
    return true;
}

// Binary is copied straight from the row; OLE, and any other type, is read as a long value.
bool JetTable::bytes(int column, QByteArray& out, QString* error) const
{
    out.clear();
    const MdbField* f = d->field(column);
    if (!f || f->is_null)
        return true;
    if (m_columns[column].type == JetType::Binary) {
        if (f->siz > 0 && f->value)
            out = QByteArray(static_cast<const char*>(f->value), f->siz);
        return true;
    }
    return longValue(column, out, error);
}

// A Memo or OLE value: 12 bytes in the row, then the value inline, on one row of a
// long-value page, or on a chain of such rows (each starting with the next one's
// page and row).
bool JetTable::longValue(int column, QByteArray& out, QString* error) const
{
    out.clear();
    const MdbField* f = d->field(column);
    // Null, absent and zero-length values are empty and succeed.
    if (!f || f->is_null || f->siz == 0)
        return true;
    const auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        out.clear();
        return false;
    };
    // The whole 12-byte header must be present before its words are read.
    if (f->siz < kLongValueHeader || !f->value)
        return fail(u"字段“%1”的长数据头不完整"_s.arg(m_columns[column].name));
    const auto* head = static_cast<const unsigned char*>(f->value);
    const quint32 flags = u32(head);
    const quint32 declared = flags & kLengthMask;
    if (flags & kInline) {
        // The value is the rest of the field after the header; its length is checked against the
        // declared one below.
        out = QByteArray(reinterpret_cast<const char*>(head + kLongValueHeader), f->siz - kLongValueHeader);
    } else {
        MdbHandle* mdb = d->mdb;
        const bool single = flags & kSinglePage;
        // A chained value has neither flag bit set; any other use of the top bits is refused.
        if (!single && (flags & ~kLengthMask))
            return fail(u"字段“%1”的长数据格式无法识别"_s.arg(m_columns[column].name));
        // The second header word locates the first row holding the value; a zero locator ends the
        // loop.
        quint32 pgRow = u32(head + 4);
        // The reservation is capped at 64 MiB; a larger declared length still reads, growing as
        // rows are appended.
        out.reserve(static_cast<qsizetype>(std::min<quint32>(declared, 64u << 20)));
        // A chain never has more links than the value has bytes: a loop in a damaged
        // file ends there.
        for (quint64 links = 0; pgRow != 0; ++links) {
            void* buf = nullptr;
            int off = 0;
            size_t len = 0;
            if (links > declared || mdb_find_pg_row(mdb, static_cast<int>(pgRow), &buf, &off, &len) != 0)
                return fail(u"字段“%1”的长数据所在的页读不出来"_s.arg(m_columns[column].name));
            const auto* row = static_cast<const unsigned char*>(buf) + off;
            // A single-page value is the whole row, with no link word.
            if (single) {
                out.append(reinterpret_cast<const char*>(row), static_cast<qsizetype>(len));
                break;
            }
            if (len < 4)
                return fail(u"字段“%1”的长数据链不完整"_s.arg(m_columns[column].name));
            // Each chain row starts with the next row's locator, with its data after those four
            // bytes. E.g. a 5000-byte value on rows of 4004 and 1004 bytes gives 4000 plus 1000
            // bytes, and the second row's zero locator ends the chain.
            pgRow = u32(row);
            out.append(reinterpret_cast<const char*>(row + 4), static_cast<qsizetype>(len - 4));
            // Stops as soon as more than the declared length has been read; the check below then
            // fails.
            if (static_cast<quint64>(out.size()) > declared)
                break;
        }
    }
    // Inline, single and chained values alike must come out at exactly the declared length; a
    // short chain or a mismatched inline size is reported with both numbers.
    if (static_cast<quint64>(out.size()) != declared)
        return fail(u"字段“%1”的长数据长度不符（应为 %2 字节，读到 %3 字节）"_s.arg(m_columns[column].name)
                        .arg(declared)
                        .arg(out.size()));
    return true;
}

// Owns the libmdb handle that each JetTable made from this file borrows.
struct JetFile::Impl {
    MdbHandle* mdb = nullptr;
    ~Impl()
    {
        if (mdb)
            mdb_close(mdb);
    }
};

JetFile::JetFile()
    : d(std::make_unique<Impl>())
{
}

JetFile::~JetFile() = default;

// Accepts only Jet 4, and only with a catalog that reads whole. On failure the handle stays open
// until the JetFile is destroyed.
bool JetFile::open(const QString& path, QString* error)
{
    const auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    // encodeName gives the path in the local 8-bit form that the C library opens.
    const QByteArray p = QFile::encodeName(path);
    d->mdb = mdb_open(p.constData(), MDB_NOFLAGS);
    if (!d->mdb)
        return fail(u"文件头读不出来"_s);
    if (d->mdb->f->jet_version != MDB_VER_JET4)
        return fail(u"不是 Access 2000 格式"_s);
    if (!mdb_read_catalog(d->mdb, MDB_TABLE))
        return fail(u"表目录读不出来"_s);
    // The catalog is read as far as its pages go: a file cut short lists fewer
    // tables and would pass for another program's. Its own row count tells.
    MdbTableDef* catalog = mdb_read_table_by_name(d->mdb, const_cast<gchar*>("MSysObjects"), MDB_TABLE);
    if (!catalog)
        return fail(u"表目录读不出来"_s);
    qint64 rows = 0;
    // If the catalog's columns do not read, rows stays 0 and the check fails unless the catalog
    // claims no rows.
    if (mdb_read_columns(catalog)) {
        mdb_rewind_table(catalog);
        while (mdb_fetch_row(catalog))
            ++rows;
    }
    const qint64 expected = catalog->num_rows;
    mdb_free_tabledef(catalog);
    if (rows != expected)
        return fail(u"表目录不完整"_s);
    return true;
}

// Built from the catalog read in open(); empty while there is no catalog.
QStringList JetFile::tableNames() const
{
    QStringList names;
    if (!d->mdb || !d->mdb->catalog)
        return names;
    for (guint i = 0; i < d->mdb->num_catalog; ++i) {
        auto* e = static_cast<MdbCatalogEntry*>(g_ptr_array_index(d->mdb->catalog, i));
        if (e->object_type == MDB_TABLE && !mdb_is_system_table(e))
            names << QString::fromUtf8(e->object_name);
    }
    return names;
}

bool JetFile::hasTable(const QString& name) const
{
    for (const QString& t : tableNames())
        if (t.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Takes the first case-insensitive match among user tables. A matching entry whose definition or
// columns do not read gives null at once; later entries are not tried.
std::unique_ptr<JetTable> JetFile::table(const QString& name) const
{
    if (!d->mdb || !d->mdb->catalog)
        return nullptr;
    for (guint i = 0; i < d->mdb->num_catalog; ++i) {
        auto* e = static_cast<MdbCatalogEntry*>(g_ptr_array_index(d->mdb->catalog, i));
        if (e->object_type != MDB_TABLE || mdb_is_system_table(e)
            || QString::fromUtf8(e->object_name).compare(name, Qt::CaseInsensitive) != 0)
            continue;
        auto impl = std::make_unique<JetTable::Impl>();
        impl->mdb = d->mdb;
        impl->table = mdb_read_table(e);
        if (!impl->table)
            return nullptr;
        if (!mdb_read_columns(impl->table))
            return nullptr;
        // Starts the table at its first row for next().
        mdb_rewind_table(impl->table);
        return std::unique_ptr<JetTable>(new JetTable(std::move(impl)));
    }
    return nullptr;
}

} // namespace legacy
