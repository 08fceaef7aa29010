#include "serverlike.h"

#include <QString>
#include <string>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

namespace pg {
namespace {

// ICU's case mapping for Chinese is the root one; the server names the locale of
// the collation ("zh-u-co-pinyin"), which maps letters the same way.
constexpr const char* kLocale = "zh";

// The length of the UTF-8 character that starts with `lead` (1 for a stray byte).
int charLength(unsigned char lead)
{
    if (lead < 0xC0)
        return 1;
    if (lead < 0xE0)
        return 2;
    if (lead < 0xF0)
        return 3;
    return 4;
}

// One character at p (n bytes left) and its length; U+FFFFFFFF for a malformed one.
char32_t decode(const unsigned char* p, qsizetype n, int* len)
{
    const int l = charLength(p[0]);
    *len = 1;
    if (l == 1)
        return p[0] < 0x80 ? p[0] : 0xFFFFFFFFu;
    if (n < l)
        return 0xFFFFFFFFu;
    char32_t c = p[0] & (0x7F >> l);
    for (int i = 1; i < l; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0xFFFFFFFFu;
        c = (c << 6) | (p[i] & 0x3F);
    }
    *len = l;
    return c;
}

void encode(char32_t c, std::string& out)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The whole text through ICU's string mapping, as the server's lower() runs it.
void lowerWhole(const char* text, qsizetype size, std::string& out)
{
    const QString in = QString::fromUtf8(text, size);
    const auto* src = reinterpret_cast<const UChar*>(in.constData());
    std::u16string buf(static_cast<size_t>(in.size()) + 16, u'\0');
    UErrorCode err = U_ZERO_ERROR;
    int32_t n = u_strToLower(
        buf.data(), static_cast<int32_t>(buf.size()), src, static_cast<int32_t>(in.size()), kLocale, &err);
    if (err == U_BUFFER_OVERFLOW_ERROR) {
        buf.resize(static_cast<size_t>(n));
        err = U_ZERO_ERROR;
        n = u_strToLower(buf.data(), n, src, static_cast<int32_t>(in.size()), kLocale, &err);
    }
    if (U_FAILURE(err)) {
        out.assign(text, static_cast<size_t>(size));
        return;
    }
    const QByteArray u8 = QString::fromUtf16(buf.data(), n).toUtf8();
    out.assign(u8.constData(), static_cast<size_t>(u8.size()));
}

// Lower-cases character by character: every letter but two maps on its own, to one
// letter. İ (to i and a combining dot) and Σ (ς at the end of a word) need the
// whole text, and go the slow way.
void lowerInto(const char* text, qsizetype size, std::string& out)
{
    out.clear();
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    for (qsizetype i = 0; i < size;) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            out += static_cast<char>(b >= 'A' && b <= 'Z' ? b + ('a' - 'A') : b);
            ++i;
            continue;
        }
        int len = 1;
        const char32_t c = decode(p + i, size - i, &len);
        if (c == 0xFFFFFFFFu) {
            out += static_cast<char>(b); // not UTF-8: as it is
        } else if (c == 0x130 || c == 0x3A3) {
            lowerWhole(text, size, out);
            return;
        } else {
            encode(static_cast<char32_t>(u_tolower(static_cast<UChar32>(c))), out);
        }
        i += len;
    }
}

enum Match { False, True, Abort };

// The server's UTF-8 LIKE over lower-cased text (like_match.c): % any run of
// characters, _ one character, a backslash escapes the next; Abort when the text
// ran out, which no later start can mend.
Match matchText(const char* t, qsizetype tlen, const char* p, qsizetype plen)
{
    if (plen == 1 && *p == '%')
        return True;
    const auto nextChar = [](const char*& s, qsizetype& n) {
        const qsizetype l = std::min<qsizetype>(charLength(static_cast<unsigned char>(*s)), n);
        s += l;
        n -= l;
    };
    while (tlen > 0 && plen > 0) {
        if (*p == '\\') {
            ++p;
            --plen;
            if (plen <= 0)
                return False; // the server refuses a pattern that ends in the escape
            if (*p != *t)
                return False;
        } else if (*p == '%') {
            ++p;
            --plen;
            while (plen > 0) {
                if (*p == '%') {
                    ++p;
                    --plen;
                } else if (*p == '_') {
                    if (tlen <= 0)
                        return Abort;
                    nextChar(t, tlen);
                    ++p;
                    --plen;
                } else {
                    break;
                }
            }
            if (plen <= 0)
                return True;
            char first;
            if (*p == '\\') {
                if (plen < 2)
                    return False;
                first = p[1];
            } else {
                first = *p;
            }
            while (tlen > 0) {
                if (*t == first) {
                    const Match m = matchText(t, tlen, p, plen);
                    if (m != False)
                        return m;
                }
                nextChar(t, tlen);
            }
            return Abort;
        } else if (*p == '_') {
            nextChar(t, tlen);
            ++p;
            --plen;
            continue;
        } else if (*p != *t) {
            return False;
        }
        ++t;
        --tlen;
        ++p;
        --plen;
    }
    if (tlen > 0)
        return False;
    while (plen > 0 && *p == '%') {
        ++p;
        --plen;
    }
    return plen <= 0 ? True : Abort;
}

} // namespace

QByteArray ServerLike::lower(QByteArrayView text)
{
    std::string out;
    lowerInto(text.data(), text.size(), out);
    return QByteArray(out.data(), static_cast<qsizetype>(out.size()));
}

bool ServerLike::matches(const QByteArray& prepared, const char* text, qsizetype size) const
{
    thread_local std::string lowered;
    lowerInto(text, size, lowered);
    return matchText(lowered.data(), static_cast<qsizetype>(lowered.size()), prepared.constData(), prepared.size())
        == True;
}

std::shared_ptr<const ServerLike> ServerLike::instance()
{
    static const auto like = std::make_shared<const ServerLike>();
    return like;
}

} // namespace pg
